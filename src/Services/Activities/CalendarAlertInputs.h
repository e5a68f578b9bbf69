#pragma once

#include "Models/ActivityModels.h"
#include "Models/CalendarAccessState.h"
#include "Models/CalendarModels.h"

#include <QtCore/QList>
#include <QtCore/QString>

// What the calendar alerts read of the calendar and the passes they ask it for. The calendar
// answers for the running application; the alerts never see the rest of it.
class CalendarAlertInputs
{
public:
    // --- Read
    virtual bool isActive() const = 0;
    virtual bool calendarEnabled() const = 0;
    virtual bool calendarSettingsValid() const = 0;
    virtual CalendarAccessState calendarAccess() const = 0;
    virtual bool isRefreshingCalendar() const = 0;
    virtual bool hasFullCalendarAccess() const = 0;
    virtual qint64 calendarPreEventLeadMinutes() const = 0;
    virtual const QList<CalendarEvent> &upcomingCalendarEvents() const = 0;
    virtual const QList<CalendarEvent> &events() const = 0;
    virtual const QList<CalendarSource> &calendarSources() const = 0;
    // The event as it may be shown now.
    virtual CalendarEvent calendarPresentation(const CalendarEvent &event) const = 0;

    // --- Passes
    virtual bool updateCalendarDay() = 0;
    virtual void refreshCalendar() = 0;
    virtual void updateCalendarActivity() = 0;

protected:
    CalendarAlertInputs() = default;
    ~CalendarAlertInputs() = default;
    CalendarAlertInputs(const CalendarAlertInputs &) = default;
    CalendarAlertInputs &operator=(const CalendarAlertInputs &) = default;
};
