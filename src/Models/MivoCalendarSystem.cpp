/*
 * Does day and month arithmetic in one time zone. Methods move an instant into that zone through
 * local(), work on the calendar date there and turn it back into an instant. An invalid zone
 * stands for the system's local time throughout.
 */
#include "Models/MivoCalendarSystem.h"

#include <QtCore/QLocale>

namespace {

// Six whole weeks: a lead-in of up to 6 days plus a month of 31 makes 37, more than five weeks
// hold.
constexpr qint64 GridDays = 42;
constexpr qint64 GridSecondsFallback = GridDays * 86'400;

} // namespace

MivoCalendarSystem MivoCalendarSystem::current()
{
    // One look-up of the system's zone: the member's default would ask the files once more.
    return MivoCalendarSystem{QTimeZone::systemTimeZone(), QLocale().firstDayOfWeek()};
}

QString MivoCalendarSystem::timeZoneIdentifier() const { return QString::fromUtf8(timeZone.id()); }

QDateTime MivoCalendarSystem::local(const QDateTime &instant) const
{
    return timeZone.isValid() ? instant.toTimeZone(timeZone) : instant.toLocalTime();
}

QDateTime MivoCalendarSystem::startOfDay(const QDateTime &instant) const
{
    const QDate day = local(instant).date();
    return timeZone.isValid() ? day.startOfDay(timeZone) : day.startOfDay();
}

MivoDateInterval MivoCalendarSystem::dayInterval(const QDateTime &instant) const
{
    const QDate day = local(instant).date();
    if (!timeZone.isValid())
        return {day.startOfDay(), day.addDays(1).startOfDay()};
    // The end is the next date's start, not 24 hours later, so days with a clock change keep their
    // true length.
    return {day.startOfDay(timeZone), day.addDays(1).startOfDay(timeZone)};
}

std::optional<QDateTime> MivoCalendarSystem::addingDays(const QDateTime &instant, qint64 days) const
{
    const QDateTime moved = local(instant).addDays(days);
    if (!moved.isValid())
        return std::nullopt;
    return moved;
}

MivoDateInterval MivoCalendarSystem::monthGridRange(const QDateTime &date) const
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
    // Days from the grid's first cell to the 1st; adding 7 keeps the remainder from going
    // negative. With weeks from Sunday (7) and the 1st on a Monday (1), (1 - 7 + 7) % 7 = 1.
    const qint64 leadIn = (weekday - int(firstDayOfWeek) + 7) % 7;
    const QDateTime gridStart = addingDays(monthStart, -leadIn).value_or(monthStart);
    const QDateTime gridEnd = addingDays(gridStart, GridDays).value_or(gridStart.addSecs(GridSecondsFallback));
    return {gridStart, gridEnd};
}
