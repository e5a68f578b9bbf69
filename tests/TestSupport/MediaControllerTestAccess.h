#pragma once

#include "Services/Media/MediaController.h"
#include "Services/Media/MediaSnapshot.h"

// Feeds snapshots as a reader would, through the controller's read chain. Shared by every test
// that needs now-playing input.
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
        const QString identity = MediaSnapshot::identity(bundleID, state.contentItemIdentifier.value_or(QString()),
                                                         state.title, state.artist, state.album, state.duration);
        media.reading().apply(state, bundleID, std::nullopt, backend, rate, identity, state.contentItemIdentifier);
    }

    static void holdWith(MediaController &media, const MediaState &state, MediaController::Backend backend, double rate)
    {
        media.reading().hold();
        apply(media, state, backend, rate);
        // Applying restarts the polls.
        media.reading().hold();
    }
};
