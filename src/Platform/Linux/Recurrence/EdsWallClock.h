#pragma once

#include <QtCore/QtGlobal>

typedef struct _ICalTime ICalTime;
typedef struct _ICalTimezone ICalTimezone;

// The wall times of one zone and the moments they name. Wall times are seconds counted from the
// start of the Julian period, so that days are whole multiples of 86,400 whatever the year;
// moments are seconds since the epoch. A wall time the spring change skips is read with the offset
// before the change, so it lands as far after the gap as it lay in it (02:30 in a one-hour gap is
// 03:30); one the autumn change gives twice is its first moment, as the iCalendar standard reads
// both (libical reads them otherwise).
class EdsWallClock final
{
public:
    // `zone` null: UTC.
    explicit EdsWallClock(ICalTimezone *zone);

    // `skipped`, when given, says whether the spring change skipped `wall`.
    qint64 moment(qint64 wall, bool *skipped = nullptr) const;
    qint64 wall(qint64 moment) const;

    // The wall time a time states, its zone aside.
    static qint64 wallOf(const ICalTime *time);
    // The date and clock of a wall time, a date only when `date`; without zone.
    static ICalTime *timeOf(qint64 wall, bool date);
    // The Julian day a wall time lies in.
    static qint64 dayOf(qint64 wall);

    static constexpr qint64 SecondsPerDay = 86'400;

private:
    // The offset in seconds libical gives at `moment`.
    qint64 offsetAt(qint64 moment) const;

    ICalTimezone *m_zone;
    // The last day looked at, and the offsets at its start and end: a day without a change is
    // worked out by subtraction.
    mutable qint64 m_cachedDay = -1;
    mutable qint64 m_cachedOffset = 0;
    mutable bool m_cachedSteady = false;
};
