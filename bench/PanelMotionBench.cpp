#include "BenchPanel.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchPanelController.h"
#include "Ui/Notch/NotchView.h"

#include <QtCore/QElapsedTimer>

#include <benchmark/benchmark.h>

// The panel as a user meets it, on the real clock and timers: a track playing, the collapsed
// panel pulsing its playback bars, and the panel expanding and collapsing. The off-screen
// platform paints into memory, so the figures are the program's own work without a window
// system's; the process's CPU time counts every thread, the painting helpers among them.

namespace {

// A second of a playing track with the panel collapsed: the CPU the process spends (all
// threads), how often the bars are drawn, and what else is drawn with them.
void BM_PlayingCollapsedSecond(benchmark::State &state)
{
    PlayingPanel panel;
    if (!panel.ready()) {
        state.SkipWithError("no pulsing bars in the collapsed panel");
        return;
    }
    PaintCounter counter;
    counter.watch(panel.panel());
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuMilliseconds();
        runFor(1000);
        cpu += processCpuMilliseconds() - before;
    }
    const double seconds = double(state.iterations());
    int others = 0;
    for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it) {
        if (it.key() != panel.bars())
            others += it.value();
    }
    state.counters["cpu_ms_per_s"] = cpu / seconds;
    state.counters["bar_frames_per_s"] = counter.paints.value(panel.bars()) / seconds;
    state.counters["other_paints_per_s"] = others / seconds;
}
BENCHMARK(BM_PlayingCollapsedSecond)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the bars: the work of one timer tick.
void BM_PlayingBarsFrame(benchmark::State &state)
{
    PlayingPanel panel;
    AudioBars *bars = panel.bars();
    if (!panel.ready()) {
        state.SkipWithError("no pulsing bars in the collapsed panel");
        return;
    }
    for (auto _ : state)
        bars->repaint();
}
BENCHMARK(BM_PlayingBarsFrame)->Unit(benchmark::kMicrosecond);

// One expand and collapse through the store, each run to the end of its animation: the CPU of
// the process per cycle above what the idle panel spends in the same time, the frames drawn
// during the expansion and how often the window was resized.
void BM_ExpandCollapseCycle(benchmark::State &state)
{
    PlayingPanel panel;
    if (!panel.ready()) {
        state.SkipWithError("no panel");
        return;
    }
    Store &store = panel.bench.store;
    NotchPanelController &controller = *panel.controller;
    const quint32 id = controller.displayIds().first();
    // What the panel spends while nothing changes, over the same time as a cycle.
    constexpr int Settle = 150;
    const auto idleRate = [&](bool expanded) {
        expanded ? store.expand() : store.collapse();
        runUntil([&] { return !controller.isLayoutPending() && !controller.isAnimating(id); }, 2000);
        runFor(300);
        const double before = processCpuMilliseconds();
        runFor(1000);
        return processCpuMilliseconds() - before; // ms per second
    };
    const double idleExpanded = idleRate(true);
    const double idleCollapsed = idleRate(false);

    PaintCounter counter;
    counter.watch(panel.panel());
    double cpu = 0;
    double expandFrames = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const double before = processCpuMilliseconds();
        double elapsed[2] = {0, 0};
        for (const bool expand : {true, false}) {
            clock.start();
            NotchView *view = panel.view();
            const int paintsBefore = counter.paints.value(view);
            // New content is made when the panel changes: watch it too.
            expand ? store.expand() : store.collapse();
            counter.watch(panel.panel());
            runUntil([&] { return !controller.isLayoutPending() && !controller.isAnimating(id); }, 2000);
            if (expand)
                expandFrames += counter.paints.value(view) - paintsBefore;
            runFor(Settle);
            elapsed[expand ? 0 : 1] = double(clock.nsecsElapsed()) / 1e6;
        }
        const double used = processCpuMilliseconds() - before;
        cpu += used - (elapsed[0] * idleExpanded + elapsed[1] * idleCollapsed) / 1000;
    }
    const double cycles = double(state.iterations());
    state.counters["cpu_ms_per_cycle"] = cpu / cycles;
    state.counters["expand_frames"] = expandFrames / cycles;
    state.counters["window_resizes_per_cycle"] = counter.resizes / cycles;
    state.counters["idle_expanded_ms_per_s"] = idleExpanded;
    state.counters["idle_collapsed_ms_per_s"] = idleCollapsed;
}
BENCHMARK(BM_ExpandCollapseCycle)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
