// Feeds whole PNG files to the artwork reader, ancillary chunks and all. Whatever the bytes, the
// reader gives no image or one of the size the file's header states fitted within the bound, in
// one of its two formats; a cancelled read gives none.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Services/Media/ArtworkPngReader.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <atomic>

using FuzzTargets::check;

namespace {

// Small images keep each input quick: the chunks are what is fuzzed, not the pixels.
constexpr qint64 MaximumSourcePixels = 512 * 512;
constexpr int MaximumPixels = 64;

} // namespace

TESSARYN_FUZZ_TARGET("png-artwork")
{
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const QImage image = ArtworkPngReader::read(bytes, MaximumPixels, MaximumSourcePixels);
    if (!image.isNull()) {
        // The header chunk comes first, right after the signature: its width and height.
        check(bytes.size() >= 24 && bytes.mid(12, 4) == QByteArrayView("IHDR"));
        const QSize stated(int(qFromBigEndian<quint32>(bytes.constData() + 16)),
                           int(qFromBigEndian<quint32>(bytes.constData() + 20)));
        check(qint64(stated.width()) * stated.height() <= MaximumSourcePixels);
        QSize fitted = stated;
        if (std::max(stated.width(), stated.height()) > MaximumPixels)
            fitted = stated.scaled(MaximumPixels, MaximumPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        check(image.size() == fitted);
        check(image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32);
    }
    const std::atomic_bool cancelled = true;
    check(ArtworkPngReader::read(bytes, MaximumPixels, MaximumSourcePixels, &cancelled).isNull());
    return 0;
}
