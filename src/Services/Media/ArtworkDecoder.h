#pragma once

#include "Models/ArtworkThumbnail.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <atomic>
#include <optional>

// Turns outside artwork bytes into the panel's thumbnails, within bounds hostile bytes cannot
// stretch.
class ArtworkDecoder final
{
public:
    ArtworkDecoder() = delete;

    // Decodes without any caching. None for empty, oversized or undecodable bytes.
    static std::optional<ArtworkThumbnail> decode(const QByteArray &bytes);
    // The image bounded to maximumPixels a side with its orientation applied; null on failure.
    // Large images are decoded straight to that size, never whole: a PNG row by row
    // (ArtworkPngReader), a JPEG at a reduced scale. Only PNG and JPEG are
    // decoded, and only when the size their header states is at most MaximumSourcePixels and a
    // JPEG has at most JpegScans::MaximumArtworkScans scans. Once `cancelled` turns true the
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
