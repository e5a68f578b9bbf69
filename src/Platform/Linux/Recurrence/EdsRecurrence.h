#pragma once

#include "Platform/CalendarStore.h"

#include <QtCore/QSet>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

typedef struct _ICalComponent ICalComponent;
typedef struct _ICalTime ICalTime;
typedef struct _ICalTimezone ICalTimezone;

// The occurrences of one event from evolution-data-server, worked out here instead of by the
// store: the store expands a rule over all of its time, however often it repeats, and cannot be
// stopped; here only the shown window is expanded, with a bound on the occurrences of each day
// and a deadline, so one runaway event costs a bounded moment and leaves the others alone.
//
// The set is the event's start, its rules' occurrences and its extra dates (a period keeping its
// own length), less what its exclusion rules and excluded dates (a date taking its whole day)
// give. Rules of hours, minutes and seconds are walked here day by day (EdsWithinDayRule); the
// others by libical's iterator (EdsLibicalRule). Every wall time is read in the event's zone.
namespace EdsRecurrence {

// The clock the deadline is read on; a test gives its own.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

struct Bounds
{
    // The window, in seconds since the epoch: an occurrence overlapping it is given.
    qint64 windowStart = 0;
    qint64 windowEnd = 0;
    // More occurrences than this on one day of the event's zone are left out.
    int maximumPerDay = 0;
    std::chrono::steady_clock::time_point deadline;
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    // Extra and excluded dates read of one event: copying them out costs by their number.
    int maximumDates = 100'000;
    // Whether the occurrences are no longer wanted: the expansion then ends as soon as it looks.
    std::function<bool()> abandoned = [] { return false; };
};

// Why occurrences were left out; none when the event was given whole.
using Shortfall = std::optional<CalendarShortfallReason>;

// Resolves a TZID of the event's calendar; null when it names no zone the calendar holds.
using ZoneLookup = std::function<ICalTimezone *(const char *tzid)>;

// What an occurrence is read from: the component whose fields it shows (the event, or a moved
// occurrence that stands for every later one too), and for one that stands in for an occurrence
// of its series, the start (in seconds) the series gave that one.
struct Origin
{
    ICalComponent *event = nullptr;
    std::optional<qint64> replacedStart;
};
// One occurrence: its start and end, each with its zone, or floating, or a date.
using Occurrence = std::function<void(const ICalTime *start, const ICalTime *end, const Origin &origin)>;

// What the calendar holds apart of one series: the starts (in seconds) of its moved or changed
// occurrences, and of those the ones that stand for every later occurrence too.
struct Replacements
{
    QSet<qint64> starts;
    std::vector<ICalComponent *> fromThereOn;

    // Notes `event` when it replaces an occurrence of its series.
    void note(ICalComponent *event, ICalTimezone *local, const ZoneLookup &lookup);
};

// Calls `each` for every occurrence of `event` that overlaps the window, in the order they come,
// leaving out those `replaced` holds apart and moving and changing the later ones as those that
// stand for them say; a moved or changed occurrence itself is never left out for it. `local` is
// the zone of floating times and dates. What a bound cut keeps the occurrences found until then.
Shortfall expand(ICalComponent *event, const Bounds &bounds, ICalTimezone *local, const ZoneLookup &lookup,
                 const Replacements &replaced, const Occurrence &each);

// The start (in seconds) of the occurrence a moved or changed one replaces, a wall time read as
// the series places its occurrences; none for an event that replaces none.
std::optional<qint64> replacedStart(ICalComponent *event, ICalTimezone *local, const ZoneLookup &lookup);

// Whether the event repeats (a rule or extra dates).
bool repeats(ICalComponent *event);

// Whether a moved or changed occurrence stands for every later one of its series too
// (RANGE=THISANDFUTURE).
bool replacesLater(ICalComponent *event);

} // namespace EdsRecurrence
