#include "Control/Snapshot/SnapshotMembers.h"
#include "Models/PlaybackClock.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Store/Store.h"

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
        const PlaybackClock &playback = c.store.media().playback();
        return QJsonObject{
            {QStringLiteral("receivedSamples"), SnapshotEncoder::counter(playback.receivedSamples())},
            {QStringLiteral("changeNotifications"), SnapshotEncoder::counter(playback.changeNotifications())},
        };
    });

    // The live waveform: its published state and the work it has in hand.
    snapshot.add(QStringLiteral("waveform"), [](const Context &c, SnapshotEncoder &) {
        const Preferences &preferences = c.store.preferences();
        const AudioWaveformController &waveform = c.store.waveform();
        return QJsonObject{
            {QStringLiteral("available"), waveform.available()},
            {QStringLiteral("status"), waveform.status()},
            {QStringLiteral("enabled"),
             preferences.enableMedia && preferences.showPlaybackIndicator && preferences.showLiveWaveform},
            {QStringLiteral("startAttempts"), SnapshotEncoder::counter(waveform.startAttempts())},
            {QStringLiteral("captureActive"), waveform.hasSession()},
            {QStringLiteral("captureStarting"), waveform.isStarting()},
            {QStringLiteral("meterActive"), waveform.isMetering()},
        };
    });

    snapshot.addError([](const Context &c) { return c.store.media().lastError(); });
}
