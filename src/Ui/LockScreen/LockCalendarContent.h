#pragma once

#include "Models/ActivityModels.h"
#include "Models/CalendarAccessState.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>

// What the lock-screen calendar section says at one instant. It tells whether events are
// coming and, only with private content allowed, the title and start of the next one.
struct LockCalendarContent
{
    enum class Kind {
        reviewSources, // the saved calendar settings are damaged
        accessOff,     // any other authorization than `authorized`
        noEvents,
        detailsHidden, // events are coming, private content is off
        event,         // the next event, private content is on
    };

    Kind kind = Kind::accessOff;
    // The one-line message of reviewSources, accessOff and noEvents.
    QString message;
    // detailsHidden: the number of upcoming events and its line ("3 upcoming").
    qsizetype upcomingCount = 0;
    QString countText;
    // event: its title line and its time line.
    QString title;
    QString timeText;

    bool operator==(const LockCalendarContent &) const = default;

    // The content for the instant now, with dates in locale's formats.
    static LockCalendarContent make(CalendarAccessState authorization, const QList<CalendarEvent> &events,
                                    bool showPrivateContent, const QDateTime &now, const QLocale &locale = QLocale());

    // The events that have not ended at now, by start; events with equal starts keep their order.
    static QList<CalendarEvent> upcomingEvents(const QList<CalendarEvent> &events, const QDateTime &now);

    // The title, or "Untitled event" for an empty one.
    static QString titleLine(const CalendarEvent &event);
    // "All day", or the start as abbreviated month, day, hour and minutes in the locale's order,
    // in the event's own zone (the system's zone when the event's names none).
    static QString timeLine(const CalendarEvent &event, const QLocale &locale = QLocale());
};
