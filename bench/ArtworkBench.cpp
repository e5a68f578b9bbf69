#include "Services/Media/ArtworkCache.h"
#include "Services/Media/JpegScans.h"
#include "Services/Media/MediaController.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <benchmark/benchmark.h>

namespace {

// A 640-pixel album cover as a player hands it over.
QByteArray cover(const char *format)
{
    QImage image(640, 640, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

void BM_ArtworkNormaliseJpeg(benchmark::State &state)
{
    const QByteArray bytes = cover("jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(MediaController::artwork(bytes));
}
BENCHMARK(BM_ArtworkNormaliseJpeg)->Unit(benchmark::kMillisecond);

// The largest cover the decoder takes, a 4096-pixel square at 16 bits a channel (128 MiB decoded
// whole), normalised to the published PNG: read row by row and averaged down as it is read.
void BM_ArtworkNormaliseHugePng(benchmark::State &state)
{
    QImage image(4096, 4096, QImage::Format_RGBA64);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = QRgba64::fromRgba64(quint16(x * 16), quint16(y * 16), 30000, 65535);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    for (auto _ : state)
        benchmark::DoNotOptimize(MediaController::artwork(bytes));
}
BENCHMARK(BM_ArtworkNormaliseHugePng)->Unit(benchmark::kMillisecond);

// The marker walk that runs before every JPEG decode, beside the decode it guards: a 640-pixel
// cover, and a 12 MiB file (the artwork limit) of one scan whose coded data has to be read through.
void BM_ArtworkJpegScanCount(benchmark::State &state)
{
    QByteArray bytes = cover("jpg");
    if (state.range(0) == 1) {
        const qsizetype scan = bytes.indexOf(QByteArrayView("\xff\xda", 2));
        bytes = bytes.left(scan + 4) + QByteArray(12 * 1024 * 1024 - scan - 6, '\x55') + QByteArray("\xff\xd9");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(JpegScans::count(bytes, JpegScans::MaximumArtworkScans));
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ArtworkJpegScanCount)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The views' decode of the published PNG: a miss decodes, a hit only hashes the bytes.
void BM_ArtworkThumbnailMiss(benchmark::State &state)
{
    const QByteArray png = *MediaController::artwork(cover("jpg"));
    for (auto _ : state) {
        ArtworkCache cache;
        benchmark::DoNotOptimize(cache.thumbnail(png));
    }
}
BENCHMARK(BM_ArtworkThumbnailMiss)->Unit(benchmark::kMicrosecond);

void BM_ArtworkThumbnailHit(benchmark::State &state)
{
    const QByteArray png = *MediaController::artwork(cover("jpg"));
    ArtworkCache cache;
    cache.thumbnail(png);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.thumbnail(png));
}
BENCHMARK(BM_ArtworkThumbnailHit)->Unit(benchmark::kMicrosecond);

} // namespace
