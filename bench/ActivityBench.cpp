#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "BenchTurns.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTray.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString Token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// A data directory with a full tray of real files and a stored link token.
struct SavedActivities
{
    SavedActivities()
    {
        data = directory.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(directory.path() + QStringLiteral("/files"));
        QJsonArray tray;
        for (int i = 0; i < ActivityTray::MaximumTrayFiles; ++i) {
            const QString path = directory.path() + QStringLiteral("/files/file-%1.txt").arg(i);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("content");
            tray.append(QJsonObject{{QStringLiteral("url"), QUrl::fromLocalFile(path).toString()}});
        }
        QFile trayFile(data + QStringLiteral("/activity-tray.json"));
        trayFile.open(QIODevice::WriteOnly);
        trayFile.write(QJsonDocument(tray).toJson(QJsonDocument::Compact));
        QFile settings(data + QStringLiteral("/activity-settings.json"));
        settings.open(QIODevice::WriteOnly);
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("incomingURLToken"), Token}}).toJson());
    }

    QTemporaryDir directory;
    QString data;
};

// Restoring a full tray at launch as start() does: the main thread reads the file, a worker
// resolves the bookmarks and checks every file, and the main thread applies the outcome and opens
// the accesses in a later turn. The time includes waiting for the worker; "main_ms" is the main
// thread's CPU time and "longest_turn_ms" the most of it spent in one turn, per restore.
void BM_RestoreFullTray(benchmark::State &state)
{
    SavedActivities saved;
    SystemClock clock;
    QtScheduler scheduler(clock);
    SimulatedHost host(scheduler);
    double mainThread = 0;
    double longest = 0;
    for (auto _ : state) {
        BenchTurns turns;
        ActivityController activities(clock, scheduler, host.platform(), BundleInfo(), saved.data);
        turns.run([&] {
            activities.loadIfNeeded();
            activities.tray().restoreFileAccessInBackground();
        });
        while (activities.tray().isRestoringFileAccess())
            turns.run([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
        benchmark::DoNotOptimize(activities.tray().files().size());
        activities.stop();
        mainThread += turns.total();
        longest += turns.longest();
    }
    state.counters["main_ms"] = benchmark::Counter(mainThread, benchmark::Counter::kAvgIterations);
    state.counters["longest_turn_ms"] = benchmark::Counter(longest, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RestoreFullTray)->Unit(benchmark::kMillisecond);

// Every file of a full tray made ready for one action, as sharing the whole tray does: the worker
// restores and checks each entry, the main thread applies the outcome. Counters as above.
void BM_FullTrayForAction(benchmark::State &state)
{
    SavedActivities saved;
    SystemClock clock;
    QtScheduler scheduler(clock);
    SimulatedHost host(scheduler);
    double mainThread = 0;
    double longest = 0;
    for (auto _ : state) {
        BenchTurns turns;
        ActivityController activities(clock, scheduler, host.platform(), BundleInfo(), saved.data);
        qsizetype ready = 0;
        turns.run([&] {
            activities.loadIfNeeded();
            QList<QUuid> ids;
            for (const TrayFile &file : activities.tray().files())
                ids.append(file.id);
            activities.tray().prepareForAction(
                ids, [&ready](const std::optional<QList<QUrl>> &urls) { ready = urls ? urls->size() : -1; });
        });
        while (activities.tray().isPreparingAction())
            turns.run([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
        benchmark::DoNotOptimize(ready);
        activities.stop();
        mainThread += turns.total();
        longest += turns.longest();
    }
    state.counters["main_ms"] = benchmark::Counter(mainThread, benchmark::Counter::kAvgIterations);
    state.counters["longest_turn_ms"] = benchmark::Counter(longest, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullTrayForAction)->Unit(benchmark::kMillisecond);

// One notification link checked and posted, as a script sending many would cost.
void BM_NotificationLink(benchmark::State &state)
{
    SavedActivities saved;
    SystemClock clock;
    QtScheduler scheduler(clock);
    SimulatedHost host(scheduler);
    ActivityController activities(clock, scheduler, host.platform(), BundleInfo(), saved.data);
    activities.loadIfNeeded();
    const QUrl link(QStringLiteral("tessaryn://notify?token=") + Token
                    + QStringLiteral("&title=Build%20finished&body=All%20tests%20passed%20on%20main."));
    for (auto _ : state)
        benchmark::DoNotOptimize(activities.notifications().handleIncomingURL(link));
}
BENCHMARK(BM_NotificationLink)->Unit(benchmark::kMicrosecond);

} // namespace
