#pragma once

#include "Models/ActivityModels.h"
#include "Models/CalendarModels.h"
#include "Platform/CalendarStore.h"

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CalendarAuthorization;
class CalendarStore;
class CalendarStoreConnection;
class DetachedQueue;
class QObject;

// The flag one refresh shares with its read: set on the main thread when the refresh is
// superseded, tested by the read before each step. Only ever set, never cleared.
class CalendarReadCancellation final
{
public:
    void cancel();
    bool isCancelled() const;

private:
    mutable QMutex m_lock;
    bool m_cancelled = false;
};

// Reads calendars and events on a thread of its own, so the main thread never waits for the
// calendar database. Each read sees the database afresh and keeps nothing afterwards.
class CalendarReader final
{
public:
    struct Request
    {
        DateInterval gridRange;
        DateInterval upcomingRange;
        QSet<QString> excludedIdentifiers;
        std::shared_ptr<CalendarReadCancellation> cancellation;
        // The moment of the refresh: upcoming events that ended before it are counted apart, so
        // a morning full of past events cannot crowd out the rest of the day.
        QDateTime now;
        // Only the calendars are listed; no event is read.
        bool calendarsOnly = false;
    };

    struct Snapshot
    {
        QList<CalendarSource> sources;
        QList<CalendarEvent> gridEvents;
        QList<CalendarEvent> upcomingEvents;
        // Events the store gave only in part: some of their occurrences are missing.
        QList<CalendarStoreShortfall> shortfalls;

        bool operator==(const Snapshot &) const = default;
    };

    // Either service may be null: the reads then find nothing. Both must outlive the reader.
    CalendarReader(CalendarStore *store, CalendarAuthorization *authorization);
    // Never waits: a read still waiting on the store (one connecting to a store that never
    // answers) is left to end on its own, without the services, and its result is dropped.
    ~CalendarReader();
    CalendarReader(const CalendarReader &) = delete;
    CalendarReader &operator=(const CalendarReader &) = delete;

    // Reads on the reader's thread, one read at a time in the order asked, and hands the snapshot
    // to `done` on the thread of `context`; not at all once `context` or the reader is gone.
    // `context` must outlive the reader, or live on the reader's owner's thread. A read that
    // takes a while hands what the calendars done so far hold to `progress` (when given) the
    // same way, before `done`; it has no shortfalls, which only the whole read knows.
    void read(Request request, QObject *context, std::function<void(Snapshot)> done,
              std::function<void(Snapshot)> progress = {});

    // The read itself. Only ever run on the reader's thread, or where no read can run meanwhile.
    Snapshot readOnQueue(const Request &request);

    // "#RRGGBB" in upper case; "#808080" for no colour or one without an RGB form.
    static QString colorHex(const std::optional<QColor> &color);
    // The calendar, the event's identifier and its start in seconds since 2001, joined by ":",
    // so each occurrence of a repeating event has an identity of its own; for an occurrence moved
    // from another start of its series, "@" and that start.
    // An event read twice is kept once by it.
    static QString eventIdentity(const QString &calendarIdentifier, const CalendarStoreEvent &event);

    static constexpr const char *DefaultColor = "#808080";
    // Events kept per day of each range, earliest first: more than a day's list can show, and few
    // enough that a flooded calendar costs the main thread, the views and the control snapshot
    // no more than a full one. The days are counted from the range's start; upcoming events that
    // have ended count as one day of their own.
    static constexpr qsizetype MaximumEventsPerDay = 100;
    // How long a read runs before it hands over the calendars it has done.
    static constexpr std::chrono::milliseconds PartialAfter{1'000};

private:
    // What the reads touch, shared with the reader's thread so that a read outliving the reader
    // finds it still there.
    struct Shared;
    static Snapshot readWith(Shared &shared, const Request &request,
                             const std::function<void(Snapshot)> &progress = {});
    // `snapshot` with `events` (read from `sources`, by index) sorted and kept per day of each
    // range; none once the request was cancelled.
    static std::optional<Snapshot> arranged(Snapshot snapshot, QList<CalendarEvent> events,
                                            const QList<CalendarStoreEvent> &sources, const Request &request,
                                            const DateInterval &gridRange, const DateInterval &upcomingRange);

    std::shared_ptr<Shared> m_shared;
    // One thread: a serial queue.
    std::unique_ptr<DetachedQueue> m_queue;
};
