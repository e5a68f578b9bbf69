/*
 * Drives a panel frame animation with hand-advanced virtual time, so each step and completion can
 * be checked without real waiting. The same VirtualTime object fills both constructor arguments,
 * and nothing moves until advance is called. Lambdas passed to start record the applied frames and
 * count completions.
 */
#include "Ui/Notch/PanelFrameAnimation.h"

#include "TestSupport/VirtualTime.h"

#include <QtCore/QList>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(PanelFrameAnimationTest, StepsAlongTheCurveAndEndsExactlyOnTheTarget)
{
    VirtualTime time;
    PanelFrameAnimation animation(time, time);
    QList<QRectF> frames;
    int finished = 0;
    const QRectF from(0, 0, 100, 10);
    const QRectF to(0, 0, 300, 110);
    animation.start(
        from, to, 0.2, QEasingCurve(QEasingCurve::Linear), [&](const QRectF &f) { frames.append(f); },
        [&] { ++finished; });

    // The starting frame is applied inside start itself, before any time passes.
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.front(), from);
    EXPECT_TRUE(animation.isRunning());

    time.advance(96ms); // six steps of 16 ms: just under half way
    EXPECT_EQ(finished, 0);
    // The animation lasts 200 ms, so 96 ms gives a progress of 0.48: the width reaches 196 and the
    // height 58.
    EXPECT_NEAR(frames.back().width(), 100 + 200 * 0.48, 1e-9);
    EXPECT_NEAR(frames.back().height(), 10 + 100 * 0.48, 1e-9);
    // Every step moves towards the target.
    for (qsizetype i = 1; i < frames.size(); ++i) {
        EXPECT_GT(frames.at(i).width(), frames.at(i - 1).width());
    }

    time.advance(200ms);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(frames.back(), to);
    EXPECT_FALSE(animation.isRunning());
    // Completion must leave no timer scheduled.
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST(PanelFrameAnimationTest, ANewStartReplacesTheRunningAnimation)
{
    VirtualTime time;
    PanelFrameAnimation animation(time, time);
    int firstFinished = 0;
    int secondFinished = 0;
    QRectF last;
    const auto apply = [&](const QRectF &f) { last = f; };
    animation.start(QRectF(0, 0, 10, 10), QRectF(0, 0, 50, 50), 0.22, QEasingCurve(), apply, [&] { ++firstFinished; });
    time.advance(100ms);
    // Restarts from the last applied frame, so the panel continues from where it is; the replaced
    // run's completion must not fire, even a second later.
    animation.start(last, QRectF(0, 0, 20, 20), 0.22, QEasingCurve(), apply, [&] { ++secondFinished; });
    time.advance(1s);
    EXPECT_EQ(firstFinished, 0);
    EXPECT_EQ(secondFinished, 1);
    EXPECT_EQ(last, QRectF(0, 0, 20, 20));
}

TEST(PanelFrameAnimationTest, NoDurationAppliesAtOnceAndStopForgetsTheCompletion)
{
    VirtualTime time;
    PanelFrameAnimation animation(time, time);
    QRectF last;
    int finished = 0;
    // With a zero duration, the target and the completion both arrive before start returns.
    animation.start(
        QRectF(0, 0, 1, 1), QRectF(5, 5, 9, 9), 0, QEasingCurve(), [&](const QRectF &f) { last = f; },
        [&] { ++finished; });
    EXPECT_EQ(last, QRectF(5, 5, 9, 9));
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(animation.isRunning());

    animation.start(
        QRectF(0, 0, 1, 1), QRectF(0, 0, 40, 40), 0.22, QEasingCurve(), [&](const QRectF &f) { last = f; },
        [&] { ++finished; });
    time.advance(50ms);
    animation.stop();
    // Remembers the frame at the stop, to show that later time neither moves it nor completes the
    // run.
    const QRectF stoppedAt = last;
    time.advance(1s);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(last, stoppedAt);
}
