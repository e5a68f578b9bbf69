#pragma once

#include "Services/Media/MediaController.h"

// Feeds snapshots as a reader would. Shared by every test that needs now-playing input.
class MediaControllerTestAccess
{
public:
    static void applyRemote(MediaController &media, const MediaState &state, double rate)
    {
        media.apply(state, MediaController::Backend::remote, rate);
    }
    static void applyAdapter(MediaController &media, const MediaState &state, double rate)
    {
        media.apply(state, MediaController::Backend::adapter, rate);
    }
    static void applyScript(MediaController &media, const MediaState &state, double rate)
    {
        media.apply(state, MediaController::Backend::script, rate);
    }
};
