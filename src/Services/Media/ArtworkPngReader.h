#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <atomic>

// PNG artwork read row by row and averaged straight down to the size it is shown at, so a decode
// holds a few rows and the small result however large the image is. Qt's reader decodes the whole
// image first: a 16-bit 4096-pixel square takes 128 MiB, and scaling it down as much again.
class ArtworkPngReader final
{
public:
    ArtworkPngReader() = delete;

    // The image fitted within maximumPixels a side (never enlarged), each pixel the average of
    // the area it covers. Premultiplied ARGB32, or RGB32 for an image without transparency. Null
    // for bytes that are no PNG, one of more than maximumSourcePixels pixels or wider than 65,536,
    // or once `cancelled` turns true, which is looked at before every row. Text, colour profiles
    // and every other chunk the pixels do not need are passed over unread, never inflated.
    static QImage read(const QByteArray &bytes, int maximumPixels, qint64 maximumSourcePixels,
                       const std::atomic_bool *cancelled = nullptr);
};
