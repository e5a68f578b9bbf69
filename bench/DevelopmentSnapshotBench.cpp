#include "Platform/Simulated/SimulatedHost.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Media/MediaController.h"
#include "Models/MivoPlaybackClock.h"
#include "Store/MivoStore.h"
#include "Base/Clock.h"
#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentHTTP.h"
#include "Control/DevelopmentServer.h"
#include "Base/MivoPaths.h"
#include "Base/Scheduler.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>

namespace {

// A store with playing media and a notification queue of the given length, as tools poll it.
struct BusyStore
{
    explicit BusyStore(int notifications)
        : scheduler(clock),
          host(scheduler),
          paths(BundleInfo(),
                MivoPaths::Environment{[this](const char *name) -> std::optional<QByteArray> {
                                           if (qstrcmp(name, MivoPaths::DataDirectoryVariable) == 0)
                                               return directory.path().toUtf8() + "/data";
                                           return std::nullopt;
                                       },
                                       [] { return QStringLiteral("/nonexistent"); }}),
          store(host.platform(), clock, scheduler, paths, BundleInfo())
    {
        QList<MivoNotification> queue;
        for (int i = 0; i < notifications; ++i) {
            MivoNotification notification;
            notification.title = QStringLiteral("Notification %1 with a title of ordinary length").arg(i);
            notification.body = QString(200, u'x');
            notification.source = QStringLiteral("Tessaryn");
            notification.date = clock.now();
            queue.append(notification);
        }
        store.activities().setNotifications(queue);
        store.media().playback().update(42, 240, 1);

        DevelopmentServer::Environment environment;
        environment.scheduler = &scheduler;
        environment.clock = &clock;
        environment.paths = &paths;
        server = std::make_unique<DevelopmentServer>(std::move(environment), 8080);
        control = std::make_unique<DevelopmentControl>(*server, store, nullptr, BundleInfo(), paths.dataDirectory());
    }

    QTemporaryDir directory;
    SystemClock clock;
    QtScheduler scheduler;
    SimulatedHost host;
    MivoPaths paths;
    MivoStore store;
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
            state.SkipWithError("snapshot failed");
            break;
        }
        const std::optional<QByteArray> body = DevelopmentHTTP::jsonBody(*snapshot);
        bytes = body ? std::size_t(body->size()) : 0;
        benchmark::DoNotOptimize(body);
    }
    state.counters["bytes"] = double(bytes);
}
// An idle application, and one with the notification queue full.
BENCHMARK(BM_BuildAndEncodeSnapshot)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
