/*
 * Turns the calendar's authorization, its events and the private-content setting into what the
 * lock screen says. make() decides in a fixed order: authorization first, then whether anything is
 * still to come, then privacy, and it fills only the fields that belong to the chosen kind. The
 * helpers keep no state, so the same section can ask again with a later instant and get an answer
 * without the events that have ended.
 */
#include "Ui/LockScreen/LockCalendarContent.h"

#include "Models/DateFormat.h"

#include <algorithm>

QList<CalendarEvent> LockCalendarContent::upcomingEvents(const QList<CalendarEvent> &events, const QDateTime &now)
{
    QList<CalendarEvent> upcoming;
    for (const CalendarEvent &event : events) {
        // An event without a valid end is dropped. One that ends exactly at now counts as over,
        // while one already running stays in the list.
        if (event.end.isValid() && event.end > now)
            upcoming.append(event);
    }
    std::stable_sort(upcoming.begin(), upcoming.end(),
                     [](const CalendarEvent &a, const CalendarEvent &b) { return a.start < b.start; });
    return upcoming;
}

QString LockCalendarContent::titleLine(const CalendarEvent &event)
{
    return event.title.isEmpty() ? QStringLiteral("Untitled event") : event.title;
}

QString LockCalendarContent::timeLine(const CalendarEvent &event, const QLocale &locale)
{
    if (event.isAllDay)
        return QStringLiteral("All day");
    return DateFormat::format(event.start, u"MMMdjmm", event.timeZoneIdentifier, locale);
}

LockCalendarContent LockCalendarContent::make(CalendarAccessState authorization, const QList<CalendarEvent> &events,
                                              bool showPrivateContent, const QDateTime &now, const QLocale &locale)
{
    LockCalendarContent content;
    if (authorization != CalendarAccessState::authorized) {
        if (authorization == CalendarAccessState::needsReview) {
            content.kind = Kind::reviewSources;
            content.message = QStringLiteral("Review calendar sources after unlocking");
        } else {
            content.kind = Kind::accessOff;
            content.message = QStringLiteral("Calendar access is off");
        }
        return content;
    }

    const QList<CalendarEvent> upcoming = upcomingEvents(events, now);
    if (upcoming.isEmpty()) {
        content.kind = Kind::noEvents;
        content.message = QStringLiteral("No upcoming events");
    } else if (!showPrivateContent) {
        content.kind = Kind::detailsHidden;
        // Only the number is filled in here. Title and time stay empty, so a caller that copies
        // every field still shows no private text.
        content.upcomingCount = upcoming.size();
        content.countText = QString::number(upcoming.size()) + QLatin1String(" upcoming");
    } else {
        content.kind = Kind::event;
        // The list is not empty here and is sorted by start, so an event already under way comes
        // before one that starts later.
        content.title = titleLine(upcoming.first());
        content.timeText = timeLine(upcoming.first(), locale);
    }
    return content;
}
