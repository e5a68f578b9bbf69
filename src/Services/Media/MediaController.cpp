#include "Services/Media/MediaController.h"

#include "Models/MivoPlaybackClock.h"
#include "Base/Published.h"

#include <QtCore/QPointer>

using namespace std::chrono_literals;

MediaController::MediaController(const Clock &clock, Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_playback(new MivoPlaybackClock(clock, this))
{
}

MediaController::~MediaController() = default;

void MediaController::setLastError(const std::optional<QString> &message)
{
    publishIfChanged(this, m_errorMessage, message, &MediaController::errorMessageChanged);
}

void MediaController::setPreferredSource(const QString &source)
{
    if (source == m_preferredSource)
        return;
    m_preferredSource = source;
    // Whatever was read for the previous player no longer counts.
    m_generation = QUuid::createUuid();
    m_delayedRefresh.cancel();
    m_refreshing = false;
    m_refreshAgain = false;
    clearState();
    refresh();
}

void MediaController::start(bool privateAPIs, bool appleScript)
{
    stop();
    m_running = true;
    m_privateAPIs = privateAPIs;
    m_scriptEnabled = appleScript;
    setLastError(std::nullopt);
    reconcileTimers();
    refresh();
}

void MediaController::stop()
{
    m_running = false;
    m_generation = QUuid::createUuid();
    m_pollTimer.cancel();
    m_pollInterval = Scheduler::Duration{0};
    m_delayedRefresh.cancel();
    m_refreshing = false;
    m_refreshAgain = false;
    clearState();
    setLastError(std::nullopt);
}

void MediaController::refreshFromUser()
{
    if (!m_running)
        return;
    refresh();
}

void MediaController::refresh()
{
    if (!m_running)
        return;
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    // The host offers no now-playing reader yet, so a pass finds nothing and the state stays
    // as it is; the readers join the chain here.
}

void MediaController::apply(MediaState next, Backend backend, double rate)
{
    switch (backend) {
    case Backend::remote:
        next.metadataBackend = QStringLiteral("mediaremote");
        break;
    case Backend::adapter:
        next.metadataBackend = QStringLiteral("system-adapter");
        break;
    case Backend::script:
        next.metadataBackend = QStringLiteral("applescript");
        break;
    }
    m_backend = backend;
    m_playback->update(next.elapsed, next.duration, next.isPlaying ? rate : 0);

    // The clock carries the position: a snapshot that differs only in elapsed time is not news.
    MediaState published = m_state;
    published.elapsed = next.elapsed;
    if (published != next)
        publishAlways(this, m_state, std::move(next), &MediaController::stateChanged);
    reconcileTimers();
}

void MediaController::clearState()
{
    m_backend.reset();
    m_playback->update(0, 0, 0);
    publishIfChanged(this, m_state, MediaState(), &MediaController::stateChanged);
    reconcileTimers();
}

void MediaController::reconcileTimers()
{
    if (!m_running)
        return;
    const Scheduler::Duration interval = m_state.available ? Scheduler::Duration(4s) : Scheduler::Duration(15s);
    if (m_pollTimer.isActive() && interval == m_pollInterval)
        return;
    m_pollInterval = interval;
    QPointer<MediaController> self(this);
    m_pollTimer = m_scheduler.every(interval, interval / 5, [self] {
        if (self)
            self->refresh();
    });
}
