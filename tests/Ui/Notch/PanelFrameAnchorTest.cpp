#include "Ui/Notch/PanelFrameAnchor.h"

#include "TestSupport/Geometry.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PanelFrameAnchorTest, StartsOnTheTargetsTopEdgeAndCentre)
{
    const QRectF screen(0, 0, 1512, 982);
    const QRectF target(606, 942, 300, 40); // top 982, centre 756
    const struct
    {
        const char *name;
        double scale;
        QRectF current;
        QRectF expected;
    } cases[] = {
        // Width 250.4 at scale 2 moves to 250: a whole number of one-point steps from 300.
        {"2x shrink", 2, {0, 0, 250.4, 38}, {631, 944, 250, 38}},
        {"2x grow", 2, {0, 0, 440.3, 240.3}, {536, 741.5, 440, 240.5}},
        // At scale 1 a step is 2 points; half steps go away from zero.
        {"1x half step down", 1, {0, 0, 251, 38}, {631, 944, 250, 38}},
        {"1x half step up", 1, {0, 0, 349, 38}, {581, 944, 350, 38}},
        // The current position does not matter, only its size.
        {"elsewhere", 2, {1000, 10, 300, 38}, {606, 944, 300, 38}},
        // Bounded by one device pixel and by the screen.
        {"collapsed to nothing", 2, {756, 982, 0, 0}, {755.75, 981.5, 0.5, 0.5}},
        {"larger than the screen", 1, {0, 0, 4000, 4000}, {0, 0, 1512, 982}},
        // Height snaps to the nearest pixel, halves away from zero.
        {"height snap", 2, {0, 0, 300, 100.25}, {606, 881.5, 300, 100.5}},
        {"height snap down", 2, {0, 0, 300, 100.2}, {606, 882, 300, 100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PanelFrameAnchor anchor{target, screen, c.scale};
        const QRectF start = anchor.startingFrame(c.current);
        expectRect(start, c.expected);
        // Same top edge always; same centre while the screen does not push it.
        EXPECT_DOUBLE_EQ(start.y() + start.height(), 982);
        if (start.width() < screen.width()) {
            EXPECT_DOUBLE_EQ(start.center().x(), target.center().x());
        }
    }
}

TEST(PanelFrameAnchorTest, EqualFramesStartAtTheTarget)
{
    // An unsnapped target is returned as it is when nothing changes.
    const QRectF target(100.3, 50.1, 199.7, 30.3);
    const PanelFrameAnchor anchor{target, QRectF(0, 0, 1000, 800), 2};
    EXPECT_EQ(anchor.startingFrame(target), target);
}

TEST(PanelFrameAnchorTest, StaysOnTheScreenNearItsEdges)
{
    const QRectF screen(1000, 0, 800, 600);
    const PanelFrameAnchor left{QRectF(1000, 560, 200, 40), screen, 1};
    expectRect(left.startingFrame(QRectF(0, 0, 400, 40)), QRectF(1000, 560, 400, 40));
    const PanelFrameAnchor right{QRectF(1600, 560, 200, 40), screen, 1};
    expectRect(right.startingFrame(QRectF(0, 0, 400, 40)), QRectF(1400, 560, 400, 40));
}

TEST(PanelFrameAnchorTest, UnusableInputsFallBackToTheTarget)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const QRectF target(606, 942, 300, 40);
    const PanelFrameAnchor anchor{target, QRectF(0, 0, 1512, 982), NaN};
    expectRect(anchor.startingFrame(QRectF(0, 0, NaN, NaN)), target);
    // A scale below 1 counts as 1: steps of 2 points.
    const PanelFrameAnchor low{target, QRectF(0, 0, 1512, 982), 0.5};
    EXPECT_DOUBLE_EQ(low.startingFrame(QRectF(0, 0, 250.9, 40)).width(), 250);
}
