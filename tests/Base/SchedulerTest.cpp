/*
 * Tests the work handed out as ScheduledTask by two schedulers: VirtualTime, whose clock moves
 * when a test calls advance(), and QtScheduler, which runs on the Qt event loop in real time. The
 * virtual tests can therefore state exact times and orders, while the Qt tests pump
 * processEvents() until something has happened or a time limit has passed. The returned handle
 * controls the work, so a test keeps it in a variable for as long as the work is meant to run. Two
 * smaller tests cover the wall clock of VirtualTime and the readings of SystemClock.
 */
#include "Base/Scheduler.h"

#include "Base/Clock.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QVariantAnimation>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

TEST(VirtualTimeTest, RunsDueWorkInDeadlineOrderWithTheClockAtEachDeadline)
{
    VirtualTime time;
    const auto start = time.uptime();
    std::vector<std::pair<int, std::chrono::nanoseconds>> ran;
    // Scheduled first but due second, so running work in scheduling order would fail the test.
    auto b = time.after(200ms, [&] { ran.emplace_back(2, time.uptime() - start); });
    auto a = time.after(100ms, [&] { ran.emplace_back(1, time.uptime() - start); });
    auto c = time.after(200ms, [&] { ran.emplace_back(3, time.uptime() - start); });
    time.advance(150ms);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].first, 1);
    // The work sees its own deadline, 100 ms, although the advance was for 150 ms: the clock stops
    // at a deadline on its way instead of jumping to the end.
    EXPECT_EQ(ran[0].second, 100ms);
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(b.isActive());
    time.advance(50ms);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[1].first, 2); // ties keep scheduling order
    EXPECT_EQ(ran[2].first, 3);
    EXPECT_EQ(time.uptime() - start, 200ms);
}

TEST(VirtualTimeTest, CancelledAndDestroyedHandlesNeverRun)
{
    VirtualTime time;
    int runs = 0;
    auto kept = time.after(10ms, [&] { ++runs; });
    kept.cancel();
    {
        // The handle goes out of scope before any time has passed, and that must cancel the work.
        auto dropped = time.after(10ms, [&] { ++runs; });
    }
    // Each callback adds a different amount, so the total tells which ones ran: 100 means the last
    // alone, while 110 would mean that the replaced task had survived.
    auto moved = time.after(10ms, [&] { runs += 10; });
    ScheduledTask target = std::move(moved);
    target = time.after(5ms, [&] { runs += 100; }); // replacing cancels the earlier one
    time.advance(1s);
    EXPECT_EQ(runs, 100);
    // Cancelled work must also leave the queue, not merely be skipped when it falls due.
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST(VirtualTimeTest, RepeatingWorkRunsEachIntervalAndCanCancelItself)
{
    VirtualTime time;
    int ticks = 0;
    // Declared before it is assigned, so that the callback can capture it by reference and cancel
    // it while it is running.
    ScheduledTask repeating;
    repeating = time.every(1s, 0ms, [&] {
        if (++ticks == 3)
            repeating.cancel();
    });
    time.advance(10s);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(repeating.isActive());
}

TEST(VirtualTimeTest, WorkScheduledByRunningWorkRunsWithinTheSameAdvance)
{
    VirtualTime time;
    std::vector<int> order;
    ScheduledTask inner;
    auto outer = time.after(1s, [&] {
        order.push_back(1);
        // Scheduled while the clock stands at 1 s, so it is due at 2 s, the very end of the
        // advance, which still counts. The posted work has no delay and comes before it, which
        // gives 1, 3, 2.
        inner = time.after(1s, [&] { order.push_back(2); });
        time.post([&] { order.push_back(3); });
    });
    time.advance(2s);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
}

TEST(VirtualTimeTest, WallClockFollowsUptimeAndCanBeSetAlone)
{
    VirtualTime time(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    time.advance(90s);
    EXPECT_EQ(time.now(), QDateTime(QDate(2026, 1, 1), QTime(0, 1, 30), Qt::UTC));
    const auto uptime = time.uptime();
    time.setWallTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(time.uptime(), uptime);
    EXPECT_EQ(time.now().date(), QDate(2030, 1, 1));
}

TEST(SystemClockTest, UptimeIsMonotonicAndWallTimeIsUtc)
{
    SystemClock clock;
    const auto first = clock.uptime();
    const auto second = clock.uptime();
    EXPECT_GE(second, first);
    EXPECT_GT(first.count(), 0);
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
}

TEST(QtSchedulerTest, OneShotRunsOnceAfterItsDelayAndCancelStopsIt)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    int runs = 0;
    int cancelledRuns = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    auto task = scheduler.after(30ms, [&] { ++runs; });
    auto cancelled = scheduler.after(10ms, [&] { ++cancelledRuns; });
    cancelled.cancel();
    bool posted = false;
    scheduler.post([&] { posted = true; });
    // The bound turns a timer that does not fire into a failed check instead of a hang.
    while (runs == 0 && elapsed.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(runs, 1);
    // One millisecond of slack below the 30 ms delay, since elapsed() gives whole milliseconds.
    // There is no upper bound, as a busy machine may run the timer late.
    EXPECT_GE(elapsed.elapsed(), 29);
    EXPECT_TRUE(posted);
    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_FALSE(task.isActive());
}

TEST(QtSchedulerTest, RepeatingTimerTicksUntilCancelled)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    int ticks = 0;
    ScheduledTask repeating;
    repeating = scheduler.every(5ms, 0ms, [&] {
        if (++ticks == 3)
            repeating.cancel();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    while (ticks < 3 && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Then many periods more, in which a timer still running would tick again.
    elapsed.restart();
    while (elapsed.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(ticks, 3);
}

TEST(QtSchedulerTest, FrameBeatTicksWithTheAnimationTimerUntilCancelled)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    // An animation of the program's own, stepped by the same timer.
    QVariantAnimation fade;
    fade.setStartValue(0.0);
    fade.setEndValue(1.0);
    // Ten seconds outlast the longest wait below, so the fade cannot finish and stop stepping
    // while beats are still being counted.
    fade.setDuration(10'000);
    int fadeSteps = 0;
    QObject::connect(&fade, &QVariantAnimation::valueChanged, [&] { ++fadeSteps; });
    std::vector<int> fadeStepsAtBeat;
    ScheduledTask beat;
    beat = scheduler.everyFrame([&] {
        // Notes how far the fade has come at this beat. Differences between neighbours then give
        // the steps between two beats; the first count has no neighbour before it and is not
        // checked.
        fadeStepsAtBeat.push_back(fadeSteps);
        if (fadeStepsAtBeat.size() == 4)
            beat.cancel();
    });
    fade.start();
    EXPECT_TRUE(fadeStepsAtBeat.empty()) << "nothing runs before the first frame";
    QElapsedTimer elapsed;
    elapsed.start();
    while (fadeStepsAtBeat.size() < 4 && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Then a few frames more, in which a beat still running would come again.
    elapsed.restart();
    while (elapsed.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(fadeStepsAtBeat.size(), 4u);
    EXPECT_FALSE(beat.isActive());
    // Both are stepped in the same passes: the fade moved exactly once between two beats.
    for (size_t i = 1; i < fadeStepsAtBeat.size(); ++i)
        EXPECT_EQ(fadeStepsAtBeat[i] - fadeStepsAtBeat[i - 1], 1) << i;
}
