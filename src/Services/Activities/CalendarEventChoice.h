#pragma once

#include "Models/ActivityModels.h"
#include "Models/EventActivity.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>

#include <optional>

// Which of the upcoming events the panel shows: the next timed event that has not started, and
// the activity of the event in progress or of the next one within the alert lead time. Pure
// functions over the published events.
class CalendarEventChoice final
{
public:
    struct Choice
    {
        std::optional<CalendarEvent> next;
        std::optional<EventActivity> activity;
    };

    // `events` in start order; all-day events are never chosen. A lead time below one minute
    // shows no event before it starts.
    static Choice choose(const QList<CalendarEvent> &events, const QDateTime &now, qint64 leadMinutes);
    // Still worth showing at `now`: not ended, or an instant that has not passed.
    static bool stillVisible(const CalendarEvent &event, const QDateTime &now);
    // The event with its title, place, calendar name and link hidden.
    static CalendarEvent redacted(const CalendarEvent &event);
};
