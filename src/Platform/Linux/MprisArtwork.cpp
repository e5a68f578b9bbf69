/*
 * Reads a player's cover from a link, but hands the file reader a path only once the link proves
 * local.
 */
#include "Platform/Linux/MprisArtwork.h"

#include "Platform/Linux/LinuxRegularFile.h"

std::optional<QByteArray> MprisArtwork::readLocal(const QUrl &url, qint64 maximum)
{
    if (!url.isValid() || !url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1StringView("localhost")))
        return std::nullopt;
    return LinuxRegularFile::read(url.toLocalFile(), maximum);
}
