#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulatedMapService.h"
#include "Services/Travel/TravelController.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

// The time-to-leave controller's hot paths: turning an event's location into a map query, and one
// evaluation of a busy week of events, as every heartbeat and calendar change runs it.

namespace {

const QStringList Locations{
    QStringLiteral("Main Street 1, 10115 Berlin"),
    QStringLiteral("Conference Room 4B; https://zoom.us/j/1234567890?pwd=abcdef"),
    QStringLiteral(
        "Microsoft Teams Meeting\nJoin on your computer or mobile app\nhttps://teams.microsoft.com/l/meetup"),
    QStringLiteral("Main St 1 • Building C | Floor 3; Room 12"),
    QStringLiteral("52.5200, 13.4050"),
};

void BM_TravelDestinationQuery(benchmark::State &state)
{
    qsizetype index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(TravelController::destinationQuery(Locations.at(index++ % Locations.size())));
}
BENCHMARK(BM_TravelDestinationQuery);

void BM_TravelEvaluateWeek(benchmark::State &state)
{
    QTemporaryDir directory;
    SystemClock clock;
    QtScheduler scheduler(clock);
    SimulatedMapService maps(scheduler);
    // The search never answers, so every evaluation ends at "search already running".
    maps.setSearchAnswer(SimulatedMapService::SearchAnswer::stall);
    TravelController travel(clock, scheduler, &maps, nullptr, BundleInfo(), directory.path());
    travel.configure(true, QStringLiteral("automobile"), 10);
    travel.setOrigin(52.52, 13.405);
    QList<CalendarEvent> events;
    const QDateTime now = clock.now();
    for (int i = 0; i < 60; ++i) {
        CalendarEvent event;
        event.id = QStringLiteral("E%1").arg(i);
        event.title = QStringLiteral("Meeting %1").arg(i);
        event.start = now.addSecs(1800 + i * 7 * 86'400 / 60);
        event.end = event.start.addSecs(3600);
        event.location = Locations.at(i % Locations.size());
        events.append(event);
    }
    travel.start();
    travel.replaceEvents(events);
    for (auto _ : state)
        travel.evaluate();
}
BENCHMARK(BM_TravelEvaluateWeek);

} // namespace
