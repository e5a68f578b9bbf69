#include "Control/Snapshot/SnapshotMembers.h"

#include "Models/MivoPlaybackClock.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Store/MivoStore.h"

void SnapshotMembers::addMedia(DevelopmentSnapshot &snapshot)
{
    // Now playing: the position as the playback clock extrapolates it now, and no artwork bytes.
    snapshot.add(QStringLiteral("media"), [](const Context &c, SnapshotEncoder &encoder) {
        MediaController &media = c.store.media();
        MediaState shown = media.state();
        shown.elapsed = media.playback().elapsed();
        shown.artworkData.reset();
        return encoder.record(shown);
    });
    snapshot.add(QStringLiteral("artworkAvailable"),
                 [](const Context &c, SnapshotEncoder &) { return c.store.media().state().artworkData.has_value(); });
    snapshot.add(QStringLiteral("playbackClock"), [](const Context &c, SnapshotEncoder &) {
        const MivoPlaybackClock &playback = c.store.media().playback();
        return QJsonObject{
            {QStringLiteral("receivedSamples"), SnapshotEncoder::counter(playback.receivedSamples())},
            {QStringLiteral("changeNotifications"), SnapshotEncoder::counter(playback.changeNotifications())},
        };
    });

    // The live waveform. The controller reads levels without a capture stream of its own, so
    // there is no capture, start or meter work to report.
    snapshot.add(QStringLiteral("waveform"), [](const Context &c, SnapshotEncoder &) {
        const MivoPreferences &preferences = c.store.preferences();
        return QJsonObject{
            {QStringLiteral("available"), false},
            {QStringLiteral("status"), c.store.waveform().status()},
            {QStringLiteral("enabled"),
             preferences.enableMedia && preferences.showPlaybackIndicator && preferences.showLiveWaveform},
            {QStringLiteral("startAttempts"), SnapshotEncoder::counter(0)},
            {QStringLiteral("captureActive"), false},
            {QStringLiteral("captureStarting"), false},
            {QStringLiteral("meterActive"), false},
        };
    });

    snapshot.addError([](const Context &c) { return c.store.media().lastError(); });
}
