/*
 * Measures how long MediaAdapterWatch::payload takes on one line of adapter output as the artwork
 * in it grows. The line is built once, before the timed loop: a map of track details is written as
 * a binary property list, encoded as base64 and stored under "snapshot" in a compact JSON object.
 * The byte rate counts the finished line, not the raw artwork.
 */
#include "Platform/PropertyList.h"
#include "Services/Media/MediaAdapterWatch.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// One adapter frame line of a playing track, with `artworkBytes` of artwork in it.
QByteArray frameLine(qsizetype artworkBytes)
{
    const QString prefix = QStringLiteral("kMRMediaRemoteNowPlayingInfo");
    QVariantMap info{{prefix + QStringLiteral("Title"), QStringLiteral("Blue in Green")},
                     {prefix + QStringLiteral("Artist"), QStringLiteral("Miles Davis")},
                     {prefix + QStringLiteral("Album"), QStringLiteral("Kind of Blue")},
                     {prefix + QStringLiteral("Duration"), 337.5},
                     {prefix + QStringLiteral("ElapsedTime"), 12.0},
                     {prefix + QStringLiteral("PlaybackRate"), 1.0},
                     {prefix + QStringLiteral("ContentItemIdentifier"), QStringLiteral("6A1B2C3D4E5F")}};
    if (artworkBytes > 0)
        info.insert(prefix + QStringLiteral("ArtworkData"), QByteArray(artworkBytes, 'x'));
    const QVariantMap snapshot{{QStringLiteral("bundleID"), QStringLiteral("com.apple.Music")},
                               {QStringLiteral("info"), info},
                               {QStringLiteral("canValidateSeekItem"), true}};
    // A failed write gives an empty list, so the line then carries an empty snapshot.
    const QByteArray list = PropertyList::writeBinary(snapshot).value_or(QByteArray());
    return QJsonDocument(QJsonObject{{QStringLiteral("snapshot"), QString::fromLatin1(list.toBase64())}})
        .toJson(QJsonDocument::Compact);
}

// Decoding one frame line, as the watch loop does for every frame the adapter writes.
void BM_AdapterFrameDecode(benchmark::State &state)
{
    const QByteArray line = frameLine(qsizetype(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MediaAdapterWatch::payload(line));
    state.SetBytesProcessed(int64_t(state.iterations()) * line.size());
}
// Base64 turns three bytes into four characters, so 256 KiB of artwork adds about 350,000
// characters to the line; 0 leaves the artwork key out.
BENCHMARK(BM_AdapterFrameDecode)->Arg(0)->Arg(256 * 1024)->Arg(4 * 1024 * 1024);

} // namespace
