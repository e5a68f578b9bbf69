#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "BenchPanel.h"
#include "Ui/Media/AudioBars.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <sys/resource.h>

// The playing indicator in a shown panel-like window. Run with QT_QPA_PLATFORM=xcb and a DISPLAY
// for the paths the program takes on X11: over its black backdrop the X server shows frames
// rendered a second ahead where it has the Present extension, else each frame goes from the
// timer to the bars' own window; through Qt's repaint and flush off X11 and when a parent clips
// the bars. BM_AudioBarsPlayingSecond runs a second of playing on the real clock and timers: the
// CPU of the process (all threads) and its voluntary context switches, the wake-ups. The
// one-frame figures are the work of one timer tick where frames go one by one. The X server's
// share of the cost is not in these figures.

namespace {

// Hands the frame timer's work to the benchmark, which runs one frame per iteration.
class FrameScheduler final : public Scheduler
{
public:
    ScheduledTask after(Duration, std::function<void()>) override { return {}; }
    ScheduledTask every(Duration, Duration, std::function<void()> fn) override
    {
        frame = std::move(fn);
        return ScheduledTask(std::make_shared<ScheduledTask::State>());
    }
    void post(std::function<void()>) override { }

    std::function<void()> frame;
};

// A panel-like window with the bars in a row, pulsing over a black backdrop; with `clipped` a
// parent's clip the bars' own window could not follow keeps them on Qt's path.
struct PulsingBars
{
    PulsingBars(const Clock &clock, Scheduler &scheduler, bool clipped)
    {
        window.resize(600, 32);
        auto *row = new QWidget(&window);
        row->setGeometry(200, 0, 200, 32);
        bars = new AudioBars(clock, scheduler, row);
        bars->setGeometry(150, 6, int(AudioBars::Width), int(AudioBars::Height));
        if (clipped)
            row->setMask(QRegion(row->rect()) - QRegion(bars->x(), bars->y(), 1, 1));
        window.show();
        bars->setBackdrop(QColor(Qt::black));
        bars->configure(true, false, Qt::white);
    }
    const char *path() const
    {
        return bars->queuesFrames() ? "queued ahead" : bars->drawsOnOwnWindow() ? "own X11 window" : "Qt repaint";
    }

    QWidget window;
    AudioBars *bars = nullptr;
};

long voluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

void playingSeconds(benchmark::State &state, bool clipped)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    PulsingBars pulsing(clock, scheduler, clipped);
    // Past the first frames, whose refresh period is still a guess.
    runFor(1500);
    if (!pulsing.bars->isAnimating()) {
        state.SkipWithError("the bars did not start animating");
        return;
    }
    double cpu = 0;
    long switches = 0;
    for (auto _ : state) {
        const double before = processCpuMilliseconds();
        const long switchesBefore = voluntarySwitches();
        runFor(1000);
        cpu += processCpuMilliseconds() - before;
        switches += voluntarySwitches() - switchesBefore;
    }
    const double seconds = double(state.iterations());
    state.SetLabel(pulsing.path());
    state.counters["cpu_ms_per_s"] = cpu / seconds;
    state.counters["wakes_per_s"] = double(switches) / seconds;
}

void BM_AudioBarsPlayingSecond(benchmark::State &state) { playingSeconds(state, false); }
void BM_AudioBarsPlayingSecondThroughQt(benchmark::State &state) { playingSeconds(state, true); }

void runFrames(benchmark::State &state, bool clipped)
{
    SystemClock clock;
    FrameScheduler scheduler;
    PulsingBars pulsing(clock, scheduler, clipped);
    AudioBars *bars = pulsing.bars;
    QElapsedTimer waited;
    waited.start();
    while (!scheduler.frame && !bars->queuesFrames() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    if (bars->queuesFrames()) {
        state.SkipWithError("this server shows frames queued ahead: see BM_AudioBarsPlayingSecond");
        return;
    }
    if (!scheduler.frame) {
        state.SkipWithError("the bars did not start animating");
        return;
    }
    scheduler.frame();
    state.SetLabel(pulsing.path());
    for (auto _ : state)
        scheduler.frame();
}

void BM_AudioBarsFrame(benchmark::State &state) { runFrames(state, false); }
void BM_AudioBarsFrameThroughQt(benchmark::State &state) { runFrames(state, true); }

} // namespace

BENCHMARK(BM_AudioBarsPlayingSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AudioBarsPlayingSecondThroughQt)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AudioBarsFrame);
BENCHMARK(BM_AudioBarsFrameThroughQt);
