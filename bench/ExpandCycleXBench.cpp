#include "BenchPanel.h"
#include "Ui/Common/QtX11Connection.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <sys/resource.h>
#include <sys/socket.h>

#if defined(TESSARYN_HAVE_XCB)
#include <xcb/xcb.h>
#endif

// One expand and collapse of the playing panel on a real X server, whose share of the work the
// off-screen figures leave out: the pixels of every frame reach the server and are drawn there.
// Run on an X display with a window manager and the xcb platform, the way the program runs:
//   QT_QPA_PLATFORM=xcb DISPLAY=:n tessaryn_bench --benchmark_filter=ExpandCollapseCycleOnX
// Elsewhere it is skipped.

namespace {

// The X server's process, from the credentials of the connection's other end; 0 when unknown
// (a server on another machine, or not on X).
pid_t serverProcess()
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *connection = QtX11Connection::connection();
    if (!connection)
        return 0;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(xcb_get_file_descriptor(connection), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return 0;
    return peer.pid;
#else
    return 0;
#endif
}

// The CPU time a process has run so far, in milliseconds, from the scheduler's own account.
double processRunMilliseconds(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().split(' ').value(0).toDouble() / 1e6;
}

long contextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The CPU of the program and of the X server per cycle above what both spend in the same time
// with the panel at rest, the program's context switches, and the frames drawn while expanding.
void BM_ExpandCollapseCycleOnX(benchmark::State &state)
{
    const pid_t server = serverProcess();
    if (QGuiApplication::platformName() != QLatin1StringView("xcb") || server <= 0) {
        state.SkipWithError("needs the xcb platform on a local X server");
        return;
    }
    PlayingPanel panel;
    if (!panel.ready()) {
        state.SkipWithError("no panel");
        return;
    }
    // Long enough for the last frame's pixels to be drawn by the server.
    constexpr int Settle = 150;
    const auto restingRates = [&] {
        QElapsedTimer clock;
        clock.start();
        const double program = processCpuMilliseconds();
        const double x = processRunMilliseconds(server);
        const long switches = contextSwitches();
        runFor(1000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        return std::array<double, 3>{(processCpuMilliseconds() - program) / seconds,
                                     (processRunMilliseconds(server) - x) / seconds,
                                     double(contextSwitches() - switches) / seconds};
    };
    panel.toggle(false);
    runFor(300);
    const std::array<double, 3> rest = restingRates();

    PaintCounter counter;
    counter.watch(panel.panel());
    double program = 0;
    double x = 0;
    double switches = 0;
    double frames = 0;
    NotchView *first = panel.view();
    const quint64 stillsBefore = first ? first->stillTakes() : 0;
    const quint64 stillPixelsBefore = first ? first->stillAllocations() : 0;
    const quint64 buildsBefore = first ? first->contentBuilds() : 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const double programBefore = processCpuMilliseconds();
        const double xBefore = processRunMilliseconds(server);
        const long switchesBefore = contextSwitches();
        for (const bool expand : {true, false}) {
            NotchView *view = panel.view();
            const int paintsBefore = counter.paints.value(view);
            panel.toggle(expand);
            counter.watch(panel.panel());
            if (expand)
                frames += counter.paints.value(view) - paintsBefore;
            runFor(Settle);
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        program += processCpuMilliseconds() - programBefore - rest[0] * seconds;
        x += processRunMilliseconds(server) - xBefore - rest[1] * seconds;
        switches += double(contextSwitches() - switchesBefore) - rest[2] * seconds;
    }
    const double cycles = double(state.iterations());
    // The same view all along: the panel stays up while it expands and collapses.
    if (panel.view() == first && first) {
        state.counters["stills_per_cycle"] = double(first->stillTakes() - stillsBefore) / cycles;
        state.counters["still_pixels_per_cycle"] = double(first->stillAllocations() - stillPixelsBefore) / cycles;
        state.counters["content_builds_per_cycle"] = double(first->contentBuilds() - buildsBefore) / cycles;
    }
    state.counters["cpu_ms_per_cycle"] = program / cycles;
    state.counters["x_server_ms_per_cycle"] = x / cycles;
    state.counters["switches_per_cycle"] = switches / cycles;
    state.counters["expand_frames"] = frames / cycles;
    state.counters["resting_cpu_ms_per_s"] = rest[0];
    state.counters["resting_x_server_ms_per_s"] = rest[1];
}
BENCHMARK(BM_ExpandCollapseCycleOnX)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
