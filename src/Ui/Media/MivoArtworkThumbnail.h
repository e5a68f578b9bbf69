#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <optional>

// Artwork decoded for the panel: an image no larger than it is drawn and the image's average
// colour, for the music-colour accent. The bytes are bounded before anything is decoded.
struct MivoArtworkThumbnail
{
    QImage image;
    QColor color;

    bool operator==(const MivoArtworkThumbnail &) const = default;

    // None for empty, oversized or undecodable bytes.
    static std::optional<MivoArtworkThumbnail> decode(const QByteArray &bytes, int maximumPixels = 256);

    static constexpr qsizetype MaximumBytes = 12 * 1024 * 1024;
};
