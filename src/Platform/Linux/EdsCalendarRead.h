#pragma once

#include "Platform/CalendarStore.h"
#include "Platform/Linux/Recurrence/EdsRecurrence.h"

#include <QtCore/QSet>

#include <chrono>
#include <cstdint>
#include <functional>

typedef struct _ECalClient ECalClient;
typedef struct _GCancellable GCancellable;
typedef struct _ICalComponent ICalComponent;

// One calendar's events that overlap a window, read from its store on the calendar reader's
// thread, with their occurrences worked out here: each event within its own bounds, so one that
// repeats without end costs a bounded moment and leaves the calendar's other events as they are,
// and the store's call within a deadline that cancels it.
namespace EdsCalendarRead {

// Says what was left out and why: occurrences of the event given, or with none, events of the
// calendar as a whole (the store failed or timed out, the calendar ran out of time, or it held
// more events than a read keeps).
using Shortfall = std::function<void(ICalComponent *event, CalendarShortfallReason reason)>;

struct Limits
{
    // Occurrences kept per calendar and read: enough for any real six weeks, and a bound for a
    // calendar that repeats an event every minute. Those nearest to now are kept.
    qsizetype maximumOccurrences = 20'000;
    // Occurrences of one event on one day: every half hour, half of what a day's list keeps, so
    // one event that repeats without pause never crowds out the rest of the day.
    int maximumPerDay = 48;
    // How long working out one repeating event's occurrences, and all of a calendar's, may take: enough
    // for a rule every minute over years, and a bound for one that repeats every second.
    std::chrono::milliseconds eventBudget{1'000};
    std::chrono::milliseconds calendarBudget{4'000};
    // The clock the budgets are read on; a test gives its own.
    EdsRecurrence::Clock clock = [] { return std::chrono::steady_clock::now(); };
    // Extra and excluded dates read of one event.
    int maximumDates = 100'000;
    // Whether the read was given up: it ends between events, and within an event's dates, instead of
    // working out what no one takes any more.
    std::function<bool()> abandoned = [] { return false; };
};

// The store's calls give up once `cancellable` is cancelled. `now` (seconds since the epoch) is
// what the kept occurrences are nearest to.
void events(ECalClient *client, GCancellable *cancellable, const CalendarStoreCalendar &calendar,
            const QSet<QString> &userAddresses, const QDateTime &start, const QDateTime &end, qint64 now,
            QList<CalendarStoreEvent> &events, const Shortfall &shortfall, const Limits &limits = {});

// How long one call to the store may take before it is given up: a stalled factory costs a read
// this long at most, and never the main thread.
inline constexpr int CallDeadlineMs = 15'000;

// The wait a connect is given for the calendar's backend to come online: none. The wait hears of it
// through the calling thread's context, which no one runs during the call, so it always lasted its
// whole length. A calendar still coming online is read from what its backend holds, and its view
// tells of what changes once it is.
inline constexpr std::uint32_t ConnectWithoutWaiting = std::uint32_t(-1);

} // namespace EdsCalendarRead
