/*
 * Picks the event to show in one pass over the start-ordered list, keeping the first timed match
 * for "next" and for "current". An event in progress takes the activity even when another is about
 * to start.
 */
#include "Services/Activities/CalendarEventChoice.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole seconds from `from` to `to`, rounded up, never negative.
qint64 secondsUntil(const QDateTime &from, const QDateTime &to)
{
    // Rounding up keeps a countdown above 0 until the moment arrives: 1,200 ms left gives 2, 1 ms
    // gives 1.
    return std::max<qint64>(0, qint64(std::ceil(double(from.msecsTo(to)) / 1000.0)));
}

} // namespace

CalendarEventChoice::Choice CalendarEventChoice::choose(const QList<CalendarEvent> &events, const QDateTime &now,
                                                        qint64 leadMinutes)
{
    std::optional<CalendarEvent> next;
    std::optional<CalendarEvent> current;
    for (const CalendarEvent &event : events) {
        if (event.isAllDay)
            continue;
        if (!next && event.start > now)
            next = event;
        // Start counts and end does not, so of two back-to-back events only the later is current
        // at the shared instant.
        if (!current && event.start <= now && event.end > now)
            current = event;
    }
    std::optional<EventActivity> activity;
    if (current) {
        activity = EventActivity{*current, EventActivity::Phase::current, secondsUntil(now, current->end)};
    } else if (next && leadMinutes >= 1 && double(now.msecsTo(next->start)) / 1000.0 <= double(leadMinutes * 60)) {
        activity = EventActivity{*next, EventActivity::Phase::startingSoon, secondsUntil(now, next->start)};
    }
    return {next, activity};
}

bool CalendarEventChoice::stillVisible(const CalendarEvent &event, const QDateTime &now)
{
    // The second test matters only at the exact instant of a zero-length event, when `end > now`
    // is already false.
    return event.end > now || (event.end == event.start && event.start >= now);
}

CalendarEvent CalendarEventChoice::redacted(const CalendarEvent &event)
{
    // Works on a copy; the id and times stay unchanged.
    CalendarEvent hidden = event;
    hidden.title = QStringLiteral("Calendar event");
    hidden.location.clear();
    hidden.calendarName = QStringLiteral("Calendar");
    hidden.meetingURL.reset();
    return hidden;
}
