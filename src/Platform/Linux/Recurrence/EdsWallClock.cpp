/*
 * Converts between a zone's wall times and moments, with libical asked for the offset at single
 * moments. Since the offset is looked up by moment and not by wall time, moment() tries the
 * offsets found on either side of a wall time and keeps one that converts back to it. The outcome
 * for the last day is cached, so further wall times of a day with no change near need only a
 * subtraction.
 */
#include "Platform/Linux/Recurrence/EdsWallClock.h"

#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QDate>

#include <algorithm>

namespace {

// The wall time of the epoch's start.
constexpr qint64 EpochWall = qint64(2'440'588) * EdsWallClock::SecondsPerDay;

} // namespace

// UTC is kept as null, which turns its conversions into plain arithmetic without libical.
EdsWallClock::EdsWallClock(ICalTimezone *zone) : m_zone(zone == i_cal_timezone_get_utc_timezone() ? nullptr : zone) { }

qint64 EdsWallClock::wallOf(const ICalTime *time)
{
    const QDate date(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
    if (!date.isValid())
        return 0;
    if (i_cal_time_is_date(time))
        return date.toJulianDay() * SecondsPerDay;
    return date.toJulianDay() * SecondsPerDay + i_cal_time_get_hour(time) * 3600 + i_cal_time_get_minute(time) * 60
        + i_cal_time_get_second(time);
}

qint64 EdsWallClock::dayOf(qint64 wall)
{
    const qint64 day = wall / SecondsPerDay;
    // Division truncates toward zero: wall time -1 gives 0 here and is lowered to day -1.
    return (wall % SecondsPerDay < 0) ? day - 1 : day;
}

// The caller owns the time returned.
ICalTime *EdsWallClock::timeOf(qint64 wall, bool date)
{
    const qint64 day = dayOf(wall);
    const QDate at = QDate::fromJulianDay(day);
    const qint64 second = wall - day * SecondsPerDay;
    ICalTime *time = i_cal_time_new_null_time();
    i_cal_time_set_date(time, at.year(), at.month(), at.day());
    if (date)
        i_cal_time_set_is_date(time, TRUE);
    else
        i_cal_time_set_time(time, int(second / 3600), int((second / 60) % 60), int(second % 60));
    return time;
}

qint64 EdsWallClock::offsetAt(qint64 moment) const
{
    if (!m_zone)
        return 0;
    const EdsObject<ICalTime> time{i_cal_time_new_from_timet_with_zone(time_t(moment), FALSE, m_zone)};
    // In a zone one hour ahead, moment 0 reads as 01:00 on the epoch's day, which leaves 3,600.
    return wallOf(time.get()) - EpochWall - moment;
}

qint64 EdsWallClock::wall(qint64 moment) const { return moment + EpochWall + offsetAt(moment); }

qint64 EdsWallClock::moment(qint64 wall, bool *skipped) const
{
    if (skipped)
        *skipped = false;
    if (!m_zone)
        return wall - EpochWall;
    const qint64 day = dayOf(wall);
    if (day != m_cachedDay) {
        // Offsets of real zones stay within a day of UTC.
        const qint64 dayStart = day * SecondsPerDay - EpochWall;
        // Sampled a day before this day begins and a day after it ends, so a change close to
        // either midnight also counts as near.
        const qint64 before = offsetAt(dayStart - SecondsPerDay);
        const qint64 after = offsetAt(dayStart + 2 * SecondsPerDay);
        m_cachedDay = day;
        m_cachedOffset = before;
        m_cachedSteady = before == after;
    }
    if (m_cachedSteady)
        return wall - EpochWall - m_cachedOffset;
    // A change near: the wall time read with the offset before it and the one after. Given twice,
    // it is the first; skipped, it is read with the offset before the gap.
    const EdsObject<ICalTime> time{timeOf(wall, false)};
    const qint64 read = qint64(i_cal_time_as_timet_with_zone(time.get(), m_zone));
    const qint64 before = wall - EpochWall - offsetAt(read - SecondsPerDay);
    const qint64 after = wall - EpochWall - offsetAt(read + SecondsPerDay);
    // When clocks go from one hour ahead to two at 02:00, 02:30 becomes 01:30 UTC by the offset
    // before and 00:30 UTC by the one after. These read back as 03:30 and 01:30, so neither holds
    // and the time was skipped.
    const bool beforeHolds = this->wall(before) == wall;
    const bool afterHolds = this->wall(after) == wall;
    if (beforeHolds || afterHolds) {
        if (beforeHolds && afterHolds)
            return std::min(before, after);
        return beforeHolds ? before : after;
    }
    // Neither sampled offset fits, but libical's reading may, as when the offset changes twice
    // between the samples.
    if (this->wall(read) == wall)
        return read;
    if (skipped)
        *skipped = true;
    return before;
}
