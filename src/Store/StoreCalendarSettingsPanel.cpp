/*
 * Passes the calendar settings' reads and changes to the calendar activity and repeats the
 * activity's signals as the panel's own. No setting is copied here, so a getter answers with what
 * the activity holds at that moment. The two alert setters run load, set, save and update on the
 * activity in that order, while the source calls are single forwards.
 */
#include "Store/StoreCalendarSettingsPanel.h"

#include "Services/Activities/CalendarActivity.h"

#include <QtCore/QSet>

StoreCalendarSettingsPanel::StoreCalendarSettingsPanel(CalendarActivity &calendar, QObject *parent)
    : CalendarSettingsPanel(parent),
      m_calendar(calendar)
{
    connect(&m_calendar, &CalendarActivity::calendarAccessChanged, this, &CalendarSettingsPanel::authorizationChanged);
    // The alert switch and the lead time share one signal, so a listener has to read both
    // alertsEnabled() and leadMinutes() again.
    connect(&m_calendar, &CalendarActivity::calendarAlertsEnabledChanged, this, &CalendarSettingsPanel::alertsChanged);
    connect(&m_calendar, &CalendarActivity::calendarPreEventLeadMinutesChanged, this,
            &CalendarSettingsPanel::alertsChanged);
    connect(&m_calendar, &CalendarActivity::calendarSourcesChanged, this, &CalendarSettingsPanel::sourcesChanged);
}

CalendarAccessState StoreCalendarSettingsPanel::authorization() const { return m_calendar.calendarAccess(); }

bool StoreCalendarSettingsPanel::alertsEnabled() const { return m_calendar.calendarAlertsEnabled(); }

qint64 StoreCalendarSettingsPanel::leadMinutes() const { return m_calendar.calendarPreEventLeadMinutes(); }

const QList<CalendarSource> &StoreCalendarSettingsPanel::sources() const { return m_calendar.calendarSources(); }

void StoreCalendarSettingsPanel::setAlertsEnabled(bool enabled)
{
    // The saved settings are read first, so the save keeps the others.
    m_calendar.loadCalendarSettingsIfNeeded();
    m_calendar.setCalendarAlertsEnabled(enabled);
    m_calendar.saveCalendarSettings();
    m_calendar.updateCalendarActivity();
}

void StoreCalendarSettingsPanel::setLeadMinutes(qint64 minutes)
{
    // Loaded first for the same reason as in setAlertsEnabled(): the save writes the other
    // settings too.
    m_calendar.loadCalendarSettingsIfNeeded();
    m_calendar.setCalendarPreEventLeadMinutes(minutes);
    m_calendar.saveCalendarSettings();
    m_calendar.updateCalendarActivity();
}

void StoreCalendarSettingsPanel::setExcluded(const QString &sourceID, bool excluded)
{
    m_calendar.setCalendarExcluded(sourceID, excluded);
}

// An empty exclusion set leaves no calendar excluded.
void StoreCalendarSettingsPanel::useAllCalendars() { m_calendar.setExcludedCalendarIdentifiers({}); }

void StoreCalendarSettingsPanel::refresh() { m_calendar.refreshCalendar(); }
