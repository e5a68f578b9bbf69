#pragma once

#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <chrono>
#include <functional>
#include <vector>

typedef struct _ECalClient ECalClient;
typedef struct _GCancellable GCancellable;
typedef struct _ICalTimezone ICalTimezone;

// Resolves the zones one calendar's events name, during one read of it. A zone the system does
// not know is asked of the store, which is a call each time: each name is asked once, a bounded
// number of names are asked at all, and none after the read's deadline. A zone from the store is
// outside input too: one whose changes of offset repeat more often than yearly, or that lists
// more changes than any real zone, would have libical work out every change since its start on
// each use, and is not used: the system's zone of the same name stands in for it, or else a zone
// fixed at the offset it last changed to, so its events keep their own offset from UTC. Whatever
// was not resolved for these bounds makes the read partial.
class EdsZoneLookup final
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    EdsZoneLookup(
        ECalClient *client, GCancellable *cancellable, std::chrono::steady_clock::time_point deadline,
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    // The zone `tzid` names; null for none.
    ICalTimezone *zone(const char *tzid);
    // Whether the zone `tzid` names was refused and another stands in for it.
    bool replaced(const char *tzid);
    // No zone was left unresolved for a bound.
    bool complete() const { return m_complete; }

    // A zone at the offset `zone` last changed to, read within bounds; null when none is stated.
    static ICalTimezone *fixedStandIn(ICalTimezone *zone);

    // Whether libical can use `zone` at a bounded cost.
    static bool bounded(ICalTimezone *zone);

    // Zones asked of the store in one read of a calendar.
    static constexpr int MaximumStoreLookups = 64;

private:
    ECalClient *m_client;
    GCancellable *m_cancellable;
    std::chrono::steady_clock::time_point m_deadline;
    Clock m_clock;
    QHash<QByteArray, ICalTimezone *> m_known;
    QSet<QByteArray> m_replaced;
    // The fixed zones made here.
    std::vector<EdsObject<ICalTimezone>> m_made;
    int m_asked = 0;
    bool m_complete = true;
};
