#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <optional>

// A player's artwork named by a file:// link, read from the local disk within the artwork
// limit. Only a regular file is read, opened without blocking (a named pipe or a device in its
// place is refused, never waited on).
namespace MprisArtwork {

// The artwork readers' own limit on undecoded bytes.
constexpr qint64 MaximumBytes = qint64(12) * 1024 * 1024;

// The file's bytes; none for another scheme, a remote host, a missing, special, empty or
// oversized file.
std::optional<QByteArray> readLocal(const QUrl &url, qint64 maximum = MaximumBytes);

} // namespace MprisArtwork
