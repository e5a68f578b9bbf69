#pragma once

#include "Models/CalendarModels.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

// The user's calendar for day arithmetic: the time zone and the first day of the week, as
// current() reads them from the system at the moment it is called.
struct CalendarSystem
{
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;

    // The machine's zone and the default locale's first weekday.
    static CalendarSystem current();

    QString timeZoneIdentifier() const;
    // The instant in this calendar's zone.
    QDateTime local(const QDateTime &instant) const;
    // The first instant of the day that holds the instant.
    QDateTime startOfDay(const QDateTime &instant) const;
    // The day that holds the instant, from its first instant to the next day's.
    DateInterval dayInterval(const QDateTime &instant) const;
    // The same wall time `days` calendar days later (or earlier); none when no such time exists.
    std::optional<QDateTime> addingDays(const QDateTime &instant, qint64 days) const;

    // Six whole weeks that start on the first weekday and hold the whole month of the date.
    DateInterval monthGridRange(const QDateTime &date) const;
};
