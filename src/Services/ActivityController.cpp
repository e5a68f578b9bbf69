/*
 * Keeps the calendar's authorization text and events published, holds the last error and the
 * notifications, and checks incoming notification links. start() refreshes the calendar at once
 * and then on workspace events and a timer; stop() undoes this and empties the events.
 * refreshCalendar() either clears the events or schedules a delayed read, and
 * m_calendarReadRevision tells the latest read from older ones. What a read or a clearing leaves
 * in m_upcomingCalendarEvents goes out through publishCalendarPresentation(), which filters and
 * redacts it.
 */
#include "Services/ActivityController.h"

#include "Platform/CalendarAuthorization.h"
#include "Platform/Workspace.h"
#include "Support/Clock.h"
#include "Support/Published.h"

#include <QtCore/QDir>

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrlQuery>

using namespace std::chrono_literals;

namespace {

// Measured on the encoded link, where one non-ASCII letter such as "é" takes six bytes ("%C3%A9").
constexpr qsizetype MaximumNotificationLinkBytes = 20'000;
const QString CalendarUsageDescriptionKey = QStringLiteral("NSCalendarsFullAccessUsageDescription");

} // namespace

// The data directory is kept in its cleaned form: "/data/x/../y/" becomes "/data/y".
ActivityController::ActivityController(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                                       BundleInfo bundle, QString dataDirectory, QObject *parent)
    : QObject(parent), m_clock(clock), m_scheduler(scheduler), m_platform(platform), m_bundle(std::move(bundle)),
      m_dataDirectory(QDir::cleanPath(dataDirectory))
{
}

ActivityController::~ActivityController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
}

QString ActivityController::notificationLinkInvalidText()
{
    return QStringLiteral("Invalid notification API URL.");
}

QString ActivityController::notificationLinkParametersText()
{
    return QStringLiteral("The notification URL contains unknown or duplicate parameters.");
}

QString ActivityController::notificationLinkAuthorizationText()
{
    return QStringLiteral("Notification URL access is disabled or its authorization token is invalid.");
}

void ActivityController::start()
{
    // A second start without a stop between them must not connect the observers or set the timer
    // twice.
    if (m_started)
        return;
    m_started = true;
    refreshCalendar();

    // System events are handled in a later turn of the main loop, and only while started.
    QPointer<ActivityController> self(this);
    // Gives a slot that posts `reaction` instead of running it. By the time the posted call runs,
    // the controller may be gone or stopped, so both are tested there and not when the signal
    // arrives.
    auto later = [self, this](void (ActivityController::*reaction)()) {
        return [self, this, reaction] {
            m_scheduler.post([self, reaction] {
                if (self && self->m_started)
                    (self.data()->*reaction)();
            });
        };
    };
    if (m_platform.workspace) {
        m_observers.append(connect(m_platform.workspace, &Workspace::applicationDidBecomeActive, this,
                                   later(&ActivityController::refreshCalendar)));
        m_observers.append(
            connect(m_platform.workspace, &Workspace::didWake, this, later(&ActivityController::refreshCalendar)));
    }
    // Each tick asks for the authorization anew, so a permission changed without any workspace
    // event still shows.
    m_calendarRefreshTimer = m_scheduler.every(60s, 10s, [this] {
        if (m_started)
            refreshCalendar();
    });
}

void ActivityController::stop()
{
    // Cleared first, so reactions already posted to the main loop do nothing when their turn
    // comes.
    m_started = false;
    m_calendarRefreshTimer.cancel();
    m_calendarRead.cancel();
    // A read still under way is dropped when it returns.
    ++m_calendarReadRevision;
    m_lastCalendarActivityCheck.reset();
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    // Comes last and publishes, so listeners are left with an empty list and not with the events
    // of the last read.
    clearCalendarSnapshot();
}

void ActivityController::setLastError(const std::optional<QString> &message)
{
    publishAlways(this, m_lastError, message, &ActivityController::lastErrorChanged);
    // Callers tell whether an operation failed by the counter, since a failure may repeat the text.
    if (message) {
        ++m_failureRevision;
        m_latestFailureMessage = message;
    }
}

void ActivityController::setNotifications(const QList<MivoNotification> &notifications)
{
    publishAlways(this, m_notifications, notifications, &ActivityController::notificationsChanged);
}

bool ActivityController::handleIncomingURL(const QUrl &url)
{
    // Both sides are compared in lower case, so a bundle scheme written with capitals matches too.
    QStringList schemes{QStringLiteral("tessaryn"), QStringLiteral("tessaryn-dev")};
    for (const QString &scheme : m_bundle.urlSchemes())
        schemes.append(scheme.toLower());
    // Links that are not ours are left to the caller to report.
    if (!schemes.contains(url.scheme().toLower()))
        return false;
    // Another host under our scheme is also left to the caller, without an error; from here on
    // each refusal sets one.
    if (url.host().toLower() != QLatin1String("notify"))
        return false;

    if (url.toEncoded().size() > MaximumNotificationLinkBytes) {
        setLastError(notificationLinkInvalidText());
        return false;
    }
    // Besides the scheme and host only a query may be present, with the path empty or a single
    // slash. port() is -1 when the link names none, so even a default port written out is refused.
    const QString path = url.path();
    if (!(path.isEmpty() || path == QLatin1String("/")) || !url.userName().isEmpty() || !url.password().isEmpty()
        || url.port() != -1 || url.hasFragment()) {
        setLastError(notificationLinkInvalidText());
        return false;
    }

    QSet<QString> seen;
    const QUrlQuery query(url);
    // Names are compared decoded, so "%74itle" beside "title" counts as a duplicate.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        Q_UNUSED(value);
        const bool known = name == QLatin1String("token") || name == QLatin1String("title") || name == QLatin1String("body");
        // A repeated name is refused even when both values are the same, so there is no question
        // of which one counts.
        if (!known || seen.contains(name)) {
            setLastError(notificationLinkParametersText());
            return false;
        }
        seen.insert(name);
    }

    // The link interface is on only while a token is stored, and this build stores none yet:
    // every link is refused with the same message as a wrong token, which reveals nothing.
    setLastError(notificationLinkAuthorizationText());
    return false;
}

void ActivityController::refreshCalendar()
{
    // Raised before the early returns, so a read scheduled earlier is dropped even when the
    // calendar has just been turned off. cancel() stops the pending call, and the number catches
    // one that runs nevertheless.
    ++m_calendarReadRevision;
    m_calendarRead.cancel();

    // The order decides which text is shown: a disabled calendar says so even when its settings
    // are invalid or the permission is denied.
    if (!m_calendarEnabled) {
        setCalendarAuthorization(QStringLiteral("Disabled"));
        clearCalendarSnapshot();
        return;
    }
    if (!m_calendarSettingsValid) {
        setCalendarAuthorization(QStringLiteral("Saved calendar settings need review"));
        clearCalendarSnapshot();
        return;
    }
    const QString status = authorizationText();
    setCalendarAuthorization(status);
    // Compares the displayed text, so this literal and the one authorizationText() returns for
    // full access must change together.
    if (status != QLatin1String("Authorized")) {
        clearCalendarSnapshot();
        return;
    }

    const quint64 revision = m_calendarReadRevision;
    // Refreshes in quick succession end in one read: calls at 0, 50 and 100 ms cancel one another,
    // and only the last reads, at 220 ms.
    m_calendarRead = m_scheduler.after(120ms, [this, revision] {
        if (revision != m_calendarReadRevision)
            return;
        // The host has no calendar store yet, so a read finds no events.
        m_upcomingCalendarEvents.clear();
        publishCalendarPresentation();
        updateCalendarActivity();
    });
}

void ActivityController::setCalendarEnabled(bool enabled)
{
    if (enabled == m_calendarEnabled)
        return;
    // Published before the refresh, which decides by m_calendarEnabled.
    publishAlways(this, m_calendarEnabled, enabled, &ActivityController::calendarEnabledChanged);
    m_lastCalendarActivityCheck.reset();
    refreshCalendar();
}

void ActivityController::setCalendarDetailsHidden(bool hidden)
{
    publishIfChanged(this, m_calendarDetailsHidden, hidden, &ActivityController::calendarDetailsHiddenChanged);
}

void ActivityController::publishCalendarPresentation()
{
    // Time to leave gets the events unredacted; it masks them by its own flag.
    if (onRoutingEvents)
        onRoutingEvents(calendarReadable() ? m_upcomingCalendarEvents : QList<MivoEvent>());

    const QDateTime now = m_clock.now();
    QList<MivoEvent> visible;
    // Events still to come pass the first test as well, since they end after now. The second is
    // for events without length: one at 10:00 is shown at 10:00 exactly and gone a second later.
    for (const MivoEvent &event : std::as_const(m_upcomingCalendarEvents)) {
        const bool running = event.end > now;
        const bool instantAhead = event.end == event.start && event.start >= now;
        if (running || instantAhead)
            visible.append(calendarPresentation(event));
    }
    publishAlways(this, m_events, std::move(visible), &ActivityController::eventsChanged);
}

void ActivityController::updateCalendarActivity()
{
    // Without events (the host has no calendar store yet) there is no activity and no alert.
    if (m_upcomingCalendarEvents.isEmpty())
        publishIfChanged(this, m_eventActivity, std::optional<MivoEventActivity>(),
                         &ActivityController::eventActivityChanged);
}

MivoEvent ActivityController::calendarPresentation(const MivoEvent &event) const
{
    if (!m_calendarDetailsHidden)
        return event;
    // Only the copy is masked. The stored event keeps its details for routing and for a later
    // publication with details shown, and the times are left as they are.
    MivoEvent redacted = event;
    redacted.title = QStringLiteral("Calendar event");
    redacted.location.clear();
    redacted.calendarName = QStringLiteral("Calendar");
    redacted.meetingURL.reset();
    return redacted;
}

bool ActivityController::calendarReadable() const
{
    // The same conditions refreshCalendar() requires before it schedules a read; a condition added
    // to one belongs in the other.
    return m_calendarEnabled && m_calendarSettingsValid && m_platform.calendarAuthorization
        && m_platform.calendarAuthorization->status() == CalendarAuthorizationStatus::fullAccess;
}

QString ActivityController::authorizationText() const
{
    if (!m_platform.calendarAuthorization)
        return QStringLiteral("Unavailable");
    // There is no default label, so compilers can warn when the enumeration grows; a value outside
    // it falls through to the last return.
    switch (m_platform.calendarAuthorization->status()) {
    case CalendarAuthorizationStatus::notDetermined:
        // macOS requires the usage text in the bundle before an app may ask for access, so without
        // it a request still open is shown as unavailable.
        return m_bundle.hasUsageDescription(CalendarUsageDescriptionKey) ? QStringLiteral("Not requested")
                                                                          : QStringLiteral("Unavailable");
    case CalendarAuthorizationStatus::restricted:
        return QStringLiteral("Restricted");
    case CalendarAuthorizationStatus::denied:
        return QStringLiteral("Denied");
    case CalendarAuthorizationStatus::fullAccess:
        return QStringLiteral("Authorized");
    case CalendarAuthorizationStatus::writeOnly:
        return QStringLiteral("Write-only \u2014 reading unavailable");
    }
    return QStringLiteral("Unavailable");
}

void ActivityController::clearCalendarSnapshot()
{
    // The list must be empty before the two calls: the first publishes it, and the second drops
    // the activity only when there are no events.
    m_upcomingCalendarEvents.clear();
    publishCalendarPresentation();
    updateCalendarActivity();
}

void ActivityController::setCalendarAuthorization(const QString &text)
{
    // The periodic refresh mostly sets the same text again, which should not signal.
    publishIfChanged(this, m_calendarAuthorization, text, &ActivityController::calendarAuthorizationChanged);
}
