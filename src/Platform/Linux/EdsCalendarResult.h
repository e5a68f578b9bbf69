#pragma once

#include "Platform/CalendarStore.h"

// What one calendar's read gave, handed from its job to the reading thread.
struct EdsCalendarResult
{
    // An event some of whose occurrences were left out.
    struct CutShort
    {
        QString uid;
        QString summary;
        CalendarShortfallReason reason = CalendarShortfallReason::tooOften;
    };

    CalendarStoreCalendar calendar;
    QList<CalendarStoreEvent> events;
    QList<CutShort> cutShort;
    // The store failed, did not answer in time, or the calendar could not be read within its
    // bounds; or it held more events than a read keeps.
    bool calendarCutShort = false;
    CalendarShortfallReason calendarReason = CalendarShortfallReason::tooOften;
};
