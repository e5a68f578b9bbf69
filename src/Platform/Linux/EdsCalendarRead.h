#pragma once

#include "Platform/CalendarStore.h"

#include <QtCore/QSet>

#include <functional>

typedef struct _ECalClient ECalClient;
typedef struct _GCancellable GCancellable;
typedef struct _ICalComponent ICalComponent;

// One calendar's events that overlap a window, read from its store on the calendar reader's
// thread, with their occurrences worked out here: each event within its own bounds, so one that
// repeats without end costs a bounded moment and leaves the calendar's other events as they are,
// and the store's call within a deadline that cancels it.
namespace EdsCalendarRead {

// Says what was left out: occurrences of the event given, or with none, events of the calendar as a
// whole (the store failed or timed out, or a zone could not be resolved within the bounds).
using Shortfall = std::function<void(ICalComponent *event)>;

// The store's calls give up once `cancellable` is cancelled.
void events(ECalClient *client, GCancellable *cancellable, const CalendarStoreCalendar &calendar,
            const QSet<QString> &userAddresses, const QDateTime &start, const QDateTime &end,
            QList<CalendarStoreEvent> &events, const Shortfall &shortfall);

// How long one call to the store may take before it is given up: a stalled factory costs a read
// this long at most, and never the main thread.
inline constexpr int CallDeadlineMs = 15'000;

} // namespace EdsCalendarRead
