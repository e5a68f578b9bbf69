#pragma once

#include "Platform/Linux/Recurrence/EdsRuleWalk.h"

typedef struct _ICalRecurrence ICalRecurrence;
typedef struct _ICalTime ICalTime;

// A rule that steps by days at the least, walked with libical's iterator from the event's start,
// or, where that gives the same days, from near the window: a rule without a count that steps by
// days or weeks starts a day before the window, one that steps by months or years a whole number
// of 400-year cycles (over which the calendar repeats to the weekday) after its start. libical
// walks wall times without their zone: given the zone, it moves a listed time in a spring gap onto
// the next one and carries the move into the following days. A wall time given again (a value
// the rule lists twice) is passed over; it never ends the walk. Positions libical would drop
// (within a week, or among the several times of a day) make the rule one not understood, rather
// than one that gives more than it says.
namespace EdsLibicalRule {

// `start` is the event's start as it states it; `clock` the one of its wall times, which places a
// rule's end given in UTC; `near` the wall time from which on an occurrence may touch the window,
// and `end` one after which none can.
EdsRuleWalk::Walked walk(ICalRecurrence *rule, const ICalTime *start, const EdsWallClock &clock, qint64 near,
                         qint64 end, const EdsRuleWalk::Expired &expired, const EdsRuleWalk::Sink &sink);

} // namespace EdsLibicalRule
