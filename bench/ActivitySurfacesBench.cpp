#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "BenchTurns.h"
#include "Ui/Activities/NotificationButton.h"
#include "Ui/Activities/TimerProgressView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

namespace {

// One frame of a running ring: the stroke's length for now and its repaint, as the frame timer
// does while a countdown is on screen.
void BM_TimerRingFrame(benchmark::State &state)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    QWidget window;
    window.resize(120, 120);
    auto *ring = new TimerProgressView(clock, scheduler, &window);
    ring->setGeometry(0, 0, 99, 99);
    window.show();
    // On screen, so the ring runs its deadline animation.
    for (int i = 0; i < 50 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents();
    TimerState timer;
    timer.running = true;
    timer.duration = 1500;
    timer.remaining = 1500;
    timer.endsAt = clock.now().addSecs(1500);
    ring->push(timer, 0, false, Qt::cyan);
    QImage image(ring->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        ring->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["animating"] = ring->isAnimating() ? 1 : 0;
}

// The bell's list at the queue's cap: sorting 100 entries by date and building their rows, the
// first screenful in the call and the rest in later turns. The time is the whole build;
// "longest_turn_ms" is the longest the main thread was held at once, per build.
void BM_NotificationListBuild(benchmark::State &state)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    QList<Notification> queue;
    const QDateTime now = clock.now();
    for (int i = 0; i < 100; ++i) {
        Notification n;
        n.title = QStringLiteral("Build %1 finished").arg(i);
        n.body = QStringLiteral("All 214 tests passed on the release branch; the artefacts are ready.");
        n.date = now.addSecs(-37 * ((i * 7) % 100));
        queue.append(n);
    }
    double longest = 0;
    for (auto _ : state) {
        BenchTurns turns;
        NotificationList list(clock, scheduler, nullptr, Qt::Widget);
        turns.run([&] { list.setNotifications(queue); });
        while (!list.isComplete())
            turns.run([] { QCoreApplication::processEvents(); });
        benchmark::DoNotOptimize(list.scrollArea());
        longest += turns.longest();
    }
    state.counters["longest_turn_ms"] = benchmark::Counter(longest, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK(BM_TimerRingFrame);
BENCHMARK(BM_NotificationListBuild)->Unit(benchmark::kMillisecond);
