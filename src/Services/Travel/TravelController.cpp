#include "Services/Travel/TravelController.h"

#include "Base/Published.h"

#include <QtCore/QDir>

#include <memory>

using namespace std::chrono_literals;

TravelController::TravelController(const Clock &clock, Scheduler &scheduler, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_dataDirectory(QDir::cleanPath(dataDirectory))
{
    // Not published yet: `state` keeps `enabled` false until the next publication.
    m_rawState.enabled = m_settings.enabled;
    m_status = m_settings.enabled ? QStringLiteral("Waiting for the calendar and a saved origin.") : offText();
}

TravelController::~TravelController() = default;

QString TravelController::offText() { return QStringLiteral("Time-to-leave alerts are off."); }

QString TravelController::pausedText() { return QStringLiteral("Time-to-leave alerts are paused."); }

TravelState TravelController::idleState(bool enabled)
{
    TravelState state;
    state.enabled = enabled;
    return state;
}

void TravelController::start()
{
    if (m_running)
        return;
    m_running = true;
    reconcileHeartbeat();
    evaluate();
}

void TravelController::stop()
{
    m_running = false;
    reconcileHeartbeat();
    m_events.clear();
    m_rawState = idleState(m_settings.enabled);
    publishState();
    setStatus(m_settings.enabled ? pausedText() : offText());
}

void TravelController::replaceEvents(const QList<MivoEvent> &events)
{
    m_events = events;
    evaluate();
}

void TravelController::setHidePrivateDetails(bool hide)
{
    m_hidePrivateDetails = hide;
    publishState();
}

void TravelController::evaluate()
{
    if (!m_running)
        return;
    if (!m_settings.enabled) {
        setStatus(offText());
        return;
    }
    if (!m_settings.origin || !m_settings.origin->consented) {
        m_rawState = idleState(true);
        publishState();
        setStatus(QStringLiteral("Choose an origin to calculate travel time."));
        return;
    }
    // An origin is chosen through the origin operations, which come with the route search;
    // until then this point is not reached.
}

void TravelController::publishState()
{
    TravelState published = m_rawState;
    if (m_hidePrivateDetails) {
        if (!published.eventTitle.isEmpty())
            published.eventTitle = QStringLiteral("Upcoming event");
        if (!published.destination.isEmpty())
            published.destination = QStringLiteral("Private location");
    }
    // Every call publishes, so observers hear of it even when nothing changed.
    publishAlways(this, m_state, std::move(published), &TravelController::stateChanged);
}

void TravelController::reconcileHeartbeat()
{
    if (!(m_running && m_settings.enabled)) {
        m_heartbeat.cancel();
        return;
    }
    if (m_heartbeat.isActive())
        return;
    // The task is cancelled with the controller or when replaced, so a stale tick never evaluates.
    m_heartbeat = m_scheduler.every(30s, 2s, [this] {
        if (m_running && m_settings.enabled)
            evaluate();
    });
}

void TravelController::setStatus(const QString &status)
{
    publishAlways(this, m_status, status, &TravelController::statusChanged);
}
