/*
 * Walks a recurrence rule of seconds, minutes, hours or certain days over a window of wall times.
 * The constructor reduces the rule to a step length, an interval, the offsets wanted inside each
 * step and sets of permitted months, days and times. The walk then goes day by day, skips days
 * that do not match, and expands each step of a matching day into sorted times for the sink; a
 * rule with nothing but an interval and an end takes a shorter path by arithmetic. Steps are
 * counted on the wall clock from the one holding the event's start, and the start itself is never
 * handed to the sink. A single wall time can also be tested without a walk, provided the rule has
 * neither a count nor positions.
 */
#include "Platform/Linux/Recurrence/EdsWithinDayRule.h"

#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QDate>

#include <algorithm>
#include <limits>
#include <set>

namespace {

using Walked = EdsRuleWalk::Walked;

constexpr qint64 SecondsPerDay = EdsWallClock::SecondsPerDay;

// Indexes into m_limited, where a set flag means that the part narrows the rule and its set must
// be consulted.
enum Limit { Month, MonthDay, YearDay, Weekday, Hour, Minute, Second };

// Division that rounds toward minus infinity, and the one that rounds up, for wall times before
// a rule's start.
qint64 floorDivision(qint64 value, qint64 divisor)
{
    // C++ truncates toward zero: -1 / 60 is 0, which is lowered to -1 here.
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Rounding down the negated value rounds up the value itself: 61 by 60 goes through -2 to 2.
qint64 ceilingDivision(qint64 value, qint64 divisor) { return -floorDivision(-value, divisor); }

// The values of one part of a rule, up to libical's end mark.
std::vector<int> partValues(GArray *array)
{
    // A missing array and an empty one both come out empty, which callers read as the part not
    // being given. The reference handed in is released here, so the array must not be used
    // afterwards.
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

// The moments given so far that a spring gap moved: a later wall time that lands on one of them is
// the same occurrence.
class GapMoments final
{
public:
    // Keeps a reference, so the clock must outlive this object.
    explicit GapMoments(const EdsWallClock &clock) : m_clock(clock) { }

    // The moment of `wall`, or none when it was given already.
    std::optional<qint64> fresh(qint64 wall)
    {
        // Wall times are expected in rising order. If 02:30 falls in a one-hour gap it gets the
        // moment of 03:30 and is remembered; when 03:30 itself comes, its moment is found in the
        // set and nothing is returned.
        bool skipped = false;
        const qint64 moment = m_clock.moment(wall, &skipped);
        // A moment later than all before it cannot be in the set, which spares most lookups.
        if (moment <= m_latest && m_moved.count(moment) > 0)
            return std::nullopt;
        m_latest = std::max(m_latest, moment);
        if (skipped)
            m_moved.insert(moment);
        // A gap is shorter than a day.
        while (!m_moved.empty() && *m_moved.cbegin() < m_latest - SecondsPerDay)
            m_moved.erase(m_moved.cbegin());
        return moment;
    }

private:
    const EdsWallClock &m_clock;
    std::set<qint64> m_moved;
    qint64 m_latest = std::numeric_limits<qint64>::min();
};

} // namespace

// Daily rules are taken on only for the parts named below; weekly, monthly and yearly ones are
// refused.
bool EdsWithinDayRule::handles(ICalRecurrence *rule)
{
    const ICalRecurrenceFrequency frequency = i_cal_recurrence_get_freq(rule);
    if (frequency == I_CAL_DAILY_RECURRENCE) {
        // libical's walk of days drops a month day counted from the end and positions within a day.
        const std::vector<int> monthDays = partValues(i_cal_recurrence_get_by_month_day_array(rule));
        return std::any_of(monthDays.cbegin(), monthDays.cend(), [](int day) { return day < 0; })
            || !partValues(i_cal_recurrence_get_by_set_pos_array(rule)).empty();
    }
    return frequency == I_CAL_SECONDLY_RECURRENCE || frequency == I_CAL_MINUTELY_RECURRENCE
        || frequency == I_CAL_HOURLY_RECURRENCE;
}

// A count of 0 stands for no count, and negative ones are raised to it. The interval is at least
// 1, because it is a divisor and the stride of the walk, which would otherwise stand still.
EdsWithinDayRule::EdsWithinDayRule(ICalRecurrence *rule, const ICalTime *start, const EdsWallClock &clock,
                                   StartCounts startCounts)
    : m_clock(clock),
      m_start(EdsWallClock::wallOf(start)),
      m_count(std::max(0, i_cal_recurrence_get_count(rule))),
      m_interval(std::max<qint64>(1, i_cal_recurrence_get_interval(rule)))
{
    if (EdsObject<ICalTime> until{i_cal_recurrence_get_until(rule)};
        until && !i_cal_time_is_null_time(until.get()) && i_cal_time_is_valid_time(until.get())) {
        // The end is kept as a wall time of the event's zone and is inclusive, whichever form the
        // rule states it in.
        if (i_cal_time_is_date(until.get())) {
            // The whole of that day.
            m_until = EdsWallClock::wallOf(until.get()) + SecondsPerDay - 1;
        } else if (i_cal_time_is_utc(until.get())) {
            // Read as UTC to get the moment, then as the event's wall time: 22:00 UTC in a zone
            // two hours ahead becomes 00:00 of the next day.
            m_until = m_clock.wall(EdsWallClock(nullptr).moment(EdsWallClock::wallOf(until.get())));
        } else {
            m_until = EdsWallClock::wallOf(until.get());
        }
    }

    // Values out of range are dropped, but the flag is set first: a part holding only such values
    // matches nothing, instead of counting as absent and matching everything. Values counted from
    // the end go above `fromEndBase`, so with a base of 32 month day -1 is bit 33.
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
        // libical numbers the week from Sunday as 1, QDate from Monday as 1: Sunday becomes (1 +
        // 5) % 7 + 1 = 7 and Monday 1. The 0 pushed otherwise is out of range for take(), so the
        // part still limits the rule.
        if (weekday >= 1 && weekday <= 7)
            weekdays.push_back((weekday + 5) % 7 + 1);
        else
            weekdays.push_back(0);
    }
    take(Weekday, weekdays, m_weekdays, 1, 7, 0);
    for (const int position : partValues(i_cal_recurrence_get_by_set_pos_array(rule))) {
        if (position != 0)
            m_positions.push_back(position);
    }

    // A rule of hours takes its minutes and seconds from its parts, or else from its start; one of
    // minutes its seconds. Those parts widen each step instead of narrowing it.
    const std::vector<int> minutes = partValues(i_cal_recurrence_get_by_minute_array(rule));
    const std::vector<int> seconds = partValues(i_cal_recurrence_get_by_second_array(rule));
    const qint64 startSecond = m_start % 60;
    const qint64 startMinute = (m_start / 60) % 60;
    const qint64 startHour = (m_start / 3600) % 24;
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
    // Below, a part's own list is tested for being empty, not the offsets drawn from it. The
    // start's value fills in only when the part is absent; a part with no usable value leaves no
    // offsets, and so no occurrences.
    switch (i_cal_recurrence_get_freq(rule)) {
    case I_CAL_DAILY_RECURRENCE: {
        // Hours, minutes and seconds all widen a day's step.
        m_unit = SecondsPerDay;
        std::vector<qint64> hourOffsets;
        for (const int hour : partValues(i_cal_recurrence_get_by_hour_array(rule))) {
            if (hour >= 0 && hour <= 23)
                hourOffsets.push_back(hour);
        }
        m_expanded = !hourOffsets.empty() || !minutes.empty() || !seconds.empty();
        // The hours were stored as a limit above, but for a daily rule they are carried by the
        // offsets, so the limit is withdrawn.
        if (m_limited[Hour]) {
            m_limited[Hour] = false;
            m_hours.reset();
        } else {
            hourOffsets = {startHour};
        }
        if (minutes.empty())
            minuteOffsets = {startMinute};
        if (seconds.empty())
            secondOffsets = {startSecond};
        // Every combination becomes one offset: hours 9 and 17 with minutes 0 and 30 give 32,400,
        // 34,200, 61,200 and 63,000.
        for (const qint64 hour : hourOffsets) {
            for (const qint64 minute : minuteOffsets) {
                for (const qint64 second : secondOffsets)
                    m_offsets.push_back(hour * 3600 + minute * 60 + second);
            }
        }
        break;
    }
    case I_CAL_HOURLY_RECURRENCE:
        m_unit = 3600;
        if (minutes.empty())
            minuteOffsets = {startMinute};
        if (seconds.empty())
            secondOffsets = {startSecond};
        for (const qint64 minute : minuteOffsets) {
            for (const qint64 second : secondOffsets)
                m_offsets.push_back(minute * 60 + second);
        }
        m_expanded = !minutes.empty() || !seconds.empty();
        break;
    case I_CAL_MINUTELY_RECURRENCE:
        m_unit = 60;
        // Minutes narrow a rule of minutes, while seconds widen it: with a start at 10:00:15 and
        // no seconds given, each step has the one offset 15.
        take(Minute, minutes, m_minutes, 0, 59, 0);
        m_offsets = seconds.empty() ? std::vector<qint64>{startSecond} : secondOffsets;
        m_expanded = !seconds.empty();
        break;
    default:
        m_unit = 1;
        take(Minute, minutes, m_minutes, 0, 59, 0);
        take(Second, seconds, m_seconds, 0, 60, 0);
        // A step is a single second, so nothing can widen it and the other parts are all limits.
        m_offsets = {0};
        break;
    }
    // The binary searches and the walk's early returns need rising order, and positions must count
    // each time once. Seconds 59 and 60, for instance, have become the same offset.
    std::sort(m_offsets.begin(), m_offsets.end());
    m_offsets.erase(std::unique(m_offsets.begin(), m_offsets.end()), m_offsets.end());
    // A step never holds more times than there are offsets, so with two offsets position 3 can
    // pick nothing. When no position fits, the walk passes over each day without expanding it.
    const auto fits = [size = qint64(m_offsets.size())](int position) { return std::abs(position) <= size; };
    m_noPosition = !m_positions.empty() && std::none_of(m_positions.cbegin(), m_positions.cend(), fits);
    // Has to come last: givesItsStart() reads the offsets, limits and positions set up above.
    m_startCounted = startCounts == StartCounts::always || givesItsStart();
}

// Whether gives() may be asked: it looks at one wall time alone, while a count or a position
// depends on the other occurrences.
bool EdsWithinDayRule::testable() const { return m_count == 0 && m_positions.empty(); }

bool EdsWithinDayRule::givesItsStart() const
{
    if (m_noPosition || !dayMatches(floorDivision(m_start, SecondsPerDay)))
        return false;
    std::vector<qint64> times;
    // Expands only the step that holds the start, positions included, and looks for the start
    // among its times.
    const qint64 bucketStart = floorDivision(m_start, m_unit) * m_unit;
    stepTimes(bucketStart, floorDivision(m_start, SecondsPerDay) * SecondsPerDay, times);
    return std::binary_search(times.cbegin(), times.cend(), m_start);
}

bool EdsWithinDayRule::gives(qint64 wall) const
{
    if (wall < m_start || (m_until && wall > *m_until))
        return false;
    const qint64 day = floorDivision(wall, SecondsPerDay);
    const qint64 bucket = floorDivision(wall, m_unit);
    // With an interval of 3 and a start at 09:20, an hourly rule accepts the hours 12 and 15 but
    // not 13. The difference is not negative, since earlier wall times were turned away above.
    if ((bucket - floorDivision(m_start, m_unit)) % m_interval != 0)
        return false;
    const qint64 offset = wall - bucket * m_unit;
    return std::binary_search(m_offsets.cbegin(), m_offsets.cend(), offset) && dayMatches(day)
        && timeMatches(wall - day * SecondsPerDay);
}

// Replaces `times` with the rising times of one step. The step must begin within the day of
// `dayStart`, as the time of day is used to index the sets.
void EdsWithinDayRule::stepTimes(qint64 bucketStart, qint64 dayStart, std::vector<qint64> &times) const
{
    times.clear();
    for (const qint64 offset : m_offsets) {
        const qint64 wall = bucketStart + offset;
        if (wall < dayStart + SecondsPerDay && timeMatches(wall - dayStart))
            times.push_back(wall);
    }
    if (m_positions.empty())
        return;
    std::vector<qint64> picked;
    const qint64 size = qint64(times.size());
    for (const int position : m_positions) {
        // Positions count what the limits left over: of four times, 1 is index 0 and -1 is index
        // 3, while 5 and -5 fall outside and are dropped.
        const qint64 index = position > 0 ? position - 1 : size + position;
        if (index >= 0 && index < size)
            picked.push_back(times[std::size_t(index)]);
    }
    // Positions may come in any order, and two can name the same time, as 1 and -1 do when only
    // one is left.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    times.swap(picked);
}

bool EdsWithinDayRule::plain() const
{
    // An interval and an end date are still allowed. Then each occurrence is the start plus a
    // whole number of strides, which walkPlain() relies on.
    return !m_expanded && m_count == 0 && m_positions.empty()
        && std::none_of(m_limited.cbegin(), m_limited.cend(), [](bool l) { return l; });
}

bool EdsWithinDayRule::dayMatches(qint64 julianDay) const
{
    const QDate date = QDate::fromJulianDay(julianDay);
    if (!date.isValid())
        return false;
    if (m_limited[Month] && !m_months.test(std::size_t(date.month())))
        return false;
    // A day matches counted from either end: 30 April is also bit 32 + 30 - 30 + 1 = 33, where
    // take() put -1.
    if (m_limited[MonthDay] && !m_monthDays.test(std::size_t(date.day()))
        && !m_monthDays.test(std::size_t(32 + date.daysInMonth() - date.day() + 1)))
        return false;
    // The same with a base of 370: the last day of a year of any length is bit 371, that of -1.
    if (m_limited[YearDay] && !m_yearDays.test(std::size_t(date.dayOfYear()))
        && !m_yearDays.test(std::size_t(370 + date.daysInYear() - date.dayOfYear() + 1)))
        return false;
    return !m_limited[Weekday] || m_weekdays.test(std::size_t(date.dayOfWeek()));
}

bool EdsWithinDayRule::timeMatches(qint64 secondOfDay) const
{
    return (!m_limited[Hour] || m_hours.test(std::size_t(secondOfDay / 3600)))
        && (!m_limited[Minute] || m_minutes.test(std::size_t((secondOfDay / 60) % 60)))
        && (!m_limited[Second] || m_seconds.test(std::size_t(secondOfDay % 60)));
}

// The first step on the rule's interval that begins at or after `wall`, but never one before the
// start's. For an hourly rule with interval 5 and first step 9, wanting step 12 gives 9 + 1 * 5 =
// 14.
qint64 EdsWithinDayRule::bucketAtOrAfter(qint64 wall) const
{
    const qint64 first = floorDivision(m_start, m_unit);
    const qint64 wanted = ceilingDivision(wall, m_unit);
    if (wanted <= first)
        return first;
    return first + ceilingDivision(wanted - first, m_interval) * m_interval;
}

Walked EdsWithinDayRule::walkPlain(qint64 from, qint64 to, int maximumPerDay, const EdsRuleWalk::Expired &expired,
                                   const EdsRuleWalk::Sink &sink) const
{
    // Every step from the start, without a count: the walk starts at the window.
    const qint64 step = m_unit * m_interval;
    // At least 1, which leaves the start out. Every 15 minutes the stride is 900, so a window
    // opening 3,600 seconds after the start begins at index 4.
    qint64 index = std::max<qint64>(1, ceilingDivision(from - m_start, step));
    qint64 day = std::numeric_limits<qint64>::min();
    int today = 0;
    bool cut = false;
    for (int looked = 0;; ++looked) {
        const qint64 wall = m_start + index * step;
        if (wall >= to || (m_until && wall > *m_until))
            break;
        // The clock is read once in 256 rounds, as a round may be no more than a few additions.
        if (looked % 256 == 0 && expired())
            return Walked::timedOut;
        if (floorDivision(wall, SecondsPerDay) != day) {
            day = floorDivision(wall, SecondsPerDay);
            today = 0;
        }
        if (today >= maximumPerDay) {
            // The rest of this day is left out.
            cut = true;
            // Jumps to the first stride at or after the next midnight instead of trying the rest
            // of the day; index + 1 makes sure the walk moves on.
            index = std::max(index + 1, ceilingDivision((day + 1) * SecondsPerDay - m_start, step));
            continue;
        }
        bool taken = false;
        sink(wall, &taken);
        // Only what the sink took uses up the day's bound.
        if (taken)
            ++today;
        ++index;
    }
    return cut ? Walked::crowded : Walked::complete;
}

Walked EdsWithinDayRule::walk(qint64 from, qint64 to, int maximumPerDay, const EdsRuleWalk::Expired &expired,
                              const EdsRuleWalk::Sink &sink) const
{
    if (plain())
        return walkPlain(from, to, maximumPerDay, expired, sink);
    // A counted rule is counted from its start; the start itself is its first occurrence where
    // it counts.
    const bool counted = m_count > 0;
    // Occurrences so far, the start included where it counts. With a count of 3 and a counted
    // start, two more are given before `index` reaches 3.
    qint64 index = m_startCounted ? 1 : 0;
    // `to` is exclusive, so a window ending at midnight does not touch the day that begins there.
    qint64 lastDay = floorDivision(to - 1, SecondsPerDay);
    if (m_until)
        lastDay = std::min(lastDay, floorDivision(*m_until, SecondsPerDay));
    GapMoments moments(m_clock);
    // Noted first, so that a start moved by a gap is not counted again when a later wall time
    // lands on its moment.
    if (counted && m_startCounted)
        moments.fresh(m_start);
    const Walked complete = Walked::complete;
    bool cut = false;
    std::vector<qint64> times;
    // Without a count the days before the window can be passed over; with one, they must be walked
    // to know how much of it is used up.
    for (qint64 day = floorDivision(counted ? m_start : std::max(from, m_start), SecondsPerDay); day <= lastDay;
         ++day) {
        // Asked on every day, before the day is tested, so a rule that matches no day still ends
        // in time.
        if (expired())
            return Walked::timedOut;
        if (m_noPosition || !dayMatches(day))
            continue;
        const qint64 dayStart = day * SecondsPerDay;
        const qint64 dayEnd = dayStart + SecondsPerDay;
        int today = 0;
        bool dayFull = false;
        for (qint64 bucket = bucketAtOrAfter(dayStart); bucket * m_unit < dayEnd && !dayFull; bucket += m_interval) {
            const qint64 bucketStart = bucket * m_unit;
            if (m_limited[Hour] && m_unit < 3600 && !m_hours.test(std::size_t((bucketStart - dayStart) / 3600))) {
                // Straight to the next hour the rule can reach.
                bucket = bucketAtOrAfter(dayStart + ((bucketStart - dayStart) / 3600 + 1) * 3600) - m_interval;
                continue;
            }
            stepTimes(bucketStart, dayStart, times);
            for (const qint64 wall : times) {
                // Leaves out the start and those times of its step that lie before it.
                if (wall <= m_start)
                    continue;
                if (m_until && wall > *m_until)
                    return cut ? Walked::crowded : complete;
                if (counted && index >= m_count)
                    return cut ? Walked::crowded : complete;
                // A wall time a gap moved onto a moment already given is that occurrence.
                if (counted && !moments.fresh(wall))
                    continue;
                // Counted before the window is looked at, so that occurrences ahead of it use up
                // the count too.
                ++index;
                if (wall < from)
                    continue;
                if (wall >= to)
                    return cut ? Walked::crowded : complete;
                if (today >= maximumPerDay) {
                    cut = true;
                    // With nothing left to count, the rest of the day is not looked at.
                    dayFull = !counted;
                    if (dayFull)
                        break;
                    continue;
                }
                bool taken = false;
                sink(wall, &taken);
                if (taken)
                    ++today;
            }
        }
    }
    return cut ? Walked::crowded : complete;
}
