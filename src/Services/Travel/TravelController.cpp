/*
 * Follows one calendar event at a time and turns it into a leave time. The heartbeat, new events,
 * changed settings, a chosen origin, a found route and the alert's wake-up all lead to evaluate(),
 * which picks the event, reuses or requests a route, and publishes the result. The raw state lives
 * in the publication and the settings in the settings file, so changes are written there and then
 * announced through the controller's own signals. Nothing is evaluated before start(), and turning
 * alerts off, stopping or changing the origin discards the followed event together with its route
 * and wake-up.
 */
#include "Services/Travel/TravelController.h"

#include "Base/Clock.h"
#include "Models/DateFormat.h"
#include "Services/Travel/TravelDestinationQuery.h"
#include "Services/Travel/TravelEventChoice.h"
#include "Services/Travel/TravelLeaveAlert.h"
#include "Services/Travel/TravelOrigin.h"
#include "Services/Travel/TravelPublication.h"
#include "Services/Travel/TravelRoute.h"
#include "Services/Travel/TravelSettingsFile.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>

#include <cmath>

namespace {

// Signed seconds, negative when `to` is the earlier one: 09:00:00 to 09:00:01.5 gives 1.5, the
// reverse gives -1.5. evaluate() relies on the sign to notice a clock that went back.
double secondsFromTo(const QDateTime &from, const QDateTime &to) { return double(from.msecsTo(to)) / 1000.0; }

} // namespace

// Members are built in the order the header declares them, so that order matters: the settings
// file needs the publication, and the route, the alert and the origin need both.
TravelController::TravelController(const Clock &clock, Scheduler &scheduler, MapService *maps,
                                   LocationService *location, BundleInfo bundle, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_publication(new TravelPublication(this)),
      m_settings(new TravelSettingsFile(QDir::cleanPath(dataDirectory), *m_publication, this)),
      m_route(new TravelRoute(clock, scheduler, maps, *m_settings, *m_publication, this)),
      m_alert(new TravelLeaveAlert(clock, scheduler, *m_settings, *m_publication, this)),
      m_origin(new TravelOrigin(clock, scheduler, location, std::move(bundle), *m_settings, *m_publication, this)),
      m_maps(maps)
{
    // Loading comes first because the switch and the opening status below are read from the loaded
    // settings.
    m_settings->load(m_clock.now());
    m_publication->rawState().enabled = m_settings->settings().enabled;
    m_publication->setStatus(
        m_settings->settings().enabled ? QStringLiteral("Waiting for the calendar and a saved origin.") : offText());
    // Published at once, so nobody sees alerts off while they are on until the first evaluation.
    m_publication->publishState();

    // What the pieces publish is the controller's to announce.
    connect(m_publication, &TravelPublication::objectWillChange, this, &TravelController::objectWillChange);
    connect(m_publication, &TravelPublication::stateChanged, this, &TravelController::stateChanged);
    connect(m_publication, &TravelPublication::statusChanged, this, &TravelController::statusChanged);
    connect(m_publication, &TravelPublication::lastErrorChanged, this, &TravelController::lastErrorChanged);
    connect(m_publication, &TravelPublication::isRequestingLocationChanged, this,
            &TravelController::isRequestingLocationChanged);
    connect(m_publication, &TravelPublication::isCalculatingChanged, this, &TravelController::isCalculatingChanged);
    connect(m_settings, &TravelSettingsFile::objectWillChange, this, &TravelController::objectWillChange);
    connect(m_settings, &TravelSettingsFile::settingsChanged, this, &TravelController::settingsChanged);

    // A found route is not applied here: evaluate() runs again, finds the stored result and checks
    // its key and age like that of any earlier route. A failure only takes the leave time back.
    connect(m_route, &TravelRoute::found, this, &TravelController::evaluate);
    connect(m_route, &TravelRoute::failed, this, &TravelController::withdrawLeaveTime);
    connect(m_alert, &TravelLeaveAlert::due, this, &TravelController::evaluate);
    connect(m_origin, &TravelOrigin::chosen, this, &TravelController::acceptOrigin);
}

// The publication and the settings file are left to QObject, which deletes remaining children
// after this body. The three pieces deleted here hold references to both, so they have to go
// before them.
TravelController::~TravelController()
{
    // Work that answers from outside ends first, while everything it reaches is still there.
    delete m_origin;
    delete m_route;
    delete m_alert;
}

// --- Published values

const TravelState &TravelController::state() const { return m_publication->state(); }

QString TravelController::status() const { return m_publication->status(); }

std::optional<QString> TravelController::lastError() const { return m_publication->lastError(); }

std::optional<QString> TravelController::lastNotice() const { return m_settings->lastNotice(); }

bool TravelController::isRequestingLocation() const { return m_publication->isRequestingLocation(); }

bool TravelController::isCalculating() const { return m_publication->isCalculating(); }

const TravelController::TravelSettings &TravelController::settings() const { return m_settings->settings(); }

QString TravelController::dataDirectory() const { return m_settings->dataDirectory(); }

QString TravelController::settingsFilePath() const { return m_settings->filePath(); }

bool TravelController::hidePrivateDetails() const { return m_publication->hidePrivateDetails(); }

std::optional<double> TravelController::originLatitude() const { return m_origin->latitude(); }

std::optional<double> TravelController::originLongitude() const { return m_origin->longitude(); }

QString TravelController::originSource() const { return m_origin->sourceText(); }

MapServiceCredits TravelController::mapCredits() const { return m_maps ? m_maps->credits() : MapServiceCredits(); }

// --- Texts and rules of the pieces, under the names callers know

QString TravelController::offText() { return QStringLiteral("Time-to-leave alerts are off."); }

// Shown after stop() while the switch is still on; offText() is for the switch being off.
QString TravelController::pausedText() { return QStringLiteral("Time-to-leave alerts are paused."); }

QString TravelController::storageWarning() { return TravelSettingsFile::storageWarning(); }

QString TravelController::routeFailureText(RouteFailure failure, const QString &service)
{
    return TravelRoute::failureText(failure, service);
}

QString TravelController::routeServiceFailureText(const QString &service)
{
    return TravelRoute::serviceFailureText(service);
}

QString TravelController::routeUnavailableText() { return TravelRoute::unavailableText(); }

std::optional<QString> TravelController::destinationQuery(const QString &location)
{
    return TravelDestinationQuery::fromLocation(location);
}

QByteArray TravelController::encodeSettings(const TravelSettings &settings)
{
    return TravelSettingsFile::encode(settings);
}

std::optional<TravelController::TravelSettings> TravelController::decodeSettings(const QByteArray &bytes)
{
    return TravelSettingsFile::decode(bytes);
}

QString TravelController::digest(const QStringList &parts) { return TravelLimits::digest(parts); }

// --- Running

void TravelController::start()
{
    // A second start() changes nothing, so the heartbeat and the followed event are left as they
    // are.
    if (m_running)
        return;
    m_running = true;
    reconcileHeartbeat();
    evaluate();
}

void TravelController::stop()
{
    // Cleared before anything else, so the heartbeat is cancelled by the next call and an
    // evaluate() triggered during the teardown returns at once. The settings stay, but the events
    // do not: after a new start() there is nothing to follow until replaceEvents() is called.
    m_running = false;
    reconcileHeartbeat();
    dropSelection();
    m_origin->cancelRequest();
    m_events.clear();
    publishIdle(settings().enabled);
    m_publication->setStatus(settings().enabled ? pausedText() : offText());
}

void TravelController::replaceEvents(const QList<CalendarEvent> &events)
{
    m_events = events;
    evaluate();
}

void TravelController::setHidePrivateDetails(bool hide) { m_publication->setHidePrivateDetails(hide); }

void TravelController::configure(bool enabled, const QString &mode, double bufferMinutes)
{
    TravelMode travelMode = TravelMode::automobile;
    // "driving" is accepted besides the names fromString() knows; travelMode already holds
    // automobile, so that case needs no conversion.
    const bool modeValid = mode == u"driving" || fromString(mode, &travelMode);
    // The isfinite test is needed because NaN compares false with both limits and would otherwise
    // pass the range check.
    if (!modeValid || !std::isfinite(bufferMinutes) || bufferMinutes < 0 || bufferMinutes > 120) {
        m_publication->setLastError(QStringLiteral("Choose Driving or Walking and a buffer from 0 to 120 minutes."));
        return;
    }
    // Starts from a copy of the current settings so that the origin, the last route attempt and
    // the alerts already raised are carried over.
    TravelSettings next = settings();
    next.enabled = enabled;
    next.mode = travelMode;
    next.bufferMinutes = bufferMinutes;
    m_settings->setSettings(std::move(next));
    reconcileHeartbeat();
    m_publication->rawState().enabled = enabled;
    m_publication->publishState();
    // Cleared before save(), so that an error reported while saving is not wiped out again.
    m_publication->setLastError(std::nullopt);
    if (!enabled) {
        m_origin->cancelRequest();
        dropSelection();
        publishIdle(false);
        m_publication->setStatus(offText());
    }
    m_settings->save();
    // Has an effect only while running; a stopped controller still stores and saves the new
    // settings.
    evaluate();
}

void TravelController::reconcileHeartbeat()
{
    // The heartbeat exists only while the controller is both running and switched on, so this is
    // called after either of them changes.
    if (!(m_running && settings().enabled)) {
        m_heartbeat.cancel();
        return;
    }
    // An active heartbeat keeps its rhythm; saving the settings again does not restart the
    // interval.
    if (m_heartbeat.isActive())
        return;
    // The task dies with the controller and is replaced only after cancelling, so a tick of an
    // old timer never evaluates.
    const quint64 generation = ++m_heartbeatGeneration;
    m_heartbeat = m_scheduler.every(HeartbeatInterval, Scheduler::Duration{2000}, [this, generation] {
        // The tick only posts the work, so the controller may be gone or the heartbeat replaced by
        // the time it runs. QPointer covers the first case, and the conditions below are checked
        // again for the second.
        m_scheduler.post([self = QPointer<TravelController>(this), generation] {
            if (self && self->m_running && self->settings().enabled && self->m_heartbeat.isActive()
                && self->m_heartbeatGeneration == generation)
                self->evaluate();
        });
    });
}

// Work in progress is cancelled before the selection and the stored route are cleared, so it
// cannot answer for an event no longer followed. It publishes nothing; callers reset the snapshot
// themselves.
void TravelController::dropSelection()
{
    m_route->cancel();
    m_alert->cancel();
    m_selected.reset();
    m_route->forget();
}

void TravelController::publishIdle(bool enabled) { m_publication->setRawState(TravelPublication::idleState(enabled)); }

void TravelController::withdrawLeaveTime()
{
    // A reference to the live state, so publishState() shows whatever has been changed so far.
    // Availability goes first: the snapshot in between is already marked unavailable while it
    // still carries the old leave time. Title and destination stay, since the event is still
    // followed.
    TravelState &raw = m_publication->rawState();
    raw.available = false;
    m_publication->publishState();
    raw.leaveAt.reset();
    m_publication->publishState();
    m_alert->cancel();
}

// --- The origin

void TravelController::requestLocation() { m_origin->requestLocation(); }

void TravelController::setOrigin(double latitude, double longitude) { m_origin->setOrigin(latitude, longitude); }

void TravelController::clearOrigin() { m_origin->clearOrigin(); }

void TravelController::acceptOrigin(const std::optional<Origin> &origin)
{
    // The old route started from another place, so it is dropped before the new origin is stored.
    // An empty origin takes the same path, and evaluate() then ends by asking for one.
    dropSelection();
    TravelSettings next = settings();
    next.origin = origin;
    m_settings->setSettings(std::move(next));
    publishIdle(settings().enabled);
    m_publication->setLastError(std::nullopt);
    m_settings->save();
    evaluate();
}

// --- Evaluation

void TravelController::evaluate()
{
    // Signals from the pieces can arrive while stopped, so the check sits here and not with the
    // callers.
    if (!m_running)
        return;
    const TravelSettings &current = settings();
    if (!current.enabled) {
        m_publication->setStatus(offText());
        return;
    }
    // An origin without consent counts as none.
    if (!current.origin || !current.origin->consented) {
        dropSelection();
        publishIdle(true);
        m_publication->setStatus(QStringLiteral("Choose an origin to calculate travel time."));
        return;
    }

    const QDateTime now = m_clock.now();
    if (current.lastRouteAttempt && secondsFromTo(now, *current.lastRouteAttempt) > RouteLifetimeSeconds) {
        // A stamp far in the future (the clock went back) must not hold searches back for long.
        TravelSettings next = current;
        // Moving the stamp to now limits the wait to one route lifetime from this moment, instead
        // of lasting until the clock catches up with the old stamp.
        next.lastRouteAttempt = now;
        m_settings->setSettings(std::move(next));
        m_settings->save();
    }

    // The settings are read afresh because the block above may have replaced them.
    const QList<SelectedEvent> selectable = TravelEventChoice::selectable(m_events, now, *settings().origin,
                                                                          settings().mode);
    if (selectable.isEmpty()) {
        dropSelection();
        publishIdle(true);
        m_publication->setLastError(m_settings->persistenceError());
        m_publication->setStatus(QStringLiteral("No upcoming event with a physical location in the next 24 hours."));
        return;
    }

    const SelectedEvent &first = selectable.first();
    TravelState &raw = m_publication->rawState();
    // Another key means another event to follow: the old route, wake-up and leave time must not
    // show under the new title.
    if (!m_selected || m_selected->key != first.key) {
        dropSelection();
        raw = TravelPublication::idleState(true);
        raw.eventTitle = first.event.title;
        raw.destination = first.query;
        m_publication->publishState();
        m_publication->setLastError(m_settings->persistenceError());
    }
    // Stored even when the key is unchanged, so that the alert below works with the event as last
    // handed in.
    m_selected = first;
    raw.eventTitle = first.event.title;
    m_publication->publishState();

    const std::optional<RouteResult> &route = m_route->result();
    if (route && route->key == first.key) {
        const double age = secondsFromTo(route->updatedAt, now);
        // A negative age means the clock went back behind the route's time stamp; such a route
        // counts as stale.
        if (age >= 0 && age < RouteLifetimeSeconds) {
            raw.available = true;
            m_publication->publishState();
            raw.destination = route->destination;
            m_publication->publishState();
            raw.travelSeconds = route->seconds;
            m_publication->publishState();
            raw.source = route->source;
            m_publication->publishState();
            raw.updatedAt = route->updatedAt;
            m_publication->publishState();
            // Start minus travel time and buffer, rounded to milliseconds. A 10:00 event with 1500
            // seconds of travel and a 10 minute buffer gives 2,100,000 ms, so 09:25. The buffer is
            // applied here and not stored in the route, so changing it needs no new search.
            raw.leaveAt = first.event.start.addMSecs(
                -qint64(std::llround((route->seconds + settings().bufferMinutes * 60) * 1000)));
            m_publication->publishState();
            m_publication->setStatus(QStringLiteral("Route ready. The origin is a saved, fixed location."));
            // schedule() is not handed a time, so leaveAt has to be in the state before this call.
            // The check after it covers a leave time that has already come, for which there is
            // nothing to wait.
            m_alert->schedule();
            m_alert->raiseIfDue(now, m_selected->event, onHUD);
            return;
        }
    }

    withdrawLeaveTime();

    // The running search reports through found or failed, so no second one is started beside it.
    if (isCalculating())
        return;
    const TravelSettings &latest = settings();
    // The limit counts attempts and not events, so a newly followed event also waits. With a 15
    // minute lifetime, an attempt at 09:00 makes an evaluation at 09:05 name 09:15 in the status.
    if (latest.lastRouteAttempt && secondsFromTo(*latest.lastRouteAttempt, now) < RouteLifetimeSeconds) {
        const QDateTime next = latest.lastRouteAttempt->addSecs(qint64(RouteLifetimeSeconds));
        m_publication->setStatus(QStringLiteral("Waiting for the next route check at ")
                                 + DateFormat::format(next, u"jmm", QString()) + u'.');
        return;
    }
    m_route->calculate(first, *latest.origin);
}
