#pragma once

#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// The occurrences of a calendar's read kept when there are more than a read holds: those nearest
// to now, the ongoing and upcoming ones before any that has ended. Kept as a bounded heap, so a
// calendar of any size costs a logarithm per occurrence and no more memory than the bound.
class EdsNearestOccurrences final
{
public:
    // `maximum` occurrences at most, ranked against `now` (seconds since the epoch).
    EdsNearestOccurrences(qsizetype maximum, qint64 now);

    // One occurrence of `event` from `start` to `end` (as the expansion gives them), which start
    // and end at the given seconds; `replacedStart` the start its series gave the occurrence it
    // stands in for, if any.
    void offer(ICalComponent *event, const ICalTime *start, const ICalTime *end, qint64 startSeconds, qint64 endSeconds,
               std::optional<qint64> replacedStart = std::nullopt);
    // Whether an occurrence was left out for the bound.
    bool dropped() const { return m_dropped; }

    using Each = std::function<void(ICalComponent *event, const ICalTime *start, const ICalTime *end,
                                    std::optional<qint64> replacedStart)>;
    // The kept occurrences, by their start.
    void take(const Each &each);

private:
    struct Kept
    {
        // Ongoing or upcoming first, then by distance from now; then by arrival.
        bool ended = false;
        qint64 distance = 0;
        qint64 sequence = 0;
        qint64 startSeconds = 0;
        ICalComponent *event = nullptr;
        std::optional<qint64> replacedStart;
        EdsObject<ICalTime> start;
        EdsObject<ICalTime> end;
    };
    static bool nearer(const Kept &a, const Kept &b);

    qsizetype m_maximum;
    qint64 m_now;
    qint64 m_sequence = 0;
    bool m_dropped = false;
    std::vector<Kept> m_heap;
};
