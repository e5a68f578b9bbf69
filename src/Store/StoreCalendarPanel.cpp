#include "Store/StoreCalendarPanel.h"

#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/CalendarHandoff.h"

StoreCalendarPanel::StoreCalendarPanel(CalendarActivity &calendar, CalendarHandoff &handoff, QObject *parent)
    : CalendarPanel(parent),
      m_calendar(calendar),
      m_handoff(handoff)
{
    connect(&m_calendar, &CalendarActivity::calendarEnabledChanged, this, &CalendarPanel::calendarEnabledChanged);
    connect(&m_calendar, &CalendarActivity::calendarAccessChanged, this, &CalendarPanel::calendarAccessChanged);
    connect(&m_calendar, &CalendarActivity::isRefreshingCalendarChanged, this,
            &CalendarPanel::isRefreshingCalendarChanged);
    connect(&m_calendar, &CalendarActivity::calendarDetailsHiddenChanged, this,
            &CalendarPanel::calendarDetailsHiddenChanged);
    connect(&m_calendar, &CalendarActivity::eventsChanged, this, &CalendarPanel::eventsChanged);
    connect(&m_calendar, &CalendarActivity::calendarSourcesChanged, this, &CalendarPanel::calendarSourcesChanged);
    connect(&m_calendar, &CalendarActivity::selectedCalendarDateChanged, this,
            &CalendarPanel::selectedCalendarDateChanged);
    connect(&m_calendar, &CalendarActivity::calendarTodayChanged, this, &CalendarPanel::calendarTodayChanged);
}

bool StoreCalendarPanel::calendarEnabled() const { return m_calendar.calendarEnabled(); }

CalendarAccessState StoreCalendarPanel::calendarAccess() const { return m_calendar.calendarAccess(); }

bool StoreCalendarPanel::isRefreshingCalendar() const { return m_calendar.isRefreshingCalendar(); }

bool StoreCalendarPanel::calendarDetailsHidden() const { return m_calendar.calendarDetailsHidden(); }

const QList<CalendarEvent> &StoreCalendarPanel::events() const { return m_calendar.events(); }

QList<CalendarEvent> StoreCalendarPanel::events(const QDateTime &day) const { return m_calendar.events(day); }

const QList<CalendarSource> &StoreCalendarPanel::calendarSources() const { return m_calendar.calendarSources(); }

CalendarSystem StoreCalendarPanel::calendarSystem() const { return m_calendar.calendarSystem(); }

QDateTime StoreCalendarPanel::selectedCalendarDate() const { return m_calendar.selectedCalendarDate(); }

QDateTime StoreCalendarPanel::calendarToday() const { return m_calendar.calendarToday(); }

void StoreCalendarPanel::loadSelectedDate(const QDateTime &date) { m_calendar.loadSelectedDate(date); }

void StoreCalendarPanel::refreshCalendar() { m_calendar.refreshCalendar(); }

void StoreCalendarPanel::requestCalendarAccess() { m_calendar.requestCalendarAccess(); }

void StoreCalendarPanel::setCalendarExcluded(const QString &calendarIdentifier, bool excluded)
{
    m_calendar.setCalendarExcluded(calendarIdentifier, excluded);
}

void StoreCalendarPanel::resetCalendarSources() { m_calendar.setExcludedCalendarIdentifiers({}); }

void StoreCalendarPanel::openCalendar(const QDateTime &date) { m_handoff.openCalendar(date); }

void StoreCalendarPanel::openEvent(const QString &eventId) { m_handoff.openEvent(eventId); }

void StoreCalendarPanel::joinMeeting(const QString &eventId) { m_handoff.joinMeeting(eventId); }
