/*
 * Reads calendars and events from the host's store on a worker queue and arranges them into a
 * snapshot with the calendars, a grid list and an upcoming list. read() posts the work, readWith()
 * filters and collects the events, and arranged() sorts them, limits them by day and looks up
 * meeting links. Results return to the context's thread, some early when a read is slow. Queued
 * work holds the Shared state and not the reader, so it may outlive the reader. Cancellation and
 * permission are checked again along the way, and a read stopped by either yields an empty
 * snapshot.
 */
#include "Services/Calendar/CalendarReader.h"

#include "Base/DetachedQueue.h"
#include "Base/Json.h"
#include "Base/NumberText.h"
#include "Base/Text.h"
#include "Models/StandardOrder.h"
#include "Platform/CalendarAuthorization.h"
#include "Platform/CalendarStore.h"
#include "Services/Calendar/MeetingLinks.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace {

QString untitledEventText() { return QStringLiteral("Untitled event"); }

// False for a missing date as well as for an invalid one.
bool isFinite(const std::optional<QDateTime> &date) { return date && date->isValid(); }

// Only the user's own answer counts; an event others declined is kept.
bool declinedByUser(const CalendarStoreEvent &event)
{
    return std::any_of(event.attendees.cbegin(), event.attendees.cend(), [](const CalendarStoreAttendee &attendee) {
        return attendee.isCurrentUser && attendee.participantStatus == CalendarParticipantStatus::declined;
    });
}

// A component of 0.5 gives 127.5 and rounds to 128. Clamping keeps the result within 0 to 255,
// which is two hex digits.
int halfAwayFromZero(double component) { return int(std::round(std::clamp(component, 0.0, 1.0) * 255.0)); }

} // namespace

void CalendarReadCancellation::cancel()
{
    // Locked because the read asks from the worker while another thread may cancel.
    QMutexLocker lock(&m_lock);
    m_cancelled = true;
}

bool CalendarReadCancellation::isCancelled() const
{
    QMutexLocker lock(&m_lock);
    return m_cancelled;
}

// What the reader and its queued work have in common, owned by both through a shared pointer, so
// that work still running when the reader goes has something valid to ask.
struct CalendarReader::Shared
{
    // Guards the services, which are gone (null) once the reader went, and whether results may
    // still be handed to their contexts.
    QMutex lock;
    CalendarStore *store = nullptr;
    CalendarAuthorization *authorization = nullptr;
    bool handingBack = true;
    // Created at the first read that gets that far, then kept; used by one read at a time.
    std::unique_ptr<CalendarStoreConnection> connection;

    bool authorized()
    {
        // The status is asked for under the lock, so the reader's destructor waits for the call to
        // finish before it lets the service go.
        QMutexLocker locked(&lock);
        return authorization && authorization->status() == CalendarAuthorizationStatus::fullAccess;
    }
    CalendarStoreConnection *openedConnection()
    {
        // Tested without the lock, which is safe only while reads run one at a time. The lock
        // covers just the opening, so a long read does not hold up the destructor. An opening that
        // gave nothing is tried again at the next read.
        if (!connection) {
            QMutexLocker locked(&lock);
            if (store)
                connection = store->openConnection();
        }
        return connection.get();
    }
};

CalendarReader::CalendarReader(CalendarStore *store, CalendarAuthorization *authorization)
    : m_shared(std::make_shared<Shared>()),
      m_queue(std::make_unique<DetachedQueue>("calendar-reader"))
{
    m_shared->store = store;
    m_shared->authorization = authorization;
}

CalendarReader::~CalendarReader()
{
    {
        // After this block no new call reaches either service through this state and no result is
        // posted. A read under way finds itself unauthorized at its next check and ends.
        QMutexLocker locked(&m_shared->lock);
        m_shared->store = nullptr;
        m_shared->authorization = nullptr;
        m_shared->handingBack = false;
    }
    // Outside the lock, because a task still running needs that lock to get to its end.
    m_queue.reset();
}

void CalendarReader::read(Request request, QObject *context, std::function<void(Snapshot)> done,
                          std::function<void(Snapshot)> progress)
{
    QPointer<QObject> target(context);
    m_queue->post([shared = m_shared, request = std::move(request), target, done = std::move(done),
                   progress = std::move(progress)] {
        // Posted under the lock the reader's destructor takes, so never to a context being
        // destroyed meanwhile; queued to the context's thread, and dropped there when the context
        // has gone since.
        const auto handBack = [&](const std::function<void(Snapshot)> &to, Snapshot snapshot) {
            QMutexLocker locked(&shared->lock);
            if (!shared->handingBack || !target)
                return;
            QMetaObject::invokeMethod(
                target.data(), [to, snapshot = std::move(snapshot)]() mutable { to(std::move(snapshot)); },
                Qt::QueuedConnection);
        };
        std::function<void(Snapshot)> partial;
        // Without a progress function `partial` stays empty, which readWith() takes as no wish for
        // partial results.
        if (progress)
            partial = [&](Snapshot snapshot) { handBack(progress, std::move(snapshot)); };
        // `done` also receives the empty snapshot of a cancelled or unauthorized read, so the
        // caller has to tell that apart from a calendar without events.
        handBack(done, readWith(*shared, request, partial));
    });
}

QString CalendarReader::colorHex(const std::optional<QColor> &color)
{
    if (!color || !color->isValid())
        return QString::fromLatin1(DefaultColor);
    // Converted first, since the colour may be given in another model such as HSV. Red 1, green
    // 0.5 and blue 0 give "#FF8000"; the padding keeps a zero component at two digits.
    const QColor rgb = color->toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(halfAwayFromZero(rgb.redF()), 2, 16, QChar(u'0'))
        .arg(halfAwayFromZero(rgb.greenF()), 2, 16, QChar(u'0'))
        .arg(halfAwayFromZero(rgb.blueF()), 2, 16, QChar(u'0'))
        .toUpper();
}

QString CalendarReader::eventIdentity(const QString &calendarIdentifier, const CalendarStoreEvent &event)
{
    // The item's identifier stands in when the event has none of its own, and a missing start
    // counts as 0.
    const QString eventIdentifier = event.eventIdentifier.value_or(event.calendarItemIdentifier);
    const double start = event.start ? Json::toReferenceSeconds(*event.start) : 0;
    const QString identity = calendarIdentifier + u':' + eventIdentifier + u':' + NumberText::shortest(start);
    // A moved occurrence shares its series' identifier, and may start where another occurrence of
    // it does: the start it was moved from tells the two apart. One changed in place, and every
    // other event, keeps the form alert receipts already hold.
    if (!event.replacedStart || !event.start || *event.replacedStart == *event.start)
        return identity;
    return identity + u'@' + NumberText::shortest(Json::toReferenceSeconds(*event.replacedStart));
}

// Runs on the calling thread and returns the whole result. The connection is not guarded, so no
// other read may run at the same time.
CalendarReader::Snapshot CalendarReader::readOnQueue(const Request &request) { return readWith(*m_shared, request); }

CalendarReader::Snapshot CalendarReader::readWith(Shared &shared, const Request &request,
                                                  const std::function<void(Snapshot)> &progress)
{
    // A request without a cancellation object cannot be cancelled.
    const auto cancelled = [&] { return request.cancellation && request.cancellation->isCancelled(); };
    const auto authorized = [&] { return shared.authorized(); };
    if (cancelled() || !authorized())
        return {};
    CalendarStoreConnection *connection = shared.openedConnection();
    if (!connection)
        return {};
    connection->reset();

    const StandardOrder order;
    const QList<CalendarStoreCalendar> calendars = connection->calendars();
    Snapshot snapshot;
    QStringList included;
    for (const CalendarStoreCalendar &calendar : calendars) {
        const bool excluded = request.excludedIdentifiers.contains(calendar.identifier);
        // Excluded calendars are listed too, with their flag, but are not asked for events.
        snapshot.sources.append({calendar.identifier, Text::fromOutside(calendar.title),
                                 Text::fromOutside(calendar.sourceTitle.value_or(QString())), colorHex(calendar.color),
                                 excluded});
        if (!excluded)
            included.append(calendar.identifier);
    }
    std::stable_sort(snapshot.sources.begin(), snapshot.sources.end(),
                     [&order](const CalendarSource &a, const CalendarSource &b) {
                         if (a.account != b.account)
                             return order.compare(a.account, b.account) < 0;
                         if (a.title != b.title)
                             return order.compare(a.title, b.title) < 0;
                         // The identifier settles equal accounts and titles, so the order does not
                         // depend on the one the store gave.
                         return a.id < b.id;
                     });
    // The calendars found are still returned, without any event query.
    if (included.isEmpty() || request.calendarsOnly)
        return snapshot;

    // One query over both ranges when they meet, instead of two that overlap.
    QList<DateInterval> ranges;
    // In UTC: every event is compared with them, and a local time would be converted each time.
    const DateInterval gridRange{request.gridRange.start.toUTC(), request.gridRange.end.toUTC()};
    const DateInterval upcomingRange{request.upcomingRange.start.toUTC(), request.upcomingRange.end.toUTC()};
    // A grid over days 1 to 42 and upcoming days 10 to 24 become one query over days 1 to 42; with
    // upcoming days 50 to 60 both are queried, and the gap is not.
    if (gridRange.intersects(upcomingRange))
        ranges.append({std::min(gridRange.start, upcomingRange.start), std::max(gridRange.end, upcomingRange.end)});
    else
        ranges = {gridRange, upcomingRange};

    const QString floatingZone = currentTimeZoneIdentifier();
    // Copied for each event: a new record asks the system for its zone, which costs file lookups.
    const CalendarEvent blank;
    // Shared by both ranges, so an event that reaches into each is taken once.
    QSet<QString> seen;
    QList<CalendarEvent> events;
    // The store events behind `events`, by index, for what is only worked out for kept events.
    QList<CalendarStoreEvent> sources;
    const auto take = [&](const QList<CalendarStoreEvent> &fetched) {
        for (const CalendarStoreEvent &item : fetched) {
            // False ends the whole read, unlike the skips below, which pass over one event.
            if (cancelled())
                return false;
            if (item.status == CalendarEventStatus::canceled)
                continue;
            // An end equal to the start is allowed, so events without length are kept.
            if (!isFinite(item.start) || !isFinite(item.end) || *item.end < *item.start)
                continue;
            if (!item.calendar)
                continue;
            if (declinedByUser(item))
                continue;
            const QString identity = eventIdentity(item.calendar->identifier, item);
            if (seen.contains(identity))
                continue;
            seen.insert(identity);

            CalendarEvent event = blank;
            event.id = identity;
            // The placeholder is for a missing title only.
            event.title = item.title ? Text::fromOutside(*item.title) : untitledEventText();
            event.start = *item.start;
            event.end = *item.end;
            event.calendarName = Text::fromOutside(item.calendar->title);
            event.colorHex = colorHex(item.calendar->color);
            event.location = Text::fromOutside(item.location ? *item.location
                                                             : item.structuredLocationTitle.value_or(QString()));
            // An event without a zone of its own gets the system's present one, looked up once for
            // the whole read.
            event.timeZoneIdentifier = item.timeZoneIdentifier.value_or(floatingZone);
            event.isAllDay = item.isAllDay;
            event.calendarIdentifier = item.calendar->identifier;
            events.append(event);
            // Appended together with the event: arranged() finds the store event by the same
            // index, so the two lists must never differ in length or order.
            sources.append(item);
        }
        return true;
    };
    // Calendars done are handed over while a slow one is still read; a read that is quick hands
    // over once, so the lists do not flicker at every refresh.
    const auto started = std::chrono::steady_clock::now();
    // Each calendar counts once for each range: two ranges over three calendars make six.
    const qsizetype calendarsAsked = ranges.size() * included.size();
    qsizetype calendarsDone = 0;
    qsizetype calendarsHanded = 0;
    bool stopped = false;
    for (const DateInterval &range : std::as_const(ranges)) {
        if (cancelled() || !authorized())
            return {};
        connection->readEvents(range.start, range.end, included, [&](const QList<CalendarStoreEvent> *fetched) {
            // Returning false ends only this query, so `stopped` carries the reason out to the
            // loop. Permission is asked for again each time, so one withdrawn during the read
            // discards what was collected.
            if (cancelled() || !authorized() || (fetched && !take(*fetched))) {
                stopped = true;
                return false;
            }
            // A call without a list only asks whether to go on and does not count as a finished
            // calendar.
            calendarsDone += fetched ? 1 : 0;
            // The last calendar's events come with the whole read.
            if (progress && calendarsDone > calendarsHanded && calendarsDone < calendarsAsked
                && std::chrono::steady_clock::now() - started >= PartialAfter) {
                // Remembered so that later calls hand over again only when another calendar has
                // finished.
                calendarsHanded = calendarsDone;
                // Works on copies of the lists, which go on growing as the remaining calendars are
                // read.
                if (std::optional<Snapshot> partial = arranged(snapshot, events, sources, request, gridRange,
                                                               upcomingRange))
                    progress(std::move(*partial));
            }
            return true;
        });
        if (stopped)
            return {};
    }

    // Asked for after the last query, so only the whole read carries shortfalls, not the partial
    // ones.
    for (CalendarStoreShortfall shortfall : connection->shortfalls()) {
        shortfall.calendarTitle = Text::fromOutside(shortfall.calendarTitle);
        shortfall.eventTitle = Text::fromOutside(shortfall.eventTitle);
        snapshot.shortfalls.append(shortfall);
    }
    // Cancelled while arranging, the read ends like other cancelled reads, with an empty snapshot.
    return arranged(std::move(snapshot), std::move(events), sources, request, gridRange, upcomingRange)
        .value_or(Snapshot());
}

std::optional<CalendarReader::Snapshot> CalendarReader::arranged(Snapshot snapshot, QList<CalendarEvent> events,
                                                                 const QList<CalendarStoreEvent> &sources,
                                                                 const Request &request, const DateInterval &gridRange,
                                                                 const DateInterval &upcomingRange)
{
    const auto cancelled = [&] { return request.cancellation && request.cancellation->isCancelled(); };
    const StandardOrder order;
    // Positions are sorted and not the events, so that an index still leads to the matching store
    // event.
    QList<qsizetype> sorted(events.size());
    std::iota(sorted.begin(), sorted.end(), qsizetype(0));
    std::stable_sort(sorted.begin(), sorted.end(), [&order, &events](qsizetype left, qsizetype right) {
        const CalendarEvent &a = events.at(left);
        const CalendarEvent &b = events.at(right);
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end < b.end;
        if (const int titles = order.compare(a.title, b.title); titles != 0)
            return titles < 0;
        // The identity makes the order of otherwise equal events the same from one read to the
        // next, and so also which of them the daily limit keeps.
        return a.id < b.id;
    });
    // Each range keeps its first events of every day; only kept events are scanned for a link.
    const QDateTime now = request.now.toUTC();
    QHash<qint64, qsizetype> gridDays;
    QHash<qint64, qsizetype> upcomingDays;
    QSet<qsizetype> linked;
    // Decides whether the event belongs in the range and still has a place on its day, and takes
    // that place. `days` counts the places taken, separately for each range.
    const auto keep = [&](const DateInterval &range, QHash<qint64, qsizetype> &days, qsizetype index, bool endedApart) {
        const CalendarEvent &event = events.at(index);
        if (!range.overlapsEvent(event.start, event.end))
            return false;
        // Among upcoming events those already over share a count of their own, day -1, so a
        // morning full of them does not use up the places of what is still ahead.
        const bool ended = endedApart && now.isValid() && event.end < now;
        // Days are steps of 86,400 seconds from the range's start. An event 205,200 seconds in
        // falls on day 2, and one that began before the range counts for day 0.
        const qint64 day = ended ? -1 : std::max<qint64>(0, range.start.secsTo(event.start) / 86'400);
        qsizetype &count = days[day];
        // Events arrive in order of start, so the limit drops the later ones of a day.
        if (count >= MaximumEventsPerDay)
            return false;
        ++count;
        // An event kept in both ranges is scanned once. The link is written into `events` before
        // the caller copies the event into a list, so both copies have it.
        if (!linked.contains(index)) {
            linked.insert(index);
            events[index].meetingURL = MeetingLinks::meetingURL(sources.at(index));
        }
        return true;
    };
    for (const qsizetype index : std::as_const(sorted)) {
        if (cancelled())
            return std::nullopt;
        // Both ranges are tried for each event, as one may belong to either list or to both.
        if (keep(gridRange, gridDays, index, false))
            snapshot.gridEvents.append(events.at(index));
        if (keep(upcomingRange, upcomingDays, index, true))
            snapshot.upcomingEvents.append(events.at(index));
    }
    return snapshot;
}
