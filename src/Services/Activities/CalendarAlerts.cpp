// The calendar's sense of time: the activity clock that wakes the calendar only while an
// event is in progress or within the lead (and once at the next boundary otherwise), and the
// pre-event and start alerts, each raised once per event occurrence and remembered across
// restarts in "calendar-alert-receipts.json".

#include "Services/Activities/CalendarAlerts.h"

#include "Base/Clock.h"
#include "Base/CodedError.h"
#include "Base/Json.h"
#include "Models/HUD.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/CalendarAlertInputs.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// A receipt outlives its event by two days, long enough for any late pass to find it.
constexpr qint64 ReceiptLifetimeSeconds = 172'800;
// A start seen this late still alerts: the pass that should have seen it ran a little late.
constexpr qint64 StartAlertGraceMs = 60'000;
// A start missed between two passes alerts when the earlier pass ran at most this long ago.
constexpr qint64 MissedPassWindowMs = 120'000;
constexpr auto ClockInterval = 1s;
constexpr auto ClockTolerance = 200ms;

qint64 leadMilliseconds(qint64 leadMinutes) { return std::max<qint64>(leadMinutes, 0) * 60'000; }

} // namespace

CalendarAlerts::CalendarAlerts(const Clock &clock, Scheduler &scheduler, ActivityStorage &storage,
                               CalendarAlertInputs &calendar, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_storage(storage),
      m_calendar(calendar)
{
}

void CalendarAlerts::check(const QDateTime &now, bool alertsEnabled)
{
    if (alertsEnabled)
        raiseCalendarAlerts(now);
    m_lastCalendarActivityCheck = now;
}

QString CalendarAlerts::calendarAlertReceiptsFileName() { return QStringLiteral("calendar-alert-receipts.json"); }

QString CalendarAlerts::calendarAlertStartingSoonTitle() { return QStringLiteral("Event starting soon"); }

QString CalendarAlerts::calendarAlertStartingTitle() { return QStringLiteral("Event starting"); }

void CalendarAlerts::startCalendarActivityClock()
{
    const QDateTime now = m_clock.now();
    const qint64 lead = leadMilliseconds(m_calendar.calendarPreEventLeadMinutes());
    bool repeat = false;
    std::optional<QDateTime> boundary;
    for (const CalendarEvent &event : std::as_const(m_calendar.upcomingCalendarEvents())) {
        if (event.isAllDay || !(event.end > now))
            continue;
        const qint64 untilStart = now.msecsTo(event.start);
        if (untilStart <= lead) {
            repeat = true;
            break;
        }
        const QDateTime entersLead = event.start.addMSecs(-lead);
        if (!boundary || entersLead < *boundary)
            boundary = entersLead;
    }

    if (!m_calendar.isActive() || !m_calendar.calendarEnabled() || !m_calendar.calendarSettingsValid()
        || m_calendar.calendarAccess() != CalendarAccessState::authorized || (!repeat && !boundary)) {
        stopCalendarActivityClock();
        return;
    }
    if (repeat)
        boundary.reset();
    if (m_calendarActivityTimer.isActive() && m_calendarClockActive == repeat
        && (repeat || m_calendarClockBoundary == boundary))
        return;

    m_calendarActivityTimer.cancel();
    m_calendarClockActive = repeat;
    m_calendarClockBoundary = boundary;
    // The pass runs in the timer's own turn: posting it on would wake the event loop a second
    // time for every tick.
    QPointer<CalendarAlerts> self(this);
    auto tick = [self] {
        if (self)
            self->calendarClockTick();
    };
    if (repeat)
        m_calendarActivityTimer = m_scheduler.every(ClockInterval, ClockTolerance, std::move(tick));
    else
        m_calendarActivityTimer = m_scheduler.after(std::chrono::milliseconds(now.msecsTo(*boundary)), std::move(tick));
}

void CalendarAlerts::stopCalendarActivityClock()
{
    m_calendarActivityTimer.cancel();
    m_calendarClockBoundary.reset();
    m_calendarClockActive = false;
}

void CalendarAlerts::calendarClockTick()
{
    if (!m_calendar.isActive() || !m_calendar.calendarEnabled())
        return;
    // Midnight is noticed here too; a new time zone comes with the system's notice.
    if (m_calendar.updateCalendarDay())
        m_calendar.refreshCalendar();
    if (m_calendar.hasFullCalendarAccess())
        m_calendar.updateCalendarActivity();
    else if (!m_calendar.events().isEmpty() || !m_calendar.calendarSources().isEmpty())
        m_calendar.refreshCalendar(); // publishes the lost access and clears what may no longer be shown
}

void CalendarAlerts::raiseCalendarAlerts(const QDateTime &now)
{
    const qint64 lead = leadMilliseconds(m_calendar.calendarPreEventLeadMinutes());
    const std::optional<QDateTime> previous = m_lastCalendarActivityCheck;
    bool changed = false;
    // A copy: the HUD handler runs the store's code, which may change the controller's lists.
    const QList<CalendarEvent> upcoming = m_calendar.upcomingCalendarEvents();
    for (const CalendarEvent &event : upcoming) {
        if (event.isAllDay || !(event.end > now))
            continue;
        if (!m_calendar.isActive() || !m_calendar.calendarEnabled() || m_calendar.isRefreshingCalendar())
            break;
        const qint64 untilStart = now.msecsTo(event.start);
        QString kind;
        QString title;
        if (untilStart > 0) {
            if (lead < 1000 || untilStart > lead)
                continue;
            kind = QStringLiteral("pre");
            title = calendarAlertStartingSoonTitle();
        } else if (untilStart >= -StartAlertGraceMs
                   || (previous && *previous <= event.start && previous->msecsTo(now) <= MissedPassWindowMs)) {
            kind = QStringLiteral("start");
            title = calendarAlertStartingTitle();
        } else {
            continue;
        }
        const QString key = kind + u':' + event.id;
        if (m_calendarAlertReceipts.contains(key))
            continue;
        m_calendarAlertReceipts.insert(key, event.end.addSecs(ReceiptLifetimeSeconds));
        changed = true;
        if (onHUD) {
            HUD hud;
            hud.kind = HUDKind::notification;
            hud.title = title;
            hud.subtitle = m_calendar.calendarPresentation(event).title;
            hud.symbol = QStringLiteral("calendar.badge.clock");
            hud.createdAt = m_clock.now();
            hud.origin = QStringLiteral("calendar");
            onHUD(hud);
        }
    }

    for (auto it = m_calendarAlertReceipts.begin(); it != m_calendarAlertReceipts.end();) {
        if (it.value() > now) {
            ++it;
        } else {
            it = m_calendarAlertReceipts.erase(it);
            changed = true;
        }
    }
    if (!changed)
        return;
    // One member per receipt, its expiry in seconds since 2001.
    QJsonObject saved;
    for (auto it = m_calendarAlertReceipts.cbegin(); it != m_calendarAlertReceipts.cend(); ++it)
        saved.insert(it.key(), Json::toReferenceSeconds(it.value()));
    // A failed save is reported; the receipts stay in memory, so nothing repeats in this process
    // and the next change writes them again.
    QString failure;
    if (!m_storage.saveBytes(QJsonDocument(saved).toJson(QJsonDocument::Compact), calendarAlertReceiptsFileName(),
                             &failure))
        m_storage.setLastError(failure);
}

void CalendarAlerts::loadCalendarAlertReceipts()
{
    const QString name = calendarAlertReceiptsFileName();
    const std::optional<QJsonValue> root = m_storage.loadJson(name);
    if (!root)
        return;
    const QJsonObject saved = root->toObject();
    // The whole file is one object of expiries: any other shape counts as damaged.
    const bool numbers = std::all_of(saved.begin(), saved.end(),
                                     [](const QJsonValue &value) { return value.isDouble(); });
    if (!root->isObject() || !numbers) {
        m_storage.reportUnreadable(name, CodedError::file(CodedError::CoderReadCorrupt));
        return;
    }
    // Expired receipts and impossible dates are dropped here, and written out by the next pass
    // that changes the map.
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        const std::optional<QDateTime> expiry = Json::fromReferenceSeconds(it.value().toDouble());
        if (expiry && *expiry > m_clock.now())
            m_calendarAlertReceipts.insert(it.key(), *expiry);
    }
}
