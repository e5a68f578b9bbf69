/*
 * Times a scan of a folder of generated desktop entries. The files are written once to a temporary
 * directory before the timed loop, and one set of entry reads serves every iteration. A scan that
 * returns a different number of applications than were written marks the run as an error.
 */
#include "Platform/Linux/LinuxApplications.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// One read of the application folders as a desktop system has them: a few hundred entries, some
// in subfolders, each read on the reading lanes with its deadline.
void BM_ScanApplicationFolders(benchmark::State &state)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("applications"));
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        // Every tenth entry goes into the kde subfolder: of 300, App0, App10 up to App290 make 30
        // there and 270 at the top.
        const QString path = folder + (i % 10 == 0 ? QStringLiteral("/kde") : QString())
            + QStringLiteral("/org.example.App%1.desktop").arg(i);
        // Cuts off the file name and creates the folders left, since opening a QFile does not
        // create them.
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("fixture not written");
            return;
        }
        file.write("[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i)
                   + "\nIcon=app\nExec=app --option %U\nCategories=Utility;Calendar;\n");
    }
    const std::shared_ptr<DesktopEntryReads> reads = LinuxApplications::entryReads();
    for (auto _ : state) {
        const DesktopApplicationScan scan = LinuxApplications::scan({folder}, *reads, DesktopEntryReads::Deadline, {});
        if (scan.applications().size() != count)
            state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(scan);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
// Wall time, because the reads run on other threads whose work this thread's CPU time would miss.
BENCHMARK(BM_ScanApplicationFolders)->Arg(300)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
