/*
 * Reduces calendar access, events and the privacy switch to the one thing the lock screen shows: a
 * message, a count or the next event. make() checks access first, then filters and sorts the
 * events, and only then looks at the switch, so an empty calendar reads the same whether or not
 * details are hidden.
 */
#include "Ui/LockScreen/MivoLockCalendarContent.h"

#include "Models/MivoDateFormat.h"

#include <algorithm>

QList<MivoEvent> MivoLockCalendarContent::upcomingEvents(const QList<MivoEvent> &events, const QDateTime &now)
{
    QList<MivoEvent> upcoming;
    for (const MivoEvent &event : events) {
        // The end decides, so an event in progress stays, while one ending exactly now is dropped.
        if (event.end.isValid() && event.end > now)
            upcoming.append(event);
    }
    // Events with the same start keep their incoming order, so the first one shown does not change
    // between equal inputs.
    std::stable_sort(upcoming.begin(), upcoming.end(),
                     [](const MivoEvent &a, const MivoEvent &b) { return a.start < b.start; });
    return upcoming;
}

QString MivoLockCalendarContent::titleLine(const MivoEvent &event)
{
    return event.title.isEmpty() ? QStringLiteral("Untitled event") : event.title;
}

QString MivoLockCalendarContent::timeLine(const MivoEvent &event, const QLocale &locale)
{
    if (event.isAllDay)
        return QStringLiteral("All day");
    return MivoDateFormat::format(event.start, u"MMMdjmm", event.timeZoneIdentifier, locale);
}

MivoLockCalendarContent MivoLockCalendarContent::make(CalendarAccessState authorization, const QList<MivoEvent> &events,
                                                      bool showPrivateContent, const QDateTime &now,
                                                      const QLocale &locale)
{
    MivoLockCalendarContent content;
    // Without authorization the events are ignored, even if some were passed in.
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

    const QList<MivoEvent> upcoming = upcomingEvents(events, now);
    if (upcoming.isEmpty()) {
        content.kind = Kind::noEvents;
        content.message = QStringLiteral("No upcoming events");
    } else if (!showPrivateContent) {
        // Only the count is filled in here, such as "3 upcoming"; title and time stay unset, so no
        // private text leaves this function.
        content.kind = Kind::detailsHidden;
        content.upcomingCount = upcoming.size();
        content.countText = QString::number(upcoming.size()) + QLatin1String(" upcoming");
    } else {
        content.kind = Kind::event;
        content.title = titleLine(upcoming.first());
        content.timeText = timeLine(upcoming.first(), locale);
    }
    return content;
}
