// Feeds arbitrary bytes to the media adapter's frame reader as one frame line: the JSON object of
// texts, its base64 property list snapshot, the remote result made of it, the now-playing
// record read from that and the candidate built from the record. The first byte chooses the preferred player and the adapter kind.
// Whatever a frame holds, the candidate's times and rate must be finite.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Services/Media/MediaAdapterWatch.h"
#include "Services/Media/MediaRemoteRecord.h"
#include "Services/Media/MediaSnapshot.h"
#include "Services/Media/RemoteResult.h"

#include <cmath>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("media-frame")
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0];
    const QByteArray line = FuzzSupport::bytesOf(data + 1, size - 1);
    const std::optional<QVariantMap> frame = MediaAdapterWatch::payload(line);
    if (!frame)
        return 0;
    const RemoteResult result = RemoteResult::fromPayload(*frame);
    for (const double speed : result.supportedPlaybackSpeeds)
        check(std::isfinite(speed));

    static const QString Sources[] = {QStringLiteral("system"), QStringLiteral("music"), QStringLiteral("spotify")};
    MediaRemoteRecord::Context reading;
    reading.adapterIsJavaScript = (choice & 0x10) != 0;
    reading.now = FuzzSupport::FixedClock().now();
    const std::optional<NowPlayingRecord> record = MediaRemoteRecord::fromReading(result, reading);
    if (!record)
        return 0;
    check(std::isfinite(record->position.elapsed) && std::isfinite(record->position.rate)
          && std::isfinite(record->duration));
    const std::optional<MediaSnapshot::Result> snapshot = MediaSnapshot::fromRecord(
        *record, {MediaSnapshot::preferredBundleID(Sources[choice % 3]), nullptr, reading.uptime});
    if (!snapshot)
        return 0;
    check(std::isfinite(snapshot->rate));
    check(std::isfinite(snapshot->state.elapsed) && snapshot->state.elapsed >= 0);
    check(std::isfinite(snapshot->state.duration) && snapshot->state.duration >= 0);
    return 0;
}
