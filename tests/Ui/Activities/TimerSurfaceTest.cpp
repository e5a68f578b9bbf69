#include "Ui/Activities/TimerSurface.h"

#include "Services/Activities/ActivityTimer.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Activities/TimerProgressView.h"
#include "Ui/Activities/TimerText.h"
#include "Ui/Common/PillButton.h"
#include "Ui/Notch/NotchViewFixture.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include <gtest/gtest.h>

namespace {

class TimerSurfaceTest : public NotchViewFixture
{
protected:
    // The off-screen platform has no window manager to raise, grab or size windows.
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};

    TimerSurface &surface()
    {
        startStore(visiblePreferences());
        m_surface = std::make_unique<TimerSurface>(m_store->timerPanel(), m_time, m_time, QColor(Qt::cyan), false);
        m_surface->resize(400, 200);
        m_surface->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_surface.get()));
        return *m_surface;
    }

    // New parts of a shown view appear on the next turn of the event loop.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        m_time.runPending();
    }

    std::unique_ptr<TimerSurface> m_surface;
};

} // namespace

TEST_F(TimerSurfaceTest, CountdownTextForms)
{
    struct Case
    {
        double remaining;
        const char *text;
    };
    // Rounded up to whole seconds; hours appear from one hour on.
    const Case cases[] = {{59.2, "1:00"}, {3599.5, "1:00:00"}, {0.4, "0:01"},      {0, "0:00"},
                          {61, "1:01"},   {3725, "1:02:05"},   {36000, "10:00:00"}};
    const QDateTime now = m_time.now();
    for (const Case &c : cases) {
        TimerState timer;
        timer.remaining = c.remaining;
        timer.duration = 36000;
        EXPECT_EQ(TimerText::textFor(timer, now), QString::fromUtf8(c.text)) << c.remaining;
    }
    // A running record counts from its end date, not its stored remaining time.
    TimerState timer;
    timer.running = true;
    timer.remaining = 300;
    timer.duration = 300;
    timer.endsAt = now.addSecs(-1);
    EXPECT_EQ(TimerText::textFor(timer, now), QStringLiteral("0:00"));
}

TEST_F(TimerSurfaceTest, IdleLayoutOffersFourPresets)
{
    TimerSurface &view = surface();
    EXPECT_FALSE(view.isActive());
    EXPECT_EQ(view.ring(), nullptr);
    const QList<QAbstractButton *> tiles = view.presetTiles();
    ASSERT_EQ(tiles.size(), 4);
    QStringList labels;
    for (QAbstractButton *tile : tiles)
        labels.append(tile->accessibleName());
    EXPECT_EQ(labels,
              (QStringList{"Start 1 minute timer", "Start 5 minute timer", "Start 15 minute timer",
                           "Start 25 minute timer"}));
    // The tiles share the row's width and are 63 high.
    EXPECT_EQ(tiles.first()->height(), 63);
    EXPECT_NEAR(tiles.first()->width(), tiles.last()->width(), 1);
    EXPECT_GT(tiles.first()->width(), 80);

    QTest::mouseClick(tiles.at(1), Qt::LeftButton);
    EXPECT_TRUE(m_store->activities().timer().state().running);
    EXPECT_EQ(m_store->activities().timer().state().duration, 300);
    EXPECT_TRUE(view.isActive());
}

TEST_F(TimerSurfaceTest, RunningPausedAndCancelled)
{
    TimerSurface &view = surface();
    m_store->activities().timer().start(300);
    settle();
    ASSERT_TRUE(view.isActive());
    QPointer<TimerProgressView> ring = view.ring();
    ASSERT_TRUE(ring);
    EXPECT_EQ(view.caption(), QStringLiteral("Time remaining"));
    EXPECT_EQ(view.countdown()->text(), QStringLiteral("5:00"));
    EXPECT_EQ(view.countdown()->accessibleName(), QStringLiteral("5:00 remaining"));
    EXPECT_EQ(view.pauseButton()->label(), QStringLiteral("Pause"));
    EXPECT_EQ(view.pauseButton()->symbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(view.cancelButton()->label(), QStringLiteral("Cancel"));
    EXPECT_TRUE(ring->isAnimating());
    EXPECT_EQ(ring->color(), QColor(Qt::cyan));

    // The countdown ticks once a second; the ring needs no push for it.
    m_time.advanceSeconds(2);
    EXPECT_EQ(view.countdown()->text(), QStringLiteral("4:58"));
    EXPECT_NEAR(ring->presentationStrokeEnd(), 298.0 / 300, 1e-6);

    QTest::mouseClick(view.pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(m_store->activities().timer().state().running);
    EXPECT_EQ(view.ring(), ring.data());
    EXPECT_EQ(view.caption(), QStringLiteral("Timer paused"));
    EXPECT_EQ(view.pauseButton()->label(), QStringLiteral("Resume"));
    EXPECT_EQ(view.pauseButton()->symbol(), QStringLiteral("play.fill"));
    EXPECT_FALSE(ring->isAnimating());
    EXPECT_NEAR(ring->modelStrokeEnd(), 298.0 / 300, 1e-6);
    m_time.advanceSeconds(5);
    EXPECT_EQ(view.countdown()->text(), QStringLiteral("4:58"));

    QTest::mouseClick(view.pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(m_store->activities().timer().state().running);
    EXPECT_TRUE(ring->isAnimating());

    // Cancelled: back to the presets, and the ring is out of service at once.
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(view.isActive());
    EXPECT_EQ(view.presetTiles().size(), 4);
    ASSERT_TRUE(ring); // deleted on a later turn of the event loop
    EXPECT_TRUE(ring->isRetired());
    EXPECT_FALSE(ring->isAnimating());
}

TEST_F(TimerSurfaceTest, ShortPausedAndOverdueTimersStayActive)
{
    TimerSurface &view = surface();
    runTimer(0.4, false);
    ASSERT_TRUE(view.isActive());
    EXPECT_EQ(view.countdown()->text(), QStringLiteral("0:01"));
    EXPECT_EQ(view.caption(), QStringLiteral("Timer paused"));

    // Past its end date but not yet finished by the controller: empty ring, 0:00.
    TimerState overdue;
    overdue.running = true;
    overdue.remaining = 10;
    overdue.duration = 300;
    overdue.endsAt = m_time.now().addSecs(-2);
    m_store->activities().timer().setState(overdue, QUuid::createUuid());
    ASSERT_TRUE(view.isActive());
    EXPECT_EQ(view.countdown()->text(), QStringLiteral("0:00"));
    EXPECT_FALSE(view.ring()->isAnimating());
    EXPECT_EQ(view.ring()->modelStrokeEnd(), 0);
}

TEST_F(TimerSurfaceTest, ReduceMotionRingStands)
{
    startStore(visiblePreferences());
    TimerSurface view(m_store->timerPanel(), m_time, m_time, Qt::white, true);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    m_store->activities().timer().start(60);
    settle();
    ASSERT_NE(view.ring(), nullptr);
    EXPECT_TRUE(view.ring()->reduceMotion());
    EXPECT_FALSE(view.ring()->isAnimating());
    m_time.advanceSeconds(1);
    EXPECT_NEAR(view.ring()->modelStrokeEnd(), 59.0 / 60, 1e-6);
}

TEST_F(TimerSurfaceTest, ActiveLayoutRendersRingTrackAndText)
{
    TimerSurface &view = surface();
    runTimer(150, false); // half of a 300-second countdown, paused
    settle();
    const QImage image = ViewRendering::renderOnPanel(view, view.size());
    const QRect ring = view.ring()->geometry().translated(view.ring()->parentWidget()->mapTo(&view, QPoint(0, 0)));
    // The ring's right half is drawn in the tint, the left half only as the faint track.
    const QRect right(ring.center().x() + 40, ring.center().y() - 5, 8, 10);
    const QRect left(ring.left(), ring.center().y() - 5, 8, 10);
    EXPECT_GT(ViewRendering::tintCount(image, right, QColor(Qt::cyan)), 0);
    EXPECT_EQ(ViewRendering::tintCount(image, left, QColor(Qt::cyan)), 0);
    EXPECT_GT(ViewRendering::inkCount(image, left, 10), 0);
    // The countdown stands right of the ring.
    EXPECT_GT(view.countdown()->mapTo(&view, QPoint(0, 0)).x(), ring.right());
}
