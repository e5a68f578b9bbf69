#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Ui/Media/MivoAudioBars.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <memory>

// One frame of the playing indicator in a shown panel-like window, as the frame timer draws it:
// over its black backdrop, straight to its own window on X11 (run with QT_QPA_PLATFORM=xcb and a
// DISPLAY), through Qt's repaint and flush elsewhere, and through Qt's repaint when a parent clips
// it. The X server's share of the cost is not in these figures.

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

void runFrames(benchmark::State &state, bool clipped)
{
    SystemClock clock;
    FrameScheduler scheduler;
    QWidget window;
    window.resize(600, 32);
    auto *row = new QWidget(&window);
    row->setGeometry(200, 0, 200, 32);
    auto *bars = new MivoAudioBars(clock, scheduler, row);
    bars->setGeometry(150, 6, int(MivoAudioBars::Width), int(MivoAudioBars::Height));
    // A parent's clip the bars' own window could not follow keeps them on Qt's path.
    if (clipped)
        row->setMask(QRegion(row->rect()) - QRegion(bars->x(), bars->y(), 1, 1));
    window.show();
    bars->setBackdrop(QColor(Qt::black));
    bars->configure(true, false, Qt::white);
    QElapsedTimer waited;
    waited.start();
    while (!scheduler.frame && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    if (!scheduler.frame) {
        state.SkipWithError("the bars did not start animating");
        return;
    }
    scheduler.frame();
    state.SetLabel(bars->drawsOnOwnWindow() ? "own X11 window" : "Qt repaint");
    for (auto _ : state)
        scheduler.frame();
}

void BM_AudioBarsFrame(benchmark::State &state) { runFrames(state, false); }
void BM_AudioBarsFrameThroughQt(benchmark::State &state) { runFrames(state, true); }

} // namespace

BENCHMARK(BM_AudioBarsFrame);
BENCHMARK(BM_AudioBarsFrameThroughQt);
