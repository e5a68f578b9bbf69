/*
 * Tests a clock that takes occasional playback samples and works out the current position from the
 * last one, its rate and the uptime since then. The fixture drives it with virtual time and counts
 * change signals, so each update can be judged by whether it notified. Samples that agree with the
 * extrapolated position are stored silently, while jumps and changes of rate or duration notify. A
 * table at the end checks the limits of the extrapolation using an uptime set by hand.
 */
#include "Models/PlaybackClock.h"

#include "TestSupport/NonFinite.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Uptime set by hand, so a test can also step it backwards.
class ManualClock final : public Clock
{
public:
    // Wall time stands still here, so any movement of the position must come from uptime.
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC); }
    std::chrono::nanoseconds uptime() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    }
    // Starts well above zero, so stepping back three seconds still gives a positive uptime.
    double seconds = 5000;
};

class PlaybackClockTest : public ::testing::Test
{
protected:
    PlaybackClockTest()
    {
        // Clock and receiver live in the same thread, so the lambda runs inside update() and the
        // count is current when that call returns.
        QObject::connect(&clock, &PlaybackClock::changeNotificationsChanged, &clock, [this](quint64 value) {
            ++signalCount;
            lastSignalled = value;
        });
    }

    // Updates and reports whether the update notified.
    bool notifies(double elapsed, double duration, double rate)
    {
        // Compares before and after instead of totals, so the helper can be called repeatedly
        // within one test.
        const quint64 before = clock.changeNotifications();
        const int signalsBefore = signalCount;
        clock.update(elapsed, duration, rate);
        const bool raised = clock.changeNotifications() != before;
        EXPECT_EQ(signalCount - signalsBefore, raised ? 1 : 0) << "the counter and its signal move together";
        if (raised) {
            EXPECT_EQ(lastSignalled, clock.changeNotifications());
        }
        return raised;
    }

    // Must be declared before clock, which is built with a reference to it and has to be destroyed
    // first.
    VirtualTime time;
    PlaybackClock clock{time};
    int signalCount = 0;
    quint64 lastSignalled = 0;
};

} // namespace

TEST_F(PlaybackClockTest, StartsAtZeroAndStandsStill)
{
    EXPECT_EQ(clock.changeNotifications(), 0u);
    EXPECT_EQ(clock.receivedSamples(), 0u);
    time.advanceSeconds(30);
    EXPECT_DOUBLE_EQ(clock.elapsed(), 0);
    // The empty sample again changes nothing.
    EXPECT_FALSE(notifies(0, 0, 0));
    // A sample is counted even if it changes nothing.
    EXPECT_EQ(clock.receivedSamples(), 1u);
}

TEST_F(PlaybackClockTest, SanitisesNonFiniteAndNegativeInput)
{
    // Puts a moving sample in place first, so that falling back to the empty one is a visible
    // change.
    ASSERT_TRUE(notifies(10, 100, 1));
    // Stored as elapsed 0, duration 0, rate 0.
    EXPECT_TRUE(notifies(-5, NaN, Inf));
    // Had the infinite rate been kept, three seconds would have moved the position away from zero.
    time.advanceSeconds(3);
    EXPECT_DOUBLE_EQ(clock.elapsed(), 0);
    EXPECT_DOUBLE_EQ(clock.rate(), 0);
    EXPECT_FALSE(notifies(0, 0, 0)) << "the stored sample is exactly the empty one";
    EXPECT_FALSE(notifies(NaN, -Inf, -NaN));

    // A negative rate is kept.
    EXPECT_TRUE(notifies(10, 0, -1));
    EXPECT_DOUBLE_EQ(clock.rate(), -1);
}

TEST_F(PlaybackClockTest, RepeatedPausedSampleCountsButChangesNothing)
{
    ASSERT_TRUE(notifies(30, 120, 0));
    time.advanceSeconds(10);
    EXPECT_FALSE(notifies(30, 120, 0));
    EXPECT_FALSE(notifies(30, 120, 0));
    EXPECT_EQ(clock.receivedSamples(), 3u);
    // Just the first of the three samples changed anything.
    EXPECT_EQ(clock.changeNotifications(), 1u);
    EXPECT_DOUBLE_EQ(clock.elapsed(), 30);
}

TEST_F(PlaybackClockTest, SamplesNearTheExtrapolationReanchorWithoutNotifying)
{
    ASSERT_TRUE(notifies(10, 300, 1));
    time.advanceSeconds(5);
    EXPECT_DOUBLE_EQ(clock.elapsed(), 15);
    // The extrapolation says 15, so 15.05 is close enough to pass silently.
    EXPECT_FALSE(notifies(15.05, 300, 1));
    // Re-anchored on the new sample, not still running from the old one.
    time.advanceSeconds(1);
    // One second after 15.05. The old anchor would give 16.
    EXPECT_DOUBLE_EQ(clock.elapsed(), 16.05);

    time.advanceSeconds(5);
    // Five more seconds lead to 21.05, and 22 is 0.95 beyond that.
    EXPECT_TRUE(notifies(22, 300, 1)) << "0.95 seconds off the extrapolation is a jump";
    EXPECT_DOUBLE_EQ(clock.elapsed(), 22);
    EXPECT_EQ(clock.changeNotifications(), 2u);
    EXPECT_EQ(clock.receivedSamples(), 3u);
}

TEST_F(PlaybackClockTest, ADepartureOfExactlyTheToleranceDoesNotNotify)
{
    ASSERT_TRUE(notifies(0, 300, 1));
    // The tolerance is 0.1 and a difference of just that much still passes. The sample is stored
    // all the same, so the next line measures from 0.1.
    EXPECT_FALSE(notifies(0.1, 300, 1)); // same uptime: the extrapolation is the stored 0
    EXPECT_TRUE(notifies(0.1 + 0.1 + 1e-9, 300, 1));
    time.advanceSeconds(2);
    // The stored 0.2 has run on to 2.2 in two seconds, and the sample lies 0.11 behind it.
    EXPECT_TRUE(notifies(2.2 - 0.11, 300, 1)) << "falling behind counts as much as running ahead";
}

TEST_F(PlaybackClockTest, SeeksWhilePausedAndChangesOfRateOrDurationNotify)
{
    ASSERT_TRUE(notifies(40, 200, 0));
    EXPECT_TRUE(notifies(80, 200, 0)) << "seek while paused";
    EXPECT_TRUE(notifies(80, 200, 1)) << "resume at the same position";
    time.advanceSeconds(2);
    // 80 plus two seconds at rate 1 is 82, so the position fits and the changed rate alone causes
    // the notification.
    EXPECT_TRUE(notifies(82, 200, 0)) << "pause where the extrapolation says";
    EXPECT_TRUE(notifies(82, 200, 2)) << "faster";
    time.advanceSeconds(1);
    // 82 plus one second at rate 2 is 84, so here the new duration is the sole reason.
    EXPECT_TRUE(notifies(84, 250, 2)) << "new item length, position as extrapolated";
    EXPECT_EQ(clock.changeNotifications(), 6u);
}

TEST_F(PlaybackClockTest, ObserversReadTheNewSampleWhenNotified)
{
    ASSERT_TRUE(notifies(5, 100, 1));
    time.advanceSeconds(1);
    // A position is never negative, so -1 shows that the observer has not run.
    double seen = -1;
    QObject::connect(&clock, &PlaybackClock::changeNotificationsChanged, &clock,
                     [this, &seen](quint64) { seen = clock.elapsed(); });
    // An observer called before the sample was stored would read 6, the old 5 plus one second.
    clock.update(50, 100, 1);
    EXPECT_DOUBLE_EQ(seen, 50);
}

TEST(PlaybackClockExtrapolationTest, ClampsToTheItemAndNeverRunsBackwardsPastZero)
{
    struct Case
    {
        const char *what;
        double elapsed, duration, rate, after, expected;
    };
    // In the first case 99.5 plus 2 is 101.5, cut to the length of 100. A duration of 0 means
    // unknown and sets no upper limit. With rate -2 for five seconds, 1 would become -9 and is
    // held at 0. Ten seconds at 1e308 exceed the range of a double, so the sampled 5 stays.
    const Case cases[] = {
        {"stops at the end of the item", 99.5, 100, 1, 2, 100},
        {"runs on when the length is unknown", 99.5, 0, 1, 2, 101.5},
        {"plays at the stored rate", 10, 100, 1.5, 4, 16},
        {"a negative rate stops at zero", 1, 100, -2, 5, 0},
        {"an overflowing position keeps the sampled one", 5, 0, 1e308, 10, 5},
        {"an uptime before the sample counts as no time", 20, 100, 1, -3, 20},
    };
    for (const auto &c : cases) {
        ManualClock uptime;
        PlaybackClock clock(uptime);
        clock.update(c.elapsed, c.duration, c.rate);
        // Uptime is moved after the update, so the sample is anchored at 5000 and after is the
        // time passed since then. It may be negative.
        uptime.seconds += c.after;
        EXPECT_DOUBLE_EQ(clock.elapsed(), c.expected) << c.what;
    }
}
