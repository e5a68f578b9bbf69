/*
 * Derives the calendar view's texts, colours and states from one snapshot of the panel.
 * Inputs::read takes the snapshot, with the selected day's events already sorted, and the other
 * functions work on it without going back to the panel; grid gets the events of the other days
 * through its callback. Dates become days in the snapshot's own calendar, so grid, titles and time
 * texts agree on where a day begins. schedule, condensedTitle and condensedDetail test the same
 * conditions in the same order, so a change to one belongs in all three.
 */
#include "Ui/Calendar/CalendarPresentation.h"

#include "Models/DateFormat.h"
#include "Store/CalendarPanel.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int GridDays = 42;
constexpr qsizetype MaximumDots = 3;

// Time ranges are joined by an en dash without spaces.
constexpr QChar RangeDash = u'\u2013';

QString formatted(const CalendarPresentation::Inputs &inputs, const QDateTime &date, QStringView skeleton)
{
    return DateFormat::format(date, skeleton, inputs.calendar.timeZoneIdentifier(), inputs.locale);
}

// Compares dates in the calendar's time zone, not instants: 23:30 and 00:30 UTC fall on different
// UTC days, yet in a zone two hours ahead they are 01:30 and 02:30 of the same day.
bool sameDay(const CalendarSystem &calendar, const QDateTime &a, const QDateTime &b)
{
    return calendar.local(a).date() == calendar.local(b).date();
}

} // namespace

CalendarPresentation::Inputs CalendarPresentation::Inputs::read(const CalendarPanel &calendar, const QDateTime &now,
                                                                const QLocale &locale)
{
    Inputs inputs;
    inputs.calendar = calendar.calendarSystem();
    inputs.locale = locale;
    inputs.now = now;
    inputs.calendarEnabled = calendar.calendarEnabled();
    inputs.detailsHidden = calendar.calendarDetailsHidden();
    inputs.authorization = calendar.calendarAccess();
    inputs.refreshing = calendar.isRefreshingCalendar();
    inputs.selected = calendar.selectedCalendarDate();
    inputs.today = calendar.calendarToday();
    inputs.hasSources = !calendar.calendarSources().isEmpty();
    // Needs inputs.selected, so it must follow that assignment. Sorting here lets the condensed
    // texts take the first event as the one to show.
    inputs.dayEvents = CalendarPresentation::dayEvents(calendar.events(inputs.selected));
    return inputs;
}

QString CalendarPresentation::Day::helpText() const
{
    return dateText + QStringLiteral(" · ") + QString::number(eventCount) + QStringLiteral(" events")
        + (today ? QStringLiteral(" · Today") : QString());
}

QString CalendarPresentation::Day::accessibleValue() const
{
    return QString::number(eventCount) + QStringLiteral(" events") + (today ? QStringLiteral(", Today") : QString());
}

QList<QDateTime> CalendarPresentation::gridDays(const CalendarSystem &calendar, const QDateTime &selected)
{
    const QDateTime start = calendar.monthGridRange(selected).start;
    QList<QDateTime> days;
    days.reserve(GridDays);
    // Whole calendar days from the grid's first midnight, so a daylight-saving change inside the
    // grid moves no day off its midnight.
    for (int i = 0; i < GridDays; ++i) {
        // A day the calendar cannot compute is left out, so callers should use the list's size
        // rather than count on 42 entries.
        if (const std::optional<QDateTime> day = calendar.addingDays(start, i))
            days.append(*day);
    }
    return days;
}

QList<CalendarPresentation::Day>
CalendarPresentation::grid(const Inputs &inputs, const std::function<QList<CalendarEvent>(const QDateTime &)> &eventsOn)
{
    const CalendarSystem &calendar = inputs.calendar;
    // One formatter serves the whole grid instead of being set up again for each day.
    const DateFormat::Formatter dateText(u"yMMMMEEEEd", calendar.timeZoneIdentifier(), inputs.locale);
    const QDate selected = calendar.local(inputs.selected).date();
    const QDate today = calendar.local(inputs.today).date();
    QList<Day> days;
    for (const QDateTime &date : gridDays(calendar, inputs.selected)) {
        const QDate local = calendar.local(date).date();
        Day day;
        day.date = date;
        day.selected = local == selected;
        day.today = local == today;
        day.inSelectedMonth = local.year() == selected.year() && local.month() == selected.month();
        // The callback runs once for each grid day on every call, so it should be cheap.
        const QList<CalendarEvent> events = eventsOn(date);
        day.eventCount = events.size();
        QStringList colors;
        for (const CalendarEvent &event : events) {
            if (!colors.contains(event.colorHex))
                colors.append(event.colorHex);
        }
        // Sorting before the cut makes the dots independent of event order: colours C, A, D, A, B
        // give A, B, C. An unchanged set of colours therefore also keeps Day equal, and the cell
        // can skip its update. Colours are compared as text, so the same colour in upper and lower
        // case counts twice.
        std::sort(colors.begin(), colors.end());
        day.dotColors = colors.mid(0, MaximumDots);
        day.dateText = dateText.format(date);
        day.number = inputs.locale.toString(local.day());
        days.append(day);
    }
    return days;
}

QStringList CalendarPresentation::weekdays(const CalendarSystem &calendar, const QLocale &locale)
{
    const QStringList symbols = DateFormat::veryShortWeekdaySymbols(locale);
    // Qt counts Monday as 1 and Sunday as 7; the symbols start with Sunday.
    const int first = int(calendar.firstDayOfWeek) % 7;
    // Rotates the Sunday-first names: with Monday as first day the indices run 1 to 6 and then 0;
    // with Sunday, 7 % 7 = 0 leaves them in place.
    QStringList ordered;
    for (int i = 0; i < 7; ++i)
        ordered.append(symbols.at((first + i) % 7));
    return ordered;
}

std::optional<QDateTime> CalendarPresentation::movedMonth(const CalendarSystem &calendar, const QDateTime &selected,
                                                          int months)
{
    // The clamp is not undone by moving back: 31 January plus one month is 28 February in a common
    // year, and minus one month from there is 28 January.
    const QDateTime moved = calendar.local(selected).addMonths(months);
    if (!moved.isValid())
        return std::nullopt;
    return moved;
}

QString CalendarPresentation::monthTitle(const Inputs &inputs) { return formatted(inputs, inputs.selected, u"yMMMM"); }

QString CalendarPresentation::weekdayTitle(const Inputs &inputs) { return formatted(inputs, inputs.selected, u"EEEE"); }

QString CalendarPresentation::dayNumber(const Inputs &inputs, const QDateTime &date)
{
    return inputs.locale.toString(inputs.calendar.local(date).date().day());
}

bool CalendarPresentation::selectedIsToday(const Inputs &inputs)
{
    // Measured against now, whereas the grid marks its today from inputs.today.
    return sameDay(inputs.calendar, inputs.selected, inputs.now);
}

QList<CalendarEvent> CalendarPresentation::dayEvents(QList<CalendarEvent> events)
{
    // The list was taken by value, so sorting leaves the caller's events alone. Events equal in
    // all three keys keep their incoming order and do not swap places between renders.
    std::stable_sort(events.begin(), events.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
        if (a.isAllDay != b.isAllDay)
            return a.isAllDay;
        if (a.start != b.start)
            return a.start < b.start;
        // Code-unit order, as the platform's plain string comparison orders them.
        return a.title < b.title;
    });
    return events;
}

CalendarPresentation::Schedule CalendarPresentation::schedule(const Inputs &inputs)
{
    // The first match wins. Hidden details come before the access checks, so a hidden calendar
    // says nothing about its authorization, and needsReview must be tested before the general
    // check, which would otherwise report it as noAccess.
    if (!inputs.calendarEnabled)
        return Schedule::off;
    if (inputs.detailsHidden)
        return Schedule::detailsHidden;
    if (inputs.authorization == CalendarAccessState::needsReview)
        return Schedule::reviewSources;
    if (inputs.authorization != CalendarAccessState::authorized)
        return Schedule::noAccess;
    // A refresh shows as loading only while there is nothing to list; events already known stay
    // visible.
    if (inputs.refreshing && inputs.dayEvents.isEmpty())
        return Schedule::loading;
    return inputs.dayEvents.isEmpty() ? Schedule::empty : Schedule::events;
}

QString CalendarPresentation::timeDescription(const Inputs &inputs, const CalendarEvent &event)
{
    const CalendarSystem &calendar = inputs.calendar;
    if (event.isAllDay) {
        // The end of an all-day event is exclusive, so the last day shown is one earlier: 3 May to
        // 5 May reads as 3 to 4 May, and 3 May to 4 May is just "All day". The same short text
        // serves when that day cannot be computed.
        const std::optional<QDateTime> lastDay = calendar.addingDays(event.end, -1);
        if (!lastDay || sameDay(calendar, event.start, *lastDay))
            return QStringLiteral("All day");
        return QStringLiteral("All day · ") + formatted(inputs, event.start, u"MMMd") + RangeDash
            + formatted(inputs, *lastDay, u"MMMd");
    }
    // The date is added to both ends once they fall on different days. An event from 22:00 to
    // midnight counts as such, since its end is already the next day. The j in the skeleton leaves
    // the 12 or 24 hour clock to the locale.
    const QStringView skeleton = sameDay(calendar, event.start, event.end) ? QStringView(u"jmm")
                                                                           : QStringView(u"MMMdjmm");
    return formatted(inputs, event.start, skeleton) + RangeDash + formatted(inputs, event.end, skeleton);
}

QString CalendarPresentation::sourceDescription(const CalendarEvent &event)
{
    if (event.location.isEmpty())
        return event.calendarName;
    return event.calendarName + QStringLiteral(" · ") + event.location;
}

QString CalendarPresentation::accessDetail(CalendarAccessState authorization)
{
    return authorization == CalendarAccessState::notRequested ? QStringLiteral("Allow access to show your events.")
                                                              : calendarAccessText(authorization);
}

bool CalendarPresentation::canRequestAccess(CalendarAccessState authorization)
{
    // Names the states that rule a request out, so any other state, denial included, leaves the
    // request possible.
    return authorization != CalendarAccessState::restricted && authorization != CalendarAccessState::unavailable;
}

bool CalendarPresentation::offersSettings(CalendarAccessState authorization)
{
    return authorization != CalendarAccessState::notRequested;
}

QString CalendarPresentation::condensedTitle(const Inputs &inputs)
{
    if (!inputs.calendarEnabled)
        return QStringLiteral("Calendar is off");
    if (inputs.detailsHidden)
        return QStringLiteral("Details hidden");
    if (inputs.authorization == CalendarAccessState::needsReview)
        return QStringLiteral("Review calendar sources");
    if (inputs.authorization != CalendarAccessState::authorized)
        return QStringLiteral("Connect calendar");
    // Loading and empty are told apart only here; condensedDetail shows the selected date for
    // both.
    if (inputs.dayEvents.isEmpty())
        return inputs.refreshing ? QStringLiteral("Loading events…") : QStringLiteral("No events");
    return inputs.dayEvents.first().title;
}

QString CalendarPresentation::condensedDetail(const Inputs &inputs)
{
    if (!inputs.calendarEnabled)
        return QStringLiteral("Enable in Settings");
    if (inputs.detailsHidden)
        return QStringLiteral("Unlock to view");
    if (inputs.authorization == CalendarAccessState::needsReview)
        return QStringLiteral("Queries paused · choose sources");
    if (inputs.authorization != CalendarAccessState::authorized)
        return QStringLiteral("Choose to allow access");
    if (!inputs.dayEvents.isEmpty())
        return timeDescription(inputs, inputs.dayEvents.first());
    return formatted(inputs, inputs.selected, u"MMMEd");
}

QString CalendarPresentation::furtherEvents(const Inputs &inputs)
{
    if (inputs.dayEvents.size() < 2)
        return QString();
    // The first event is already in the condensed title, so three events give "+2".
    return u'+' + QString::number(inputs.dayEvents.size() - 1);
}

const QColor &CalendarPresentation::systemGray()
{
    // The system grey in its dark-appearance shade.
    static const QColor gray = QColor::fromRgb(142, 142, 147);
    return gray;
}

QColor CalendarPresentation::calendarColor(QStringView text)
{
    // Strips every leading and trailing #, so the text may come with or without it; a text of
    // nothing else ends up as grey.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u'#')
        ++first;
    while (last > first && text.at(last - 1) == u'#')
        --last;
    QStringView digits = text.mid(first, last - first);
    if (digits.isEmpty())
        return systemGray();
    // A sign may lead, but an unsigned value cannot be negative (beyond a negative zero).
    bool negative = false;
    if (digits.front() == u'+' || digits.front() == u'-') {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return systemGray();
    quint64 value = 0;
    for (QChar c : digits) {
        // The check for ASCII matters because isDigit also accepts the digits of other scripts,
        // for which subtracting '0' would give a meaningless value.
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - u'0'
            : (c >= u'a' && c <= u'f')                     ? c.unicode() - u'a' + 10
            : (c >= u'A' && c <= u'F')                     ? c.unicode() - u'A' + 10
                                                           : -1;
        if (digit < 0)
            return systemGray();
        value = value * 16 + quint64(digit);
        // Checked after each digit, so value stays below 2^36 before the test and a text of any
        // length cannot overflow the 64 bits.
        if (value > std::numeric_limits<quint32>::max())
            return systemGray();
    }
    if (negative && value != 0)
        return systemGray();
    // The lowest 24 bits are the colour: "#FF453A" gives 255, 69 and 58. Anything above them is
    // ignored, so an eight-digit text loses its first two digits, and a short "FFF" is read as
    // 000FFF, not widened.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}
