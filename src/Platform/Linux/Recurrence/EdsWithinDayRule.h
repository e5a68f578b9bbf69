#pragma once

#include "Platform/Linux/Recurrence/EdsRuleWalk.h"

#include <QtCore/QtGlobal>

#include <array>
#include <bitset>
#include <optional>
#include <vector>

typedef struct _ICalRecurrence ICalRecurrence;
typedef struct _ICalTime ICalTime;

// A rule that repeats within a day (every so many hours, minutes or seconds), worked out here day
// by day. libical steps such a rule one hour, minute or second at a time inside one call that
// cannot be stopped, so a rule that matches rarely or never (the 30th of February, every second)
// holds that call for minutes. Here a day the rule's day parts leave out costs one test, a day it
// keeps at most one look at each of its seconds, and the clock is asked between days. A daily rule
// that libical's walk of days gets wrong (a month day counted from the end, positions within a
// day) is walked here too, each day one step.
//
// Times are wall times of the event's zone (see EdsWallClock). Wall times the spring change skips
// land after the gap, and one that lands on a moment already given is not counted again: a count
// counts real occurrences.
class EdsWithinDayRule final
{
public:
    // Whether a count counts the event's start: always for a rule of the event's occurrences, whose
    // first the start is; for an exclusion rule only where its parts give the start.
    enum class StartCounts { always, whereGiven };

    // `start` is the event's start as it states it; `clock` the one of its wall times (the
    // calendar's zone for a floating one), which also places a rule's end given in UTC.
    EdsWithinDayRule(ICalRecurrence *rule, const ICalTime *start, const EdsWallClock &clock,
                     StartCounts startCounts = StartCounts::always);

    // A rule of hours, minutes or seconds, or a daily one libical cannot walk.
    static bool handles(ICalRecurrence *rule);

    // Hands each occurrence after the start whose wall time lies in [from, to) to `sink`, in order;
    // beyond `maximumPerDay` of those it takes on one day, the rest of that day is left out.
    EdsRuleWalk::Walked walk(qint64 from, qint64 to, int maximumPerDay, const EdsRuleWalk::Expired &expired,
                             const EdsRuleWalk::Sink &sink) const;

    // Whether the rule can say of one wall time whether it gives it, without a walk: it neither
    // counts nor picks by position.
    bool testable() const;
    // Whether the rule gives `wall`, which its start is only where the rule's parts give it; only
    // for a testable rule.
    bool gives(qint64 wall) const;
    // Whether the rule's parts give its start: the start of an event is shown whatever its rules
    // say, but an exclusion rule takes it away only where it gives it.
    bool givesItsStart() const;

private:
    bool dayMatches(qint64 julianDay) const;
    bool timeMatches(qint64 secondOfDay) const;
    // The first bucket (hour, minute or second the rule steps by) of the rule at or after `wall`.
    qint64 bucketAtOrAfter(qint64 wall) const;
    // Whether the rule gives only its plain steps: no part narrows or widens them.
    bool plain() const;
    EdsRuleWalk::Walked walkPlain(qint64 from, qint64 to, int maximumPerDay, const EdsRuleWalk::Expired &expired,
                                  const EdsRuleWalk::Sink &sink) const;
    // The times of the step starting at `bucketStart` of the day at `dayStart`, after positions.
    void stepTimes(qint64 bucketStart, qint64 dayStart, std::vector<qint64> &times) const;

    const EdsWallClock &m_clock;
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
    // Positions within each step's set of times (1 first, -1 last); empty keeps them all.
    std::vector<int> m_positions;
    // No position fits in a step's set: the rule gives nothing.
    bool m_noPosition = false;
    bool m_expanded = false;
    bool m_startCounted = true;
};
