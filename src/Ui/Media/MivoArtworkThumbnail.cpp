/*
 * Turns encoded artwork bytes into a small premultiplied image and one opaque average colour, or
 * nothing when the input is rejected or cannot be decoded.
 */
#include "Ui/Media/MivoArtworkThumbnail.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

#include <algorithm>

std::optional<MivoArtworkThumbnail> MivoArtworkThumbnail::decode(const QByteArray &bytes, int maximumPixels)
{
    if (bytes.isEmpty() || bytes.size() > MaximumBytes || maximumPixels <= 0) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Decode straight to the drawn size: a large image never lands in memory whole.
    const QSize full = reader.size();
    // Only ever shrinks, keeping the aspect ratio: with a limit of 256, a 1024 by 512 image is
    // read at 256 by 128.
    if (full.isValid() && std::max(full.width(), full.height()) > maximumPixels) {
        reader.setScaledSize(full.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Smooth scaling to a single pixel does the averaging.
    const QImage pixel = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QColor average = pixel.pixelColor(0, 0);
    average.setAlphaF(1);
    return MivoArtworkThumbnail{image, average};
}
