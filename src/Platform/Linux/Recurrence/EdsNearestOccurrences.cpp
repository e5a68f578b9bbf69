/*
 * Keeps a bounded selection of occurrences while they are offered one by one, then hands them on
 * in order of start. offer() ranks each against now and, once the bound is reached, replaces the
 * farthest kept if the new one is nearer. take() re-sorts what is left and empties the heap.
 */
#include "Platform/Linux/Recurrence/EdsNearestOccurrences.h"

#include <algorithm>
#include <tuple>

EdsNearestOccurrences::EdsNearestOccurrences(qsizetype maximum, qint64 now)
    : m_maximum(std::max<qsizetype>(0, maximum)),
      m_now(now)
{
}

bool EdsNearestOccurrences::nearer(const Kept &a, const Kept &b)
{
    return std::tie(a.ended, a.distance, a.sequence) < std::tie(b.ended, b.distance, b.sequence);
}

void EdsNearestOccurrences::offer(ICalComponent *event, const ICalTime *start, const ICalTime *end, qint64 startSeconds,
                                  qint64 endSeconds, std::optional<qint64> replacedStart)
{
    Kept kept;
    // One of zero length starting exactly now has not ended. With now at 1000, 700 to 900 is ended
    // at distance 100 and ranks behind an upcoming start at 1300, distance 300.
    kept.ended = endSeconds <= m_now && startSeconds < m_now;
    kept.distance = kept.ended ? m_now - endSeconds : std::max<qint64>(0, startSeconds - m_now);
    kept.sequence = m_sequence++;
    kept.startSeconds = startSeconds;
    if (qsizetype(m_heap.size()) >= m_maximum) {
        m_dropped = true;
        // The heap's top is the farthest kept.
        if (m_heap.empty() || !nearer(kept, m_heap.front()))
            return;
        std::pop_heap(m_heap.begin(), m_heap.end(), nearer);
        m_heap.pop_back();
    }
    kept.event = event;
    kept.replacedStart = replacedStart;
    // The times are cloned only after the bound check, so a rejected occurrence costs no copy. The
    // event is kept as a bare pointer and must live until take().
    kept.start.reset(i_cal_time_clone(start));
    kept.end.reset(i_cal_time_clone(end));
    m_heap.push_back(std::move(kept));
    std::push_heap(m_heap.begin(), m_heap.end(), nearer);
}

void EdsNearestOccurrences::take(const Each &each)
{
    std::sort(m_heap.begin(), m_heap.end(), [](const Kept &a, const Kept &b) {
        return std::tie(a.startSeconds, a.sequence) < std::tie(b.startSeconds, b.sequence);
    });
    for (const Kept &kept : m_heap)
        each(kept.event, kept.start.get(), kept.end.get(), kept.replacedStart);
    m_heap.clear();
}
