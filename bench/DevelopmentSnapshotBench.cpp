/*
 * Times the building of the control snapshot and its encoding as JSON against a store filled once
 * before the loop, with the notification count as the benchmark's argument.
 */
#include "BenchStore.h"
#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentHTTP.h"
#include "Control/DevelopmentServer.h"
#include "Models/PlaybackClock.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Media/MediaController.h"

#include <benchmark/benchmark.h>

namespace {

// A store with playing media and a notification queue of the given length, as tools poll it.
struct BusyStore
{
    explicit BusyStore(int notifications)
    {
        QList<Notification> queue;
        for (int i = 0; i < notifications; ++i) {
            Notification notification;
            notification.title = QStringLiteral("Notification %1 with a title of ordinary length").arg(i);
            // A fixed 200-character body makes the queue's text grow evenly with the argument: 100
            // notifications hold 20,000 characters of body.
            notification.body = QString(200, u'x');
            notification.source = QStringLiteral("Tessaryn");
            notification.date = bench.clock.now();
            queue.append(notification);
        }
        bench.store.activities().notifications().setQueue(queue);
        bench.store.media().playback().update(42, 240, 1);

        DevelopmentServer::Environment environment;
        environment.scheduler = &bench.scheduler;
        environment.clock = &bench.clock;
        environment.paths = &bench.paths;
        // The control takes a reference to this server, so the server has to be made first. Its
        // start() is not called here, as the benchmark calls the control directly.
        server = std::make_unique<DevelopmentServer>(std::move(environment), 8080);
        control = std::make_unique<DevelopmentControl>(*server, bench.store, nullptr, BundleInfo(),
                                                       bench.paths.dataDirectory());
    }

    // Members are destroyed in reverse order: the control goes first, then the server it refers
    // to, then the store, clock and scheduler both were given. Keep this order.
    BenchStore bench;
    std::unique_ptr<DevelopmentServer> server;
    std::unique_ptr<DevelopmentControl> control;
};

// What one GET "/state" costs before the socket: building the object and writing its bytes.
void BM_BuildAndEncodeSnapshot(benchmark::State &state)
{
    BusyStore busy(int(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::optional<QJsonObject> snapshot = busy.control->snapshot();
        if (!snapshot) {
            // SkipWithError does not leave the loop by itself; the break also keeps the empty
            // optional from being dereferenced below.
            state.SkipWithError("snapshot failed");
            break;
        }
        const std::optional<QByteArray> body = DevelopmentHTTP::jsonBody(*snapshot);
        // Overwritten on each pass, so the counter reports the size of the last body, not a sum,
        // and 0 if that encoding failed.
        bytes = body ? std::size_t(body->size()) : 0;
        benchmark::DoNotOptimize(body);
    }
    state.counters["bytes"] = double(bytes);
}
// An idle application, and one with the notification queue full.
BENCHMARK(BM_BuildAndEncodeSnapshot)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
