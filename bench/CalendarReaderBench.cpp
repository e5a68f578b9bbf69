/*
 * Fills a simulated calendar store, then times two stages separately: reading it into a snapshot,
 * and encoding the snapshot's upcoming events as a JSON body. Both benchmarks build their own
 * flooded calendar and request outside the timed loop. The reader is called directly, so its
 * result is back before the iteration ends.
 */
#include "Services/Calendar/CalendarReader.h"

#include "Base/Clock.h"
#include "Base/Json.h"
#include "Base/Scheduler.h"
#include "Control/DevelopmentHTTP.h"
#include "Models/CalendarSystem.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedCalendarStore.h"

#include <QtCore/QJsonArray>

#include <benchmark/benchmark.h>

// A calendar flooded with 50,000 events in the coming week: one read on the reader's thread, and
// the upcoming list it leaves for the main thread written as "/state" writes it.

namespace {

struct FloodedCalendar
{
    // Runs after all the members below are built, so the authorization and the store can be filled
    // here.
    FloodedCalendar()
    {
        authorization.setStatus(CalendarAuthorizationStatus::fullAccess);
        store.setCalendars(
            {{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("iCloud"), QColor(Qt::red)}});
        const QDateTime now = clock.now().toUTC();
        QList<SimulatedCalendarStore::Event> events;
        for (int i = 0; i < 50'000; ++i) {
            SimulatedCalendarStore::Event event;
            event.calendarIdentifier = QStringLiteral("work");
            event.first.eventIdentifier = QString::number(i);
            event.first.calendarItemIdentifier = QString::number(i);
            event.first.title = QStringLiteral("Event %1").arg(i);
            // Starts lie 12 seconds apart from a minute ahead. The last is 60 + 49,999 * 12 =
            // 600,048 seconds away and ends 1,800 later, still inside the 604,800 seconds of the
            // seven days requested.
            event.first.start = now.addSecs(60 + qint64(i) * 12);
            event.first.end = event.first.start->addSecs(1800);
            event.first.location = QStringLiteral("Room %1").arg(i % 40);
            events.append(event);
        }
        store.setEvents(events);
    }

    CalendarReader::Request request() const
    {
        const CalendarSystem calendar = CalendarSystem::current();
        // The clock is read once, so the month grid, the upcoming range and the request's own time
        // agree even around midnight.
        const QDateTime now = clock.now();
        return {calendar.monthGridRange(now),
                {calendar.startOfDay(now), now.addDays(7)},
                {},
                std::make_shared<CalendarReadCancellation>(),
                now};
    }

    SystemClock clock;
    QtScheduler scheduler{clock};
    SimulatedCalendarAuthorization authorization{scheduler};
    SimulatedCalendarStore store;
    // Holds pointers to the store and the authorization, so it is declared after them and
    // destroyed before them.
    CalendarReader reader{&store, &authorization};
};

void BM_CalendarReadFlood(benchmark::State &state)
{
    FloodedCalendar calendar;
    const CalendarReader::Request request = calendar.request();
    qsizetype kept = 0;
    for (auto _ : state) {
        const CalendarReader::Snapshot snapshot = calendar.reader.readOnQueue(request);
        // Overwritten on each pass, so the counter gives the size of the last snapshot, not a sum.
        kept = snapshot.upcomingEvents.size();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["upcoming"] = double(kept);
}
BENCHMARK(BM_CalendarReadFlood)->Unit(benchmark::kMillisecond);

void BM_CalendarFloodEventsAsState(benchmark::State &state)
{
    FloodedCalendar calendar;
    // Read once before the loop, which leaves only the encoding and the body in the measured time.
    const QList<CalendarEvent> upcoming = calendar.reader.readOnQueue(calendar.request()).upcomingEvents;
    std::size_t bytes = 0;
    for (auto _ : state) {
        QJsonValue events;
        Json::encodeValue(upcoming, &events, Json::DateStyle::ISO8601);
        const std::optional<QByteArray> body = DevelopmentHTTP::jsonBody(
            QJsonObject{{QStringLiteral("events"), events}});
        // A body that could not be made counts as 0 bytes, which shows up in the counter.
        bytes = body ? std::size_t(body->size()) : 0;
        benchmark::DoNotOptimize(body);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CalendarFloodEventsAsState)->Unit(benchmark::kMillisecond);

} // namespace
