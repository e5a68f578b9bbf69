#include "Services/Travel/TravelController.h"

#include "Base/Clock.h"
#include "Base/MivoJson.h"
#include "Base/MivoNumberText.h"
#include "Base/Published.h"
#include "Models/MivoDateFormat.h"
#include "Platform/LocationService.h"
#include "Platform/MapService.h"
#include "Services/Location/DeviceLocationRequest.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double CandidateWindowSeconds = 86'400;

double secondsBetween(const QDateTime &from, const QDateTime &to) { return double(from.msecsTo(to)) / 1000.0; }

} // namespace

TravelController::TravelController(const Clock &clock, Scheduler &scheduler, MapService *maps,
                                   LocationService *location, BundleInfo bundle, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_maps(maps),
      m_location(location),
      m_bundle(std::move(bundle)),
      m_dataDirectory(QDir::cleanPath(dataDirectory)),
      m_locationRequest(std::make_unique<DeviceLocationRequest>(scheduler)),
      m_files(m_dataDirectory)
{
    loadSettings();
    m_rawState.enabled = m_settings.enabled;
    m_status = m_settings.enabled ? QStringLiteral("Waiting for the calendar and a saved origin.") : offText();
    // Published at once, so nobody sees alerts off while they are on until the first evaluation.
    publishState();
}

TravelController::~TravelController()
{
    // No location or map answer may start once its request is gone, nor find us half gone.
    m_locationRequest->cancel();
    m_search.reset();
    m_directions.reset();
}

QString TravelController::settingsFilePath() const { return m_dataDirectory + QStringLiteral("/travel-settings.json"); }

QString TravelController::offText() { return QStringLiteral("Time-to-leave alerts are off."); }

QString TravelController::pausedText() { return QStringLiteral("Time-to-leave alerts are paused."); }

TravelState TravelController::idleState(bool enabled)
{
    TravelState state;
    state.enabled = enabled;
    return state;
}

QString TravelController::digest(const QStringList &parts)
{
    const QByteArray joined = parts.join(QChar(0x1F)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex());
}

// --- Running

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
    dropSelection();
    cancelLocationRequest();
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

void TravelController::configure(bool enabled, const QString &mode, double bufferMinutes)
{
    MivoTravelMode travelMode = MivoTravelMode::automobile;
    const bool modeValid = mode == u"driving" || fromString(mode, &travelMode);
    if (!modeValid || !std::isfinite(bufferMinutes) || bufferMinutes < 0 || bufferMinutes > 120) {
        setLastError(QStringLiteral("Choose Driving or Walking and a buffer from 0 to 120 minutes."));
        return;
    }
    TravelSettings next = m_settings;
    next.enabled = enabled;
    next.mode = travelMode;
    next.bufferMinutes = bufferMinutes;
    publishSettings(std::move(next));
    reconcileHeartbeat();
    m_rawState.enabled = enabled;
    publishState();
    setLastError(std::nullopt);
    if (!enabled) {
        cancelLocationRequest();
        dropSelection();
        m_rawState = idleState(false);
        publishState();
        setStatus(offText());
    }
    saveSettings();
    evaluate();
}

void TravelController::reconcileHeartbeat()
{
    if (!(m_running && m_settings.enabled)) {
        m_heartbeat.cancel();
        return;
    }
    if (m_heartbeat.isActive())
        return;
    // The task dies with the controller and is replaced only after cancelling, so a tick of an
    // old timer never evaluates.
    const quint64 generation = ++m_heartbeatGeneration;
    m_heartbeat = m_scheduler.every(HeartbeatInterval, Scheduler::Duration{2000}, [this, generation] {
        m_scheduler.post([self = QPointer<TravelController>(this), generation] {
            if (self && self->m_running && self->m_settings.enabled && self->m_heartbeat.isActive()
                && self->m_heartbeatGeneration == generation)
                self->evaluate();
        });
    });
}

void TravelController::dropSelection()
{
    cancelRouteWork();
    cancelDeadline();
    m_selected.reset();
    m_route.reset();
}

// --- Evaluation

QList<TravelController::SelectedEvent> TravelController::selectableEvents(const QDateTime &now) const
{
    QList<MivoEvent> candidates;
    for (const MivoEvent &event : m_events) {
        const double ahead = secondsBetween(now, event.start);
        if (!event.isAllDay && ahead > 0 && ahead <= CandidateWindowSeconds && event.end > event.start)
            candidates.append(event);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const MivoEvent &a, const MivoEvent &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.id < b.id;
    });

    const Origin &origin = *m_settings.origin;
    QList<SelectedEvent> selectable;
    for (const MivoEvent &event : std::as_const(candidates)) {
        const auto query = destinationQuery(event.location);
        if (!query)
            continue;
        const QString key = digest(
            {event.id, MivoNumberText::shortest(MivoJson::toReferenceSeconds(event.start)), *query,
             MivoNumberText::shortest(origin.latitude), MivoNumberText::shortest(origin.longitude),
             m_settings.mode == MivoTravelMode::walking ? QStringLiteral("walking") : QStringLiteral("automobile")});
        selectable.append(SelectedEvent{event, *query, key});
    }
    return selectable;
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
        dropSelection();
        m_rawState = idleState(true);
        publishState();
        setStatus(QStringLiteral("Choose an origin to calculate travel time."));
        return;
    }

    const QDateTime now = m_clock.now();
    if (m_settings.lastRouteAttempt && secondsBetween(now, *m_settings.lastRouteAttempt) > RouteLifetimeSeconds) {
        // A stamp far in the future (the clock went back) must not hold searches back for long.
        TravelSettings next = m_settings;
        next.lastRouteAttempt = now;
        publishSettings(std::move(next));
        saveSettings();
    }

    const QList<SelectedEvent> selectable = selectableEvents(now);
    if (selectable.isEmpty()) {
        dropSelection();
        m_rawState = idleState(true);
        publishState();
        setLastError(m_persistenceError);
        setStatus(QStringLiteral("No upcoming event with a physical location in the next 24 hours."));
        return;
    }

    const SelectedEvent &first = selectable.first();
    if (!m_selected || m_selected->key != first.key) {
        dropSelection();
        m_rawState = idleState(true);
        m_rawState.eventTitle = first.event.title;
        m_rawState.destination = first.query;
        publishState();
        setLastError(m_persistenceError);
    }
    m_selected = first;
    m_rawState.eventTitle = first.event.title;
    publishState();

    if (m_route && m_route->key == first.key) {
        const double age = secondsBetween(m_route->updatedAt, now);
        if (age >= 0 && age < RouteLifetimeSeconds) {
            m_rawState.available = true;
            publishState();
            m_rawState.destination = m_route->destination;
            publishState();
            m_rawState.travelSeconds = m_route->seconds;
            publishState();
            m_rawState.source = m_route->source;
            publishState();
            m_rawState.updatedAt = m_route->updatedAt;
            publishState();
            m_rawState.leaveAt = first.event.start.addMSecs(
                -qint64(std::llround((m_route->seconds + m_settings.bufferMinutes * 60) * 1000)));
            publishState();
            setStatus(QStringLiteral("Route ready. The origin is a saved, fixed location."));
            scheduleDeadline();
            emitIfDue(now);
            return;
        }
    }

    m_rawState.available = false;
    publishState();
    m_rawState.leaveAt.reset();
    publishState();
    cancelDeadline();

    if (m_isCalculating)
        return;
    if (m_settings.lastRouteAttempt && secondsBetween(*m_settings.lastRouteAttempt, now) < RouteLifetimeSeconds) {
        const QDateTime next = m_settings.lastRouteAttempt->addSecs(qint64(RouteLifetimeSeconds));
        setStatus(QStringLiteral("Waiting for the next route check at ")
                  + MivoDateFormat::format(next, u"jmm", QString()) + u'.');
        return;
    }
    calculateRoute(first, *m_settings.origin);
}

// --- Publishing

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

void TravelController::setStatus(const QString &status)
{
    publishAlways(this, m_status, status, &TravelController::statusChanged);
}

void TravelController::setLastError(const std::optional<QString> &message)
{
    publishAlways(this, m_lastError, message, &TravelController::lastErrorChanged);
}

void TravelController::setCalculating(bool calculating)
{
    publishAlways(this, m_isCalculating, calculating, &TravelController::isCalculatingChanged);
}

void TravelController::setRequestingLocation(bool requesting)
{
    publishAlways(this, m_isRequestingLocation, requesting, &TravelController::isRequestingLocationChanged);
}

void TravelController::publishSettings(TravelSettings settings)
{
    publishAlways(this, m_settings, std::move(settings), &TravelController::settingsChanged);
}
