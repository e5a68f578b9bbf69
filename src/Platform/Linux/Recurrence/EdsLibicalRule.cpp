#include "Platform/Linux/Recurrence/EdsLibicalRule.h"

#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/Recurrence/EdsWallClock.h"

#include <QtCore/QDate>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 SecondsPerDay = EdsWallClock::SecondsPerDay;
// The deadline is looked at every so many steps, so that asking the clock costs little.
constexpr int StepsBetweenDeadlineChecks = 64;
// Steps in a row that give no later time: a rule stuck in place.
constexpr int MaximumStepsInPlace = 4'096;
constexpr int CycleYears = 400;

// The number of values of one part of a rule.
int partSize(GArray *array)
{
    if (!array)
        return 0;
    int size = 0;
    while (guint(size) < array->len && g_array_index(array, gshort, guint(size)) != I_CAL_RECURRENCE_ARRAY_MAX)
        ++size;
    g_array_unref(array);
    return size;
}

bool hasPart(GArray *array) { return partSize(array) > 0; }

// libical picks positions among the days of a month or year alone: within a week, or among the
// several times of a day, it drops them and would give more than the rule says.
bool positionsDropped(ICalRecurrence *rule)
{
    if (!hasPart(i_cal_recurrence_get_by_set_pos_array(rule)))
        return false;
    if (i_cal_recurrence_get_freq(rule) == I_CAL_WEEKLY_RECURRENCE)
        return true;
    const auto times = [](int size) { return std::max(1, size); };
    return times(partSize(i_cal_recurrence_get_by_hour_array(rule)))
        * times(partSize(i_cal_recurrence_get_by_minute_array(rule)))
        * times(partSize(i_cal_recurrence_get_by_second_array(rule)))
        > 1;
}

// The event's start moved on by whole cycles of `years`, to the last such start before `near`;
// the start itself when no cycle fits.
EdsObject<ICalTime> cycledStart(const ICalTime *start, qint64 near, int years)
{
    EdsObject<ICalTime> moved{i_cal_time_clone(start)};
    const int nearYear = QDate::fromJulianDay(near / SecondsPerDay).year();
    const int cycles = (nearYear - 1 - i_cal_time_get_year(start)) / years;
    if (cycles > 0)
        i_cal_time_set_date(moved.get(), i_cal_time_get_year(start) + cycles * years, i_cal_time_get_month(start),
                            i_cal_time_get_day(start));
    return moved;
}

} // namespace

EdsRuleWalk::Walked EdsLibicalRule::walk(ICalRecurrence *rule, const ICalTime *start, const EdsWallClock &clock,
                                         qint64 near, qint64 end, const EdsRuleWalk::Expired &expired,
                                         const EdsRuleWalk::Sink &sink)
{
    using Walked = EdsRuleWalk::Walked;
    if (positionsDropped(rule))
        return Walked::notUnderstood;
    const bool counted = i_cal_recurrence_get_count(rule) > 0;
    const bool date = i_cal_time_is_date(start);
    const ICalRecurrenceFrequency frequency = i_cal_recurrence_get_freq(rule);
    EdsObject<ICalTime> floating{i_cal_time_clone(start)};
    i_cal_time_set_timezone(floating.get(), nullptr);
    // The rule's end as a wall time too.
    if (EdsObject<ICalTime> until{i_cal_recurrence_get_until(rule)};
        until && !i_cal_time_is_null_time(until.get()) && i_cal_time_is_utc(until.get()) && !date) {
        const qint64 moment = EdsWallClock(nullptr).moment(EdsWallClock::wallOf(until.get()));
        EdsObject<ICalTime> wall{EdsWallClock::timeOf(clock.wall(moment), false)};
        i_cal_recurrence_set_until(rule, wall.get());
    }
    EdsObject<ICalTime> from{i_cal_time_clone(floating.get())};
    bool startNear = false;
    if (!counted) {
        // Two days' margin for any offset.
        EdsObject<ICalTime> last{EdsWallClock::timeOf(end + 2 * SecondsPerDay, date)};
        EdsObject<ICalTime> until{i_cal_recurrence_get_until(rule)};
        if (!until || i_cal_time_is_null_time(until.get()) || i_cal_time_compare(until.get(), last.get()) > 0)
            i_cal_recurrence_set_until(rule, last.get());
        if (frequency == I_CAL_MONTHLY_RECURRENCE || frequency == I_CAL_YEARLY_RECURRENCE) {
            // Weekdays, week numbers and leap days come back alike after 400 years.
            const int interval = std::max(1, int(i_cal_recurrence_get_interval(rule)));
            if (interval <= 1'000)
                from = cycledStart(floating.get(), near, CycleYears * interval);
        } else {
            startNear = near > EdsWallClock::wallOf(start) && !hasPart(i_cal_recurrence_get_by_week_no_array(rule));
        }
    }
    EdsObject<ICalRecurIterator> iterator{i_cal_recur_iterator_new(rule, from.get())};
    if (!iterator)
        return Walked::notUnderstood;
    if (startNear) {
        EdsObject<ICalTime> nearTime{EdsWallClock::timeOf(near - SecondsPerDay, date)};
        // Where libical cannot start there, it walks from the event's start after all.
        if (!i_cal_recur_iterator_set_start(iterator.get(), nearTime.get()))
            iterator.reset(i_cal_recur_iterator_new(rule, from.get()));
        if (!iterator)
            return Walked::notUnderstood;
    }
    const qint64 startWall = EdsWallClock::wallOf(start);
    qint64 previous = std::numeric_limits<qint64>::min();
    int inPlace = 0;
    for (int step = 1;; ++step) {
        if (step % StepsBetweenDeadlineChecks == 0 && expired())
            return Walked::timedOut;
        EdsObject<ICalTime> next{i_cal_recur_iterator_next(iterator.get())};
        if (!next || i_cal_time_is_null_time(next.get()))
            break;
        const qint64 wall = EdsWallClock::wallOf(next.get());
        // Given again: passed over, never the end.
        if (wall <= previous) {
            if (++inPlace > MaximumStepsInPlace)
                return Walked::notUnderstood;
            continue;
        }
        inPlace = 0;
        previous = wall;
        // Before the event's start only a cycled start gives; those are for the walk, not shown.
        if (wall < startWall)
            continue;
        bool taken = false;
        if (sink(wall, &taken) == EdsOccurrenceSet::Placed::after)
            break;
    }
    return Walked::complete;
}
