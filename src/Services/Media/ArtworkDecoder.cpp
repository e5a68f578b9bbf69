#include "Services/Media/ArtworkDecoder.h"

#include "Services/Media/ArtworkPngReader.h"
#include "Services/Media/JpegScans.h"

#include <QtCore/QIODevice>
#include <QtGui/QImageReader>

#include <algorithm>
#include <cstring>

namespace {

// The JPEG bytes to decode, handed to libjpeg through reads that fail once the decode is
// cancelled: libjpeg asks for input as it goes, so a cancelled decode stops at its next read
// instead of running to the end of the image. Not a QBuffer, whose memory Qt's JPEG reader would
// take whole without reading.
class CancellableBytes final : public QIODevice
{
public:
    CancellableBytes(const QByteArray &bytes, const std::atomic_bool *cancelled)
        : m_bytes(bytes),
          m_cancelled(cancelled)
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char *data, qint64 maximum) override
    {
        // A cancelled read gives a second frame header, which libjpeg refuses at once; a failed
        // read would make Qt's reader feed it an end of image, and libjpeg then finishes (and
        // smooths) the picture from what it has.
        if (m_cancelled && m_cancelled->load(std::memory_order_relaxed)) {
            if (maximum < 2)
                return -1;
            data[0] = char(0xFF);
            data[1] = char(0xC0);
            return 2;
        }
        // libjpeg takes whatever a read gives, and a few hundred bytes hold a few hostile scans at
        // most, so a cancellation is seen within milliseconds.
        const qint64 count = std::min({maximum, ReadSize, qint64(m_bytes.size()) - pos()});
        if (count <= 0)
            return 0;
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static constexpr qint64 ReadSize = 512;

    QByteArray m_bytes;
    const std::atomic_bool *m_cancelled;
};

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

QImage ArtworkDecoder::read(const QByteArray &bytes, int maximumPixels, const std::atomic_bool *cancelled)
{
    if (bytes.isEmpty() || bytes.size() > MaximumBytes || maximumPixels <= 0)
        return QImage();
    const QByteArray format = artworkFormat(bytes);
    if (format.isEmpty())
        return QImage();
    if (format == QByteArrayView("png")) {
        const QImage image = ArtworkPngReader::read(bytes, maximumPixels, MaximumSourcePixels, cancelled);
        return cancelled && cancelled->load() ? QImage() : image;
    }
    // The size bound limits pixels, not work: each scan is a pass over the whole image.
    if (JpegScans::count(bytes, JpegScans::MaximumArtworkScans) > JpegScans::MaximumArtworkScans)
        return QImage();
    CancellableBytes buffer(bytes, cancelled);
    // Unbuffered: every read the decoder makes reaches the cancellation check.
    buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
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
    // A cancelled JPEG decode ends early with what it had; it is not the image.
    if (image.isNull() || (cancelled && cancelled->load()))
        return QImage();
    // A reader that cannot scale while decoding hands back the whole image.
    if (std::max(image.width(), image.height()) > maximumPixels)
        image = image.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void ArtworkDecoder::tint(const QImage &image, double &red, double &green, double &blue)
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

std::optional<ArtworkThumbnail> ArtworkDecoder::decode(const QByteArray &bytes)
{
    const QImage read = ArtworkDecoder::read(bytes);
    if (read.isNull() || read.width() < 1 || read.height() < 1 || read.width() > MaximumPixels
        || read.height() > MaximumPixels)
        return std::nullopt;
    ArtworkThumbnail thumbnail;
    thumbnail.image = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    tint(thumbnail.image, thumbnail.red, thumbnail.green, thumbnail.blue);
    return thumbnail;
}
