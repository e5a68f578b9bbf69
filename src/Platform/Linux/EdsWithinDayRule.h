#pragma once

#include <QtCore/QtGlobal>

#include <array>
#include <bitset>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

typedef struct _ICalRecurrence ICalRecurrence;
typedef struct _ICalTime ICalTime;
typedef struct _ICalTimezone ICalTimezone;

// A rule that repeats within a day (every so many hours, minutes or seconds), worked out here day
// by day. libical steps such a rule one hour, minute or second at a time inside one call that
// cannot be stopped, so a rule that matches rarely or never (the 30th of February, every second)
// holds that call for minutes. Here a day the rule's day parts leave out costs one test, a day it
// keeps at most one look at each of its seconds, and the clock is asked between days.
//
// Times are wall times of the event's zone in seconds counted from the start of the Julian period,
// so that days are whole multiples of 86,400 whatever the year.
class EdsWithinDayRule final
{
public:
    enum class Walk { complete, cutShort, timedOut };
    // Whether an occurrence handed over lay in the window (and so counts toward its day's bound).
    using Each = std::function<bool(qint64 wall)>;

    // `start` is the event's start as it states it; `zone` the zone of its wall time (the
    // calendar's for a floating one), which places a rule's end given in UTC.
    EdsWithinDayRule(ICalRecurrence *rule, const ICalTime *start, ICalTimezone *zone);

    // A rule of hours, minutes or seconds.
    static bool handles(ICalRecurrence *rule);
    static qint64 wallSeconds(const ICalTime *time);

    // Hands each occurrence after the start whose wall time lies in [from, to) to `each`, in order;
    // beyond `maximumPerDay` of those `each` takes on one day, the rest of that day is left out.
    Walk walk(qint64 from, qint64 to, int maximumPerDay, std::chrono::steady_clock::time_point deadline,
              const Each &each) const;

private:
    bool dayMatches(qint64 julianDay) const;
    bool timeMatches(qint64 secondOfDay) const;
    // The first bucket (hour, minute or second the rule steps by) of the rule at or after `wall`.
    qint64 bucketAtOrAfter(qint64 wall) const;
    // Whether the rule gives only its plain steps: no part narrows or widens them.
    bool plain() const;
    Walk walkPlain(qint64 from, qint64 to, int maximumPerDay, std::chrono::steady_clock::time_point deadline,
                   const Each &each) const;

    qint64 m_start = 0;
    std::optional<qint64> m_until;
    qint64 m_count = 0;
    // The length of one step, in seconds, and how many steps the rule moves at a time.
    qint64 m_unit = 1;
    qint64 m_interval = 1;
    // Offsets within a step that each step gives, ascending.
    std::vector<qint64> m_offsets;
    // The parts that keep or leave out a time; an empty set keeps every value.
    std::bitset<13> m_months;
    std::bitset<64> m_monthDays; // 1..31 from the start, 32 + (1..31) from the end
    std::bitset<740> m_yearDays; // 1..366 from the start, 370 + (1..366) from the end
    std::bitset<8> m_weekdays;   // Qt's numbering, Monday 1
    std::bitset<24> m_hours;
    std::bitset<60> m_minutes;
    std::bitset<61> m_seconds;
    std::array<bool, 7> m_limited{}; // month, month day, year day, weekday, hour, minute, second
    // A position other than the first or last leaves nothing: each step is a set of one.
    bool m_noPosition = false;
    bool m_expanded = false;
};
