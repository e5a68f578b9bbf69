/*
 * Does day arithmetic in the calendar's own zone, or in the system's local time when that zone is
 * invalid. The day and month methods first pass the instant through local(), since the same
 * instant can fall on different dates in different zones.
 */
#include "Models/CalendarSystem.h"

#include <QtCore/QLocale>

namespace {

constexpr qint64 GridDays = 42;
constexpr qint64 GridSecondsFallback = GridDays * 86'400;

} // namespace

CalendarSystem CalendarSystem::current()
{
    // One look-up of the system's zone: the member's default would ask the files once more.
    return CalendarSystem{QTimeZone::systemTimeZone(), QLocale().firstDayOfWeek()};
}

QString CalendarSystem::timeZoneIdentifier() const { return QString::fromUtf8(timeZone.id()); }

QDateTime CalendarSystem::local(const QDateTime &instant) const
{
    return timeZone.isValid() ? instant.toTimeZone(timeZone) : instant.toLocalTime();
}

QDateTime CalendarSystem::startOfDay(const QDateTime &instant) const
{
    const QDate day = local(instant).date();
    return timeZone.isValid() ? day.startOfDay(timeZone) : day.startOfDay();
}

DateInterval CalendarSystem::dayInterval(const QDateTime &instant) const
{
    const QDate day = local(instant).date();
    if (!timeZone.isValid())
        return {day.startOfDay(), day.addDays(1).startOfDay()};
    // The end is the next date's start, not 86,400 seconds later, so a day with a clock change may
    // last 23 or 25 hours.
    return {day.startOfDay(timeZone), day.addDays(1).startOfDay(timeZone)};
}

std::optional<QDateTime> CalendarSystem::addingDays(const QDateTime &instant, qint64 days) const
{
    const QDateTime moved = local(instant).addDays(days);
    if (!moved.isValid())
        return std::nullopt;
    return moved;
}

DateInterval CalendarSystem::monthGridRange(const QDateTime &date) const
{
    const QDate day = local(date).date();
    QDateTime monthStart;
    if (day.isValid()) {
        const QDate first(day.year(), day.month(), 1);
        monthStart = timeZone.isValid() ? first.startOfDay(timeZone) : first.startOfDay();
    }
    if (!monthStart.isValid())
        monthStart = startOfDay(date);
    const int weekday = local(monthStart).date().dayOfWeek();
    // Days from the grid's first weekday back from the 1st; adding 7 keeps the remainder from
    // going negative. For a Wednesday (3), a Monday start gives (3 - 1 + 7) % 7 = 2 and a Sunday
    // start (3 - 7 + 7) % 7 = 3.
    const qint64 leadIn = (weekday - int(firstDayOfWeek) + 7) % 7;
    const QDateTime gridStart = addingDays(monthStart, -leadIn).value_or(monthStart);
    // At most 6 lead-in days and 31 month days make 37, so 42 days hold the month.
    const QDateTime gridEnd = addingDays(gridStart, GridDays).value_or(gridStart.addSecs(GridSecondsFallback));
    return {gridStart, gridEnd};
}
