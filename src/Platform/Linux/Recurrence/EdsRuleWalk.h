#pragma once

#include "Platform/Linux/Recurrence/EdsOccurrenceSet.h"

#include <functional>

// What walking one rule over a window gives back, for both walks: the day by day one of rules
// within a day and libical's of the others.
namespace EdsRuleWalk {

enum class Walked {
    complete,
    // A day held more than its bound.
    crowded,
    // The deadline passed.
    timedOut,
    // libical could not take the rule, or it stopped moving forward.
    notUnderstood,
};

// Each wall time the rule gives, in order; says where it lay and whether it was taken.
using Sink = std::function<EdsOccurrenceSet::Placed(qint64 wall, bool *taken)>;
// Whether the walk's time is up; asked now and then.
using Expired = std::function<bool()>;

} // namespace EdsRuleWalk
