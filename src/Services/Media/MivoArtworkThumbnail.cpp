#include "Services/Media/MivoArtworkThumbnail.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

#include <algorithm>

namespace {

// Artwork comes as PNG or JPEG, told by their signatures, so every other decoder Qt has (GIF,
// SVG, XPM, BMP, ICO, ...) stays out of reach of outside bytes. Empty for anything else.
QByteArray artworkFormat(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return QByteArrayLiteral("png");
    if (bytes.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return QByteArrayLiteral("jpeg");
    return {};
}

} // namespace

QImage MivoArtworkThumbnail::read(const QByteArray &bytes, int maximumPixels)
{
    if (bytes.isEmpty() || bytes.size() > MaximumBytes || maximumPixels <= 0)
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = artworkFormat(bytes);
    if (format.isEmpty())
        return QImage();
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // The orientation a photo records is applied, so it shows upright.
    reader.setAutoTransform(true);
    // The header's size decides before anything is allocated for the pixels.
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty() || qint64(full.width()) * full.height() > MaximumSourcePixels)
        return QImage();
    if (std::max(full.width(), full.height()) > maximumPixels)
        reader.setScaledSize(full.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // A reader that cannot scale while decoding hands back the whole image.
    if (std::max(image.width(), image.height()) > maximumPixels)
        image = image.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void MivoArtworkThumbnail::tint(const QImage &image, double &red, double &green, double &blue)
{
    red = green = blue = 1;
    if (image.isNull())
        return;
    const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The average of every premultiplied pixel, as drawing the image into one pixel gives it:
    // transparent pixels count as black.
    quint64 sums[3] = {0, 0, 0};
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            sums[0] += quint64(qRed(line[x]));
            sums[1] += quint64(qGreen(line[x]));
            sums[2] += quint64(qBlue(line[x]));
        }
    }
    const quint64 count = quint64(pixels.width()) * quint64(pixels.height());
    const auto component = [count](quint64 sum) {
        const double byte = double((sum + count / 2) / count);
        return byte * 0.65 / 255 + 0.35;
    };
    red = component(sums[0]);
    green = component(sums[1]);
    blue = component(sums[2]);
}

std::optional<MivoArtworkThumbnail> MivoArtworkThumbnail::decode(const QByteArray &bytes)
{
    const QImage read = MivoArtworkThumbnail::read(bytes);
    if (read.isNull() || read.width() < 1 || read.height() < 1 || read.width() > MaximumPixels
        || read.height() > MaximumPixels)
        return std::nullopt;
    MivoArtworkThumbnail thumbnail;
    thumbnail.image = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    tint(thumbnail.image, thumbnail.red, thumbnail.green, thumbnail.blue);
    return thumbnail;
}
