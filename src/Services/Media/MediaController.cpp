/*
 * Builds the pieces of the now-playing engine around one shared generation and one record, and
 * takes them down in reverse. The record's signals are passed on as the controller's own, so
 * listeners need only this object.
 */
#include "Services/Media/MediaController.h"

#include "Base/BundleInfo.h"
#include "Platform/MediaPrograms.h"
#include "Services/Media/MediaScripts.h"

namespace {

// The system's own interpreters, for a platform that names none.
const MediaPrograms &systemMediaPrograms()
{
    // Built on first use and kept until the program exits, so the reference outlives the pieces
    // that receive it.
    static const MediaPrograms programs;
    return programs;
}

} // namespace

MediaController::MediaController(const Clock &clock, Scheduler &scheduler, const Platform &platform, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler)
{
    const MediaPrograms &programs = platform.mediaPrograms ? *platform.mediaPrograms : systemMediaPrograms();
    // Later constructors dereference the pointers filled before them, so moving a line up would
    // hand on a null piece.
    m_scripts = std::make_unique<MediaScripts>(programs, platform.automation, BundleInfo::fromBuild());
    m_nowPlaying = std::make_unique<MediaNowPlaying>(clock, *m_scripts);
    m_artwork = std::make_unique<MediaArtworkRoads>(clock, scheduler, *m_scripts, m_generation, *m_nowPlaying);
    m_reading = std::make_unique<MediaReadChain>(clock, scheduler, platform, programs, *m_scripts, m_generation,
                                                 *m_nowPlaying, *m_artwork);
    m_commands = std::make_unique<MediaCommands>(platform, *m_scripts, m_generation, *m_nowPlaying, *m_reading);

    connect(m_nowPlaying.get(), &MediaNowPlaying::objectWillChange, this, &MediaController::objectWillChange);
    connect(m_nowPlaying.get(), &MediaNowPlaying::stateChanged, this, &MediaController::stateChanged);
    connect(m_nowPlaying.get(), &MediaNowPlaying::errorMessageChanged, this, &MediaController::errorMessageChanged);
    connect(m_nowPlaying.get(), &MediaNowPlaying::openPlayerFailedChanged, this,
            &MediaController::openPlayerFailedChanged);
}

MediaController::~MediaController()
{
    // The chain first: it ends every timer, read and helper before the record and artwork go.
    m_commands.reset();
    // The commands went first because they were given a reference to this chain.
    m_reading.reset();
    m_artwork.reset();
}
