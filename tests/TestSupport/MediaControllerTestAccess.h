#pragma once

#include "Services/Media/MediaController.h"
#include "Services/Media/MivoMediaSnapshot.h"
#include "Services/Media/MivoRemoteRead.h"

// Feeds snapshots as a reader would. Shared by every test that needs now-playing input.
class MediaControllerTestAccess
{
public:
    // The snapshot as the readers' last word: the pass in flight ends with it and the controller
    // reads no further (no polls, no re-reads) until it starts again, so the snapshot stays for
    // as long as a test of its observers needs it. Commands still run against it.
    static void applyRemote(MediaController &media, const MediaState &state, double rate)
    {
        holdWith(media, state, MediaController::Backend::remote, rate);
    }
    static void applyAdapter(MediaController &media, const MediaState &state, double rate)
    {
        holdWith(media, state, MediaController::Backend::adapter, rate);
    }
    static void applyScript(MediaController &media, const MediaState &state, double rate)
    {
        holdWith(media, state, MediaController::Backend::script, rate);
    }

    // One reading applied in the middle of the chain's own reading, which goes on. The reader's
    // facts come from the state itself: its source, its item and its texts make the identity,
    // as a reader's would.
    static void apply(MediaController &media, const MediaState &state, MediaController::Backend backend, double rate)
    {
        const std::optional<QString> bundleID = state.sourceBundleIdentifier.isEmpty()
            ? std::nullopt
            : std::optional(state.sourceBundleIdentifier);
        const QString identity = MivoMediaSnapshot::identity(bundleID, state.contentItemIdentifier.value_or(QString()),
                                                             state.title, state.artist, state.album, state.duration);
        media.apply(state, bundleID, std::nullopt, backend, rate, identity, state.contentItemIdentifier);
    }

    static void holdWith(MediaController &media, const MediaState &state, MediaController::Backend backend, double rate)
    {
        if (media.m_remoteRead) {
            media.m_remoteRead->cancel();
            media.m_remoteRead.reset();
        }
        media.m_refreshing = false;
        media.m_refreshAgain = false;
        media.m_delayedRefresh.cancel();
        apply(media, state, backend, rate);
        media.m_pollTimer.cancel();
    }

    static bool isRefreshing(const MediaController &media) { return media.m_refreshing; }
    static bool localReaderEmpty(const MediaController &media) { return media.m_localReaderEmpty; }
    static double localRetryAt(const MediaController &media) { return media.m_localRetryAt; }
    static bool remoteSeekSupported(const MediaController &media) { return media.m_remoteSeekSupported; }
    static void scheduleRefresh(MediaController &media, double seconds, bool wakeAdapter)
    {
        media.scheduleRefresh(seconds, wakeAdapter);
    }
    static bool adapterRefreshRequested(const MediaController &media) { return media.m_adapterRefreshRequested; }

    // The artwork roads, as the readers call them after applying a reading.
    static void decodeRemoteArtwork(MediaController &media, const QByteArray &bytes)
    {
        media.decodeRemoteArtwork(bytes, media.m_trackIdentity);
    }
    // A script reading of the published track, from the given player with an artwork URL.
    static void fetchScriptArtwork(MediaController &media, const QString &bundleID, const std::optional<QString> &url)
    {
        MediaController::ScriptSnapshot snapshot;
        snapshot.state = media.state();
        snapshot.bundleID = bundleID;
        snapshot.pid = 501;
        snapshot.artworkURL = url;
        snapshot.identity = media.m_trackIdentity;
        media.fetchScriptArtwork(snapshot);
    }
    static bool downloading(const MediaController &media) { return media.m_artworkDownload != nullptr; }
};
