#include "Ui/Activities/TimerProgressView.h"

#include "TestSupport/NonFinite.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "TestSupport/VirtualTime.h"

#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

class TimerProgressViewTest : public ::testing::Test
{
protected:
    // The off-screen platform has no window manager to raise, grab or size windows.
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};

    // A ring of 99 by 99 (a 93-point circle) in a shown window.
    TimerProgressView &shownRing()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(120, 120);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        m_ring = new TimerProgressView(m_time, m_time, m_window.get());
        m_ring->setFixedSize(99, 99);
        column->addWidget(m_ring, 0, Qt::AlignLeft | Qt::AlignTop);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_time.runPending();
        return *m_ring;
    }

    TimerState running(double remaining, double duration, double endsIn)
    {
        TimerState timer;
        timer.running = true;
        timer.remaining = remaining;
        timer.duration = duration;
        timer.endsAt = m_time.now().addMSecs(qint64(std::llround(endsIn * 1000)));
        timer.notificationIdentifier = QStringLiteral("Tessaryn.timer.1");
        return timer;
    }

    static TimerState paused(double remaining, double duration)
    {
        TimerState timer;
        timer.remaining = remaining;
        timer.duration = duration;
        return timer;
    }

    // Whether the stroke covers the point of the circle at `degrees` clockwise from the top.
    bool inkAt(const QImage &image, double degrees) const
    {
        const QRectF arc = m_ring->arcRect();
        const double radius = arc.width() / 2;
        const double a = degrees * std::numbers::pi / 180;
        const QPoint p(int(std::lround(arc.center().x() + radius * std::sin(a))),
                       int(std::lround(arc.center().y() - radius * std::cos(a))));
        return ViewRendering::inkCount(image, QRect(p - QPoint(1, 1), QSize(3, 3)), 60) > 0;
    }

    QImage render() { return ViewRendering::renderOnPanel(*m_ring, m_ring->size()); }

    VirtualTime m_time;
    std::unique_ptr<QWidget> m_window;
    TimerProgressView *m_ring = nullptr;
};

} // namespace

TEST_F(TimerProgressViewTest, FractionOfTheRecord)
{
    struct Case
    {
        double remaining;
        double duration;
        double expected;
    };
    // The divisor is at least one second; what is not a number or not finite gives 0.
    const Case cases[] = {{0.5, 0.5, 0.5}, {0, 0, 0},    {30, 60, 0.5}, {90, 60, 1},
                          {30, NaN, 0},    {NaN, 60, 0}, {Inf, 60, 0},  {-5, 60, 0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TimerProgressView::fraction(paused(c.remaining, c.duration), m_time.now()), c.expected)
            << c.remaining << " of " << c.duration;
}

TEST_F(TimerProgressViewTest, RingRunsDownToTheDeadlineOnVirtualTime)
{
    TimerProgressView &ring = shownRing();
    ring.push(running(60, 60, 60), 0, false, Qt::white);
    EXPECT_TRUE(ring.isAnimating());
    EXPECT_EQ(ring.modelStrokeEnd(), 0);
    EXPECT_DOUBLE_EQ(ring.presentationStrokeEnd(), 1);

    m_time.advanceSeconds(15);
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.75, 1e-9);
    // Three quarters of the circle from the top, clockwise: 3, 6 and 9 o'clock are drawn,
    // half past 10 is not.
    QImage image = render();
    EXPECT_TRUE(inkAt(image, 90));
    EXPECT_TRUE(inkAt(image, 180));
    EXPECT_TRUE(inkAt(image, 260));
    EXPECT_FALSE(inkAt(image, 300));

    m_time.advanceSeconds(30);
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.25, 1e-9);
    image = render();
    EXPECT_TRUE(inkAt(image, 80));
    EXPECT_FALSE(inkAt(image, 120));

    // At the deadline the animation is over and the ring is empty.
    m_time.advanceSeconds(16);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(ring.presentationStrokeEnd(), 0);
    EXPECT_EQ(ViewRendering::inkCount(render(), m_ring->rect()), 0);
}

TEST_F(TimerProgressViewTest, OneRepaintTimerWhileRunningNoneWhileStill)
{
    TimerProgressView &ring = shownRing();
    ring.push(running(1500, 1500, 1500), 0, false, Qt::white);
    ASSERT_EQ(m_time.pendingCount(), 1);
    m_time.advanceSeconds(10);
    EXPECT_EQ(m_time.pendingCount(), 1);
    EXPECT_TRUE(ring.isAnimating());
    // A paused ring holds no repaint work at all.
    ring.push(paused(700, 1500), 0, false, Qt::white);
    EXPECT_EQ(m_time.pendingCount(), 0);
}

TEST_F(TimerProgressViewTest, EndDateBeyondTheDurationHoldsTheRingFull)
{
    TimerProgressView &ring = shownRing();
    // The clock was set back: 90 s to the end of a 60 s countdown.
    ring.push(running(60, 60, 90), 0, false, Qt::white);
    m_time.advanceSeconds(29);
    EXPECT_DOUBLE_EQ(ring.presentationStrokeEnd(), 1);
    m_time.advanceSeconds(31);
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.5, 1e-9);
    m_time.advanceSeconds(31);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(ring.presentationStrokeEnd(), 0);
}

TEST_F(TimerProgressViewTest, StaticRings)
{
    TimerProgressView &ring = shownRing();
    // Paused: the stored remaining over the duration, no animation.
    ring.push(paused(45, 60), 0, false, Qt::white);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_DOUBLE_EQ(ring.modelStrokeEnd(), 0.75);
    // Half a second of a half-second countdown is half a ring.
    ring.push(paused(0.5, 0.5), 0, false, Qt::white);
    EXPECT_DOUBLE_EQ(ring.modelStrokeEnd(), 0.5);
    // A deadline already past: empty and still, though the record still runs.
    ring.push(running(10, 60, -1), 0, false, Qt::white);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(ring.modelStrokeEnd(), 0);
    EXPECT_EQ(ViewRendering::inkCount(render(), m_ring->rect()), 0);
    // Not finite: empty.
    ring.push(paused(NaN, NaN), 0, false, Qt::white);
    EXPECT_EQ(ring.modelStrokeEnd(), 0);
}

TEST_F(TimerProgressViewTest, PushesKeepOrRestartTheAnimation)
{
    TimerProgressView &ring = shownRing();
    TimerState timer = running(60, 60, 60);
    ring.push(timer, 0, false, Qt::white);
    m_time.advanceSeconds(20);
    const double before = ring.presentationStrokeEnd();

    // The same record again (a re-render) and a new colour keep the run going.
    ring.push(timer, 0, false, Qt::red);
    EXPECT_TRUE(ring.isAnimating());
    EXPECT_DOUBLE_EQ(ring.presentationStrokeEnd(), before);
    EXPECT_EQ(ring.color(), QColor(Qt::red));
    m_time.advanceSeconds(10);
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.5, 1e-9);

    // A new notification identifier restarts from the fraction of now: no visible jump.
    timer.notificationIdentifier = QStringLiteral("Tessaryn.timer.2");
    ring.push(timer, 0, false, Qt::red);
    EXPECT_TRUE(ring.isAnimating());
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.5, 1e-9);
    // So does a new clock revision.
    m_time.advanceSeconds(6);
    ring.push(timer, 1, false, Qt::red);
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.4, 1e-9);
    m_time.advanceSeconds(12);
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.2, 1e-9);

    // New bounds rebuild the circle; the run continues.
    m_ring->setFixedSize(61, 61);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(ring.isAnimating());
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.2, 1e-9);
    EXPECT_EQ(ring.arcRect(), QRectF(3, 3, 55, 55));
}

TEST_F(TimerProgressViewTest, OffScreenRingsHoldNoAnimation)
{
    TimerProgressView &ring = shownRing();
    ring.push(running(60, 60, 60), 0, false, Qt::white);
    m_time.advanceSeconds(30);
    QJsonObject snapshot = ring.motionSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("animationCount")).toInt(), 1);
    EXPECT_TRUE(snapshot.value(QStringLiteral("visible")).toBool());
    EXPECT_NEAR(snapshot.value(QStringLiteral("fraction")).toDouble(), 0.5, 1e-9);
    EXPECT_NEAR(snapshot.value(QStringLiteral("remaining")).toDouble(), 30, 1e-9);

    m_window->hide();
    snapshot = ring.motionSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("animationCount")).toInt(), 0);
    EXPECT_FALSE(snapshot.value(QStringLiteral("visible")).toBool());
    EXPECT_NEAR(ring.modelStrokeEnd(), 0.5, 1e-9);
    m_time.runPending();
    // Nothing wakes for a ring nobody sees.
    EXPECT_EQ(m_time.pendingCount(), 0);

    m_time.advanceSeconds(15);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_time.runPending();
    snapshot = ring.motionSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("animationCount")).toInt(), 1);
    EXPECT_NEAR(ring.presentationStrokeEnd(), 0.25, 1e-9);

    // Zero-sized: static.
    m_ring->setFixedSize(0, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ring.isAnimating());
}

TEST_F(TimerProgressViewTest, ReduceMotionStepsOnceASecond)
{
    TimerProgressView &ring = shownRing();
    ring.push(running(60, 60, 60), 0, true, Qt::white);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_DOUBLE_EQ(ring.modelStrokeEnd(), 1);
    m_time.advance(std::chrono::milliseconds(1500));
    EXPECT_NEAR(ring.modelStrokeEnd(), 59.0 / 60, 1e-9);
    m_time.advanceSeconds(1);
    EXPECT_NEAR(ring.modelStrokeEnd(), 58.0 / 60, 1e-9);
    // Turned off: live again, from the fraction of now.
    ring.push(running(60, 60, 60), 0, false, Qt::white);
    EXPECT_TRUE(ring.isAnimating());
}

TEST_F(TimerProgressViewTest, RetiredRingNeverAnimates)
{
    TimerProgressView &ring = shownRing();
    ring.push(running(60, 60, 60), 0, false, Qt::white);
    ring.retire();
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_FALSE(ring.motionSnapshot().value(QStringLiteral("visible")).toBool());
    ring.push(running(30, 60, 30), 1, false, Qt::white);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(m_time.pendingCount(), 0);
    // Moved into another window: still out of service.
    QWidget other;
    ring.setParent(&other);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ring.show();
    m_time.runPending();
    EXPECT_FALSE(ring.isAnimating());
}

TEST_F(TimerProgressViewTest, MotionSnapshotsWalkTheTree)
{
    QWidget empty;
    new QWidget(&empty);
    EXPECT_TRUE(TimerProgressView::motionSnapshots(&empty).isEmpty());
    EXPECT_TRUE(TimerProgressView::motionSnapshots(nullptr).isEmpty());

    TimerProgressView &ring = shownRing();
    ring.push(paused(30, 60), 0, false, Qt::white);
    // A ring given as the root is its own one snapshot, and rings inside a ring are not sought.
    new TimerProgressView(m_time, m_time, &ring);
    const QJsonArray own = TimerProgressView::motionSnapshots(&ring);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.at(0).toObject().keys(),
              (QStringList{"animationCount", "fraction", "reduceMotion", "remaining", "running", "visible"}));
    EXPECT_FALSE(own.at(0).toObject().value(QStringLiteral("running")).toBool());
    auto *second = new TimerProgressView(m_time, m_time, m_window.get());
    second->push(running(60, 60, 60), 0, true, Qt::white);
    const QJsonArray all = TimerProgressView::motionSnapshots(m_window.get());
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all.at(1).toObject().value(QStringLiteral("reduceMotion")).toBool());
}

TEST_F(TimerProgressViewTest, CaptureShowsTheCurrentPresentationAndRestores)
{
    TimerProgressView &ring = shownRing();
    ring.push(running(60, 60, 60), 0, false, Qt::white);
    auto *still = new TimerProgressView(m_time, m_time, m_window.get());
    still->push(paused(15, 60), 0, false, Qt::white);
    m_time.advanceSeconds(30);

    double during = -1;
    double stillDuring = -1;
    QImage capture;
    TimerProgressView::withCurrentPresentation(m_window.get(), [&] {
        during = ring.modelStrokeEnd();
        stillDuring = still->modelStrokeEnd();
        capture = render();
    });
    EXPECT_NEAR(during, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(stillDuring, 0.25);
    EXPECT_TRUE(inkAt(capture, 170));
    EXPECT_FALSE(inkAt(capture, 200));
    EXPECT_EQ(ring.modelStrokeEnd(), 0);
    EXPECT_DOUBLE_EQ(still->modelStrokeEnd(), 0.25);

    bool ran = false;
    QWidget bare;
    TimerProgressView::withCurrentPresentation(&bare, [&] { ran = true; });
    EXPECT_TRUE(ran);
}
