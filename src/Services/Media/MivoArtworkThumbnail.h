#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <atomic>
#include <optional>

// Artwork decoded for the panel: an upright image of at most 256 pixels a side, premultiplied
// ARGB, and a light tint taken from the image's average colour (each component 0.35 to 1).
// Copies share the image; two thumbnails are equal when they hold the same decoded image.
struct MivoArtworkThumbnail
{
    QImage image;
    double red = 1;
    double green = 1;
    double blue = 1;

    bool operator==(const MivoArtworkThumbnail &other) const
    {
        return image.cacheKey() == other.image.cacheKey() && red == other.red && green == other.green
            && blue == other.blue;
    }

    // The tint as an opaque colour.
    QColor color() const { return QColor::fromRgbF(float(red), float(green), float(blue)); }

    // Decodes without any caching. None for empty, oversized or undecodable bytes.
    static std::optional<MivoArtworkThumbnail> decode(const QByteArray &bytes);
    // The image bounded to maximumPixels a side with its orientation applied; null on failure.
    // Large images are decoded straight to that size, never whole. Only PNG and JPEG are
    // decoded, and only when the size their header states is at most MaximumSourcePixels and a
    // JPEG has at most MivoJpegScans::MaximumArtworkScans scans. Once `cancelled` turns true the
    // decoder's next read fails, so the decode ends within a moment and gives a null image.
    static QImage read(const QByteArray &bytes, int maximumPixels = MaximumPixels,
                       const std::atomic_bool *cancelled = nullptr);
    // The tint of an image: its average premultiplied colour, lightened into 0.35...1.
    static void tint(const QImage &image, double &red, double &green, double &blue);

    static constexpr qsizetype MaximumBytes = 12'582'912;
    static constexpr int MaximumPixels = 256;
    // Pixels a source image may have (4096 by 4096, 64 MiB decoded): far above any cover art,
    // far below what a few hostile bytes could make a decoder allocate.
    static constexpr qint64 MaximumSourcePixels = 4096LL * 4096;
};
