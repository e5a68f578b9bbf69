/*
 * Works out the occurrences of an hourly, minutely or secondly rule as plain integer seconds of
 * wall time. The constructor reads the rule once into a start, an end, a count, bit sets for the
 * parts that narrow it and offsets for the parts that widen it. A walk then takes one of two ways:
 * a rule with no such parts is stepped by arithmetic, and another is tested day by day, then
 * bucket by bucket, then offset by offset. Walks change no member, so one object can serve several
 * windows.
 */
#include "Platform/Linux/EdsWithinDayRule.h"

#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QDate>

#include <algorithm>
#include <limits>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr qint64 SecondsPerDay = 86'400;

// These values index m_limited, so their order and number must fit that array.
enum Limit { Month, MonthDay, YearDay, Weekday, Hour, Minute, Second };

// Division that rounds toward minus infinity, and the one that rounds up, for wall times before
// a rule's start.
qint64 floorDivision(qint64 value, qint64 divisor)
{
    // Integer division in C++ drops the fraction toward zero, so a negative value with a remainder
    // needs one less: -61 / 60 gives -1, and the result here is -2.
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

qint64 ceilingDivision(qint64 value, qint64 divisor) { return -floorDivision(-value, divisor); }

// The values of one part of a rule, up to libical's end mark.
std::vector<int> partValues(GArray *array)
{
    // Takes over the caller's reference and releases it after copying. A null array gives an empty
    // list, which the constructor reads as a part the rule does not have.
    std::vector<int> values;
    if (!array)
        return values;
    for (guint i = 0; i < array->len; ++i) {
        const gshort value = g_array_index(array, gshort, i);
        if (value == I_CAL_RECURRENCE_ARRAY_MAX)
            break;
        values.push_back(value);
    }
    g_array_unref(array);
    return values;
}

} // namespace

bool EdsWithinDayRule::handles(ICalRecurrence *rule)
{
    const ICalRecurrenceFrequency frequency = i_cal_recurrence_get_freq(rule);
    return frequency == I_CAL_SECONDLY_RECURRENCE || frequency == I_CAL_MINUTELY_RECURRENCE
        || frequency == I_CAL_HOURLY_RECURRENCE;
}

// The zone plays no part here: the fields are taken as they are written. A time without a clock
// part stands at midnight, and an impossible date gives 0. 1 January 2000 is Julian day 2,451,545,
// so 01:00 on it gives 211,813,491,600.
qint64 EdsWithinDayRule::wallSeconds(const ICalTime *time)
{
    const QDate date(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
    if (!date.isValid())
        return 0;
    if (i_cal_time_is_date(time))
        return date.toJulianDay() * SecondsPerDay;
    return date.toJulianDay() * SecondsPerDay + i_cal_time_get_hour(time) * 3600 + i_cal_time_get_minute(time) * 60
        + i_cal_time_get_second(time);
}

// A count of 0 stands for no count. The interval is at least 1 because the walks divide by it and
// advance by it.
EdsWithinDayRule::EdsWithinDayRule(ICalRecurrence *rule, const ICalTime *start, ICalTimezone *zone)
    : m_start(wallSeconds(start)),
      m_count(std::max(0, i_cal_recurrence_get_count(rule))),
      m_interval(std::max<qint64>(1, i_cal_recurrence_get_interval(rule)))
{
    if (EdsObject<ICalTime> until{i_cal_recurrence_get_until(rule)};
        until && !i_cal_time_is_null_time(until.get()) && i_cal_time_is_valid_time(until.get())) {
        // The walks keep a time equal to m_until, so an end given as a date is moved to 23:59:59
        // of that day.
        if (i_cal_time_is_date(until.get())) {
            // The whole of that day.
            m_until = wallSeconds(until.get()) + SecondsPerDay - 1;
        } else {
            // Occurrences are wall times, so an end in UTC has to be brought to the same zone
            // before the two can be compared.
            if (i_cal_time_is_utc(until.get()) && zone)
                i_cal_time_convert_to_zone_inplace(until.get(), zone);
            m_until = wallSeconds(until.get());
        }
    }

    // A part is marked as limiting even if none of its values is in range; its set then stays
    // empty and matches nothing. Negative values go to a second range above the first: month day
    // -1 sets bit 32 + 1 = 33, and year day -1 sets bit 371.
    const auto take = [this](Limit limit, std::vector<int> values, auto &set, int low, int high, int fromEndBase) {
        if (values.empty())
            return;
        m_limited[limit] = true;
        for (const int value : values) {
            if (value >= low && value <= high)
                set.set(std::size_t(value));
            else if (fromEndBase > 0 && value < 0 && -value <= high)
                set.set(std::size_t(fromEndBase - value));
        }
    };
    take(Month, partValues(i_cal_recurrence_get_by_month_array(rule)), m_months, 1, 12, 0);
    take(MonthDay, partValues(i_cal_recurrence_get_by_month_day_array(rule)), m_monthDays, 1, 31, 32);
    take(YearDay, partValues(i_cal_recurrence_get_by_year_day_array(rule)), m_yearDays, 1, 366, 370);
    take(Hour, partValues(i_cal_recurrence_get_by_hour_array(rule)), m_hours, 0, 23, 0);
    std::vector<int> weekdays;
    for (const int day : partValues(i_cal_recurrence_get_by_day_array(rule))) {
        // A position within the month or year means nothing to a rule of hours or less.
        const int weekday = int(i_cal_recurrence_day_day_of_week(gshort(day)));
        // libical counts from Sunday as 1, Qt from Monday as 1: Sunday gives (1 + 5) % 7 + 1 = 7
        // and Monday (2 + 5) % 7 + 1 = 1. An unknown day becomes 0, which sets no bit but keeps
        // the list from being empty, so the part still limits.
        if (weekday >= 1 && weekday <= 7)
            weekdays.push_back((weekday + 5) % 7 + 1);
        else
            weekdays.push_back(0);
    }
    take(Weekday, weekdays, m_weekdays, 1, 7, 0);
    const std::vector<int> positions = partValues(i_cal_recurrence_get_by_set_pos_array(rule));
    m_noPosition = !positions.empty() && std::none_of(positions.cbegin(), positions.cend(), [](int position) {
        return position == 1 || position == -1;
    });

    // A rule of hours takes its minutes and seconds from its parts, or else from its start; one of
    // minutes its seconds. Those parts widen each step instead of narrowing it.
    const std::vector<int> minutes = partValues(i_cal_recurrence_get_by_minute_array(rule));
    const std::vector<int> seconds = partValues(i_cal_recurrence_get_by_second_array(rule));
    const qint64 startSecond = m_start % 60;
    // Days are whole multiples of 86,400, so the remainders give the clock time directly: a start
    // at 09:30:15 yields minute 30 and second 15.
    const qint64 startMinute = (m_start / 60) % 60;
    std::vector<qint64> minuteOffsets;
    std::vector<qint64> secondOffsets;
    for (const int minute : minutes) {
        if (minute >= 0 && minute <= 59)
            minuteOffsets.push_back(minute);
    }
    for (const int second : seconds) {
        // A leap second is the last second of its minute, as libical reads it.
        if (second >= 0 && second <= 60)
            secondOffsets.push_back(std::min(second, 59));
    }
    switch (i_cal_recurrence_get_freq(rule)) {
    case I_CAL_HOURLY_RECURRENCE:
        m_unit = 3600;
        if (minutes.empty())
            minuteOffsets = {startMinute};
        if (seconds.empty())
            secondOffsets = {startSecond};
        // Each minute is paired with each second: minutes 0 and 30 with a start at second 15 give
        // offsets 15 and 1815.
        for (const qint64 minute : minuteOffsets) {
            for (const qint64 second : secondOffsets)
                m_offsets.push_back(minute * 60 + second);
        }
        // Set from the stated parts, not from the offsets kept. A part with no usable value thus
        // leaves no offsets and still bars the plain walk, so nothing is found.
        m_expanded = !minutes.empty() || !seconds.empty();
        break;
    case I_CAL_MINUTELY_RECURRENCE:
        m_unit = 60;
        take(Minute, minutes, m_minutes, 0, 59, 0);
        m_offsets = seconds.empty() ? std::vector<qint64>{startSecond} : secondOffsets;
        m_expanded = !seconds.empty();
        break;
    default:
        m_unit = 1;
        take(Minute, minutes, m_minutes, 0, 59, 0);
        take(Second, seconds, m_seconds, 0, 60, 0);
        m_offsets = {0};
        break;
    }
    // The walk stops at the first time past the window, the end or the count, which is right only
    // if offsets ascend. A duplicate, such as seconds 59 and 60 both read as 59, would be handed
    // over and counted twice.
    std::sort(m_offsets.begin(), m_offsets.end());
    m_offsets.erase(std::unique(m_offsets.begin(), m_offsets.end()), m_offsets.end());
}

bool EdsWithinDayRule::plain() const
{
    return !m_expanded && !m_noPosition && std::none_of(m_limited.cbegin(), m_limited.cend(), [](bool l) { return l; });
}

// Different parts must all agree, while within one part a single matching value is enough.
bool EdsWithinDayRule::dayMatches(qint64 julianDay) const
{
    const QDate date = QDate::fromJulianDay(julianDay);
    if (m_noPosition || !date.isValid())
        return false;
    if (m_limited[Month] && !m_months.test(std::size_t(date.month())))
        return false;
    // The second test counts from the month's end: the 30th of a 30-day month gives 32 + 30 - 30 +
    // 1 = 33, the bit that -1 set.
    if (m_limited[MonthDay] && !m_monthDays.test(std::size_t(date.day()))
        && !m_monthDays.test(std::size_t(32 + date.daysInMonth() - date.day() + 1)))
        return false;
    if (m_limited[YearDay] && !m_yearDays.test(std::size_t(date.dayOfYear()))
        && !m_yearDays.test(std::size_t(370 + date.daysInYear() - date.dayOfYear() + 1)))
        return false;
    return !m_limited[Weekday] || m_weekdays.test(std::size_t(date.dayOfWeek()));
}

// Needs a value from 0 to 86,399: a larger one would give hour 24, for which the bit set's test
// throws.
bool EdsWithinDayRule::timeMatches(qint64 secondOfDay) const
{
    return (!m_limited[Hour] || m_hours.test(std::size_t(secondOfDay / 3600)))
        && (!m_limited[Minute] || m_minutes.test(std::size_t((secondOfDay / 60) % 60)))
        && (!m_limited[Second] || m_seconds.test(std::size_t(secondOfDay % 60)));
}

// Buckets are numbered from the start of the Julian period and stay in step with the start's own.
// With a first bucket of 9, an interval of 5 and 20 wanted, ceiling(11 / 5) = 3 moves lead to 24.
// A bucket that began before `wall` is passed over, so callers ask at day or hour boundaries.
qint64 EdsWithinDayRule::bucketAtOrAfter(qint64 wall) const
{
    const qint64 first = floorDivision(m_start, m_unit);
    const qint64 wanted = ceilingDivision(wall, m_unit);
    if (wanted <= first)
        return first;
    return first + ceilingDivision(wanted - first, m_interval) * m_interval;
}

EdsWithinDayRule::Walk EdsWithinDayRule::walkPlain(qint64 from, qint64 to, int maximumPerDay,
                                                   SteadyClock::time_point deadline, const Each &each) const
{
    // Every step from the start: the occurrence's number follows from its time, so a count needs
    // no walk from the start.
    const qint64 step = m_unit * m_interval;
    // Index 0 is the start itself, which is not handed over. With a two-hour step and a window
    // opening five hours after the start, ceiling(18,000 / 7,200) = 3 is the first index.
    qint64 index = std::max<qint64>(1, ceilingDivision(from - m_start, step));
    qint64 day = std::numeric_limits<qint64>::min();
    int today = 0;
    bool cut = false;
    for (int looked = 0;; ++looked) {
        // The start uses up one of the count, so a count of 3 allows indexes 1 and 2.
        if (m_count > 0 && index >= m_count)
            break;
        const qint64 wall = m_start + index * step;
        if (wall >= to || (m_until && wall > *m_until))
            break;
        // Reading the clock on one turn in 256 keeps its cost low; turn 0 is included, so a
        // deadline already past is noticed at once.
        if (looked % 256 == 0 && SteadyClock::now() >= deadline)
            return Walk::timedOut;
        if (floorDivision(wall, SecondsPerDay) != day) {
            day = floorDivision(wall, SecondsPerDay);
            today = 0;
        }
        if (today >= maximumPerDay) {
            // The rest of this day is left out.
            cut = true;
            // Jumps to the first step at or after the next midnight. For an hourly rule from 09:00
            // that is index 15 on the first day. The index + 1 makes sure the loop moves on.
            index = std::max(index + 1, ceilingDivision((day + 1) * SecondsPerDay - m_start, step));
            continue;
        }
        if (each(wall))
            ++today;
        ++index;
    }
    return cut ? Walk::cutShort : Walk::complete;
}

EdsWithinDayRule::Walk EdsWithinDayRule::walk(qint64 from, qint64 to, int maximumPerDay,
                                              SteadyClock::time_point deadline, const Each &each) const
{
    if (plain())
        return walkPlain(from, to, maximumPerDay, deadline, each);
    // A counted rule is counted from its start; the start itself is its first occurrence.
    const bool counted = m_count > 0;
    qint64 index = 1;
    // `to` is exclusive, so a window ending at midnight does not draw in the day that begins
    // there.
    qint64 lastDay = floorDivision(to - 1, SecondsPerDay);
    if (m_until)
        lastDay = std::min(lastDay, floorDivision(*m_until, SecondsPerDay));
    bool cut = false;
    // Occurrences before the window use up the count too, so a counted rule cannot begin at
    // `from`.
    for (qint64 day = floorDivision(counted ? m_start : std::max(from, m_start), SecondsPerDay); day <= lastDay;
         ++day) {
        if (SteadyClock::now() >= deadline)
            return Walk::timedOut;
        if (!dayMatches(day))
            continue;
        const qint64 dayStart = day * SecondsPerDay;
        const qint64 dayEnd = dayStart + SecondsPerDay;
        int today = 0;
        bool dayFull = false;
        for (qint64 bucket = bucketAtOrAfter(dayStart); bucket * m_unit < dayEnd && !dayFull; bucket += m_interval) {
            const qint64 bucketStart = bucket * m_unit;
            // Saves looking at each second or minute of an hour the rule leaves out. The interval
            // is taken off because the loop adds it again on `continue`.
            if (m_limited[Hour] && m_unit < 3600 && !m_hours.test(std::size_t((bucketStart - dayStart) / 3600))) {
                // Straight to the next hour the rule can reach.
                bucket = bucketAtOrAfter(dayStart + ((bucketStart - dayStart) / 3600 + 1) * 3600) - m_interval;
                continue;
            }
            for (const qint64 offset : m_offsets) {
                const qint64 wall = bucketStart + offset;
                // The start's own bucket can hold offsets before the start, and the start is
                // already counted by index 1.
                if (wall <= m_start || !timeMatches(wall - dayStart))
                    continue;
                if (m_until && wall > *m_until)
                    return cut ? Walk::cutShort : Walk::complete;
                if (counted && index >= m_count)
                    return cut ? Walk::cutShort : Walk::complete;
                // Counted before the window is checked, so that earlier occurrences take their
                // numbers.
                ++index;
                if (wall < from)
                    continue;
                if (wall >= to)
                    return cut ? Walk::cutShort : Walk::complete;
                if (today >= maximumPerDay) {
                    // A counted rule goes on through the full day without calling `each`, since
                    // the times left out still use up the count.
                    cut = true;
                    // With nothing left to count, the rest of the day is not looked at.
                    dayFull = !counted;
                    if (dayFull)
                        break;
                    continue;
                }
                if (each(wall))
                    ++today;
            }
        }
    }
    return cut ? Walk::cutShort : Walk::complete;
}
