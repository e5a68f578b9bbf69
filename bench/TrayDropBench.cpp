#include "Base/Clock.h"
#include "Base/MountTable.h"
#include "Base/Scheduler.h"
#include "BenchTurns.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Activities/TrayLanes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int DroppedFiles = 100;

// A saved tray of `held` real files, and a hundred other files to drop into it.
struct TrayToDropInto
{
    explicit TrayToDropInto(int held)
    {
        data = directory.path() + QStringLiteral("/data");
        QDir().mkpath(data);
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(directory.path() + QStringLiteral("/files"));
        const auto make = [&](const QString &name) {
            const QString path = directory.path() + QStringLiteral("/files/") + name;
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("content");
            return QUrl::fromLocalFile(path);
        };
        QJsonArray tray;
        for (int i = 0; i < held; ++i)
            tray.append(QJsonObject{{QStringLiteral("url"), make(QStringLiteral("held-%1.txt").arg(i)).toString()}});
        for (int i = 0; i < DroppedFiles; ++i)
            dropped.append(make(QStringLiteral("dropped-%1.txt").arg(i)));
        saved = QJsonDocument(tray).toJson(QJsonDocument::Compact);
    }

    // The tray as saved before each drop.
    void reset() const
    {
        QFile trayFile(data + QStringLiteral("/activity-tray.json"));
        trayFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        trayFile.write(saved);
    }

    QTemporaryDir directory;
    QString data;
    QByteArray saved;
    QList<QUrl> dropped;
};

void waitForRestore(ActivityTray &tray)
{
    while (tray.isRestoringFileAccess())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A hundred files dropped onto the panel of a running program (its tray restored at start),
// from the drop until the tray shows them. The time includes waiting for the worker; "main_ms"
// is the main thread's CPU time and "longest_turn_ms" the most of it spent in one turn.
void BM_DropHundredFiles(benchmark::State &state)
{
    const TrayToDropInto fixture(int(state.range(0)));
    SystemClock clock;
    QtScheduler scheduler(clock);
    SimulatedHost host(scheduler);
    double mainThread = 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.reset();
        ActivityController activities(clock, scheduler, host.platform(), BundleInfo(), fixture.data);
        activities.loadIfNeeded();
        activities.tray().restoreFileAccessInBackground();
        waitForRestore(activities.tray());
        state.ResumeTiming();

        BenchTurns turns;
        turns.run([&] { activities.tray().addFilesInBackground(fixture.dropped); });
        while (activities.tray().isAddingFiles())
            turns.run([] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
        benchmark::DoNotOptimize(activities.tray().files().size());

        state.PauseTiming();
        if (activities.tray().files().size() != state.range(0) + DroppedFiles)
            state.SkipWithError("the drop did not add every file");
        activities.stop();
        mainThread += turns.total();
        longest += turns.longest();
        state.ResumeTiming();
    }
    state.counters["main_ms"] = benchmark::Counter(mainThread, benchmark::Counter::kAvgIterations);
    state.counters["longest_turn_ms"] = benchmark::Counter(longest, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DropHundredFiles)->Arg(0)->Arg(900)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Placing a full tray's files on their mounts' lanes, as the restore at start does: the mount
// table of a desktop with many mounts read, then each path's mount found.
void BM_PlaceFullTrayOnLanes(benchmark::State &state)
{
    QByteArray table;
    for (int i = 0; i < 60; ++i)
        table += QByteArray::number(30 + i) + " 1 0:" + QByteArray::number(i) + " / /media/volume-"
            + QByteArray::number(i) + " rw,relatime - ext4 /dev/sd" + QByteArray::number(i) + " rw\n";
    QStringList paths;
    for (int i = 0; i < 1024; ++i)
        paths.append(QStringLiteral("/media/volume-%1/folder/file-%2.txt").arg(i % 70).arg(i));
    for (auto _ : state) {
        const QStringList points = MountTable::mountPoints(table);
        qsizetype placed = 0;
        for (const QString &path : std::as_const(paths))
            placed += MountTable::mountOf(points, path).size();
        benchmark::DoNotOptimize(placed);
    }
}
BENCHMARK(BM_PlaceFullTrayOnLanes)->Unit(benchmark::kMicrosecond);

// A full tray's checks run through the lanes, as the restore at start runs them: 1024 files in a
// local folder, a quarter of them reached through a link, each job placed by the mount its path
// leads to, from the run until it is done. The jobs themselves do nothing.
void BM_RunFullTrayThroughLanes(benchmark::State &state)
{
    QTemporaryDir directory;
    const QString files = directory.path() + QStringLiteral("/files");
    const QString links = directory.path() + QStringLiteral("/links");
    QDir().mkpath(files);
    QDir().mkpath(links);
    QList<TrayLanes::Job> jobs;
    for (int i = 0; i < 1024; ++i) {
        const QString path = files + QStringLiteral("/file-%1.txt").arg(i);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QString reached = path;
        if (i % 4 == 0) {
            reached = links + QStringLiteral("/link-%1.txt").arg(i);
            QFile::link(path, reached);
        }
        jobs.append({reached, [](const TrayLanes::Lane &) {}});
    }
    SystemClock clock;
    QtScheduler scheduler(clock);
    TrayLanes lanes(scheduler);
    for (auto _ : state) {
        bool done = false;
        lanes.run(
            jobs, [&done] { done = true; }, [](auto &&...) {});
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_RunFullTrayThroughLanes)->Unit(benchmark::kMillisecond);

} // namespace
