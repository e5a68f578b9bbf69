/*
 * Times two conversions on fixed input: a RemoteResult into a NowPlayingRecord and on into a
 * MediaSnapshot, and a list of command maps into playback rates. The input is built before each
 * timed loop, so its cost stays out of the figures. The first conversion takes its surroundings
 * from a MediaRemote over a simulated framework and simulated applications.
 */
#include "Services/Media/MediaSnapshot.h"

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Services/Media/MediaRemote.h"
#include "Services/Media/MediaRemoteRecord.h"
#include "Services/Media/RemoteResult.h"

#include <benchmark/benchmark.h>

namespace {

// The prefix comes from the simulated framework rather than being spelled out here, so the keys
// follow it if it changes.
QString key(const char *suffix) { return SimulatedNowPlaying::infoPrefix() + QLatin1StringView(suffix); }

// A private read of a playing track with artwork, as every poll delivers it.
RemoteResult playingTrack(const QDateTime &now)
{
    RemoteResult result;
    result.bundleID = QStringLiteral("com.apple.Music");
    result.pid = 501;
    result.isPlaying = true;
    result.supportsSeek = true;
    result.canValidateSeekItem = true;
    result.enabledCommands = {QStringLiteral("TogglePlayPause"), QStringLiteral("NextTrack"),
                              QStringLiteral("PreviousTrack"), QStringLiteral("SeekToPlaybackPosition")};
    result.supportedPlaybackSpeeds = {0.5, 1.0, 1.5, 2.0};
    // The timestamp lies two seconds before `now`, so a track that stood at 12.0 seconds then, at
    // rate 1.0, has reached 14.0 at `now`.
    result.info = QVariantMap{{key("Title"), QStringLiteral("Blue in Green")},
                              {key("Artist"), QStringLiteral("Miles Davis")},
                              {key("Album"), QStringLiteral("Kind of Blue")},
                              {key("Duration"), 337.5},
                              {key("ElapsedTime"), 12.0},
                              {key("PlaybackRate"), 1.0},
                              {key("Timestamp"), now.addSecs(-2)},
                              {key("ContentItemIdentifier"), QStringLiteral("6A1B2C3D4E5F")},
                              {key("ExternalContentIdentifier"), QStringLiteral("https://music.example/track/1")},
                              {key("IsExplicitTrack"), false},
                              {key("ArtworkData"), QByteArray(256 * 1024, 'x')}};
    return result;
}

void BM_SnapshotFromPrivateRead(benchmark::State &state)
{
    // Declared before the framework, whose time callback holds a reference to it: locals are
    // destroyed in reverse order, so the clock outlives that callback.
    SystemClock clock;
    QtScheduler scheduler(clock);
    SimulatedNowPlaying framework(scheduler, [&clock] { return clock.now(); });
    SimulatedApplications applications(scheduler);
    // The bundle ID and pid are the ones playingTrack reports; keep the two in step, or the track
    // belongs to an application that is not listed.
    applications.setApplications(
        {{QStringLiteral("com.apple.Music"), QStringLiteral("Music"), 501, std::nullopt, std::nullopt, true}});
    const auto remote = std::make_shared<MediaRemote>(&framework, &applications, scheduler);

    MediaRemoteRecord::Context reading;
    reading.framework = remote->framework();
    reading.entries = remote->entries();
    // Read once and also handed to playingTrack, so the track's timestamp stays exactly two
    // seconds old in every iteration, however long the loop runs.
    reading.now = clock.now();
    reading.uptime = clock.uptime();
    const MediaSnapshot::RecordContext context{std::nullopt, &applications, reading.uptime};
    const RemoteResult result = playingTrack(reading.now);
    // The chain's two steps: the reading's record, then its state.
    for (auto _ : state) {
        const std::optional<NowPlayingRecord> record = MediaRemoteRecord::fromReading(result, reading);
        benchmark::DoNotOptimize(MediaSnapshot::fromRecord(*record, context));
    }
}
BENCHMARK(BM_SnapshotFromPrivateRead);

void BM_PlaybackRatesFromCommands(benchmark::State &state)
{
    QVariantList commands;
    for (const char *name : {"TogglePlayPause", "NextTrack", "PreviousTrack", "SeekToPlaybackPosition"})
        commands.append(
            QVariantMap{{QStringLiteral("command"), QString::fromLatin1(name)}, {QStringLiteral("enabled"), true}});
    QVariantList rates;
    // Gives 32 rates in steps of 0.5, from 1 * 0.5 = 0.5 to 32 * 0.5 = 16.0.
    for (int i = 1; i <= 32; ++i)
        rates.append(i * 0.5);
    // The rates sit two maps deep, under "options", and this last entry is the only one of the
    // five with options.
    commands.append(
        QVariantMap{{QStringLiteral("command"), QStringLiteral("ChangePlaybackRateCommand")},
                    {QStringLiteral("enabled"), true},
                    {QStringLiteral("options"),
                     QVariantMap{{QStringLiteral("kMRMediaRemoteCommandInfoSupportedPlaybackRates"), rates}}}});
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteResult::playbackRates(commands));
}
BENCHMARK(BM_PlaybackRatesFromCommands);

} // namespace
