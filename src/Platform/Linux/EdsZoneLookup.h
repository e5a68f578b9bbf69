#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>

#include <chrono>

typedef struct _ECalClient ECalClient;
typedef struct _GCancellable GCancellable;
typedef struct _ICalTimezone ICalTimezone;

// Resolves the zones one calendar's events name, during one read of it. A zone the system does
// not know is asked of the store, which is a call each time: each name is asked once, a bounded
// number of names are asked at all, and none after the read's deadline. A zone from the store is
// outside input too: one whose changes of offset repeat more often than yearly, or that lists
// more changes than any real zone, would have libical work out every change since its start on
// each use, and is not used. Whatever was not resolved for these bounds makes the read partial.
class EdsZoneLookup final
{
public:
    EdsZoneLookup(ECalClient *client, GCancellable *cancellable, std::chrono::steady_clock::time_point deadline);

    // The zone `tzid` names; null for none, or for one refused.
    ICalTimezone *zone(const char *tzid);
    // No zone was left unresolved for a bound.
    bool complete() const { return m_complete; }

    // Whether libical can use `zone` at a bounded cost.
    static bool bounded(ICalTimezone *zone);

    // Zones asked of the store in one read of a calendar.
    static constexpr int MaximumStoreLookups = 64;

private:
    ECalClient *m_client;
    GCancellable *m_cancellable;
    std::chrono::steady_clock::time_point m_deadline;
    QHash<QByteArray, ICalTimezone *> m_known;
    int m_asked = 0;
    bool m_complete = true;
};
