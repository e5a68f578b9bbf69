#include "Ui/Notch/NotchShape.h"

#include "TestSupport/NonFinite.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

void expectNearRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(NotchShapeTest, AttachedMetricsFollowRadiusAndRectangle)
{
    const struct
    {
        QSizeF size;
        double radius;
        double bottom;
        double flare;
    } cases[] = {
        {{200, 32}, 20, 20, 9},    {{200, 32}, 12, 12, 5.4}, {{200, 32}, 4, 8, 3.6}, // never below 8 when there is room
        {{440, 240}, 24, 24, 9},                                                     // flare capped at 9
        {{300, 10}, 20, 7, 3.15},                                                    // short: 0.7 of the height
        {{18, 32}, 20, 6, 2.7},                                                      // narrow: a third of the width
        {{200, 32}, NaN, 8, 3.6},                                                    // not a number counts as 8
        {{200, 32}, Inf, 22.4, 9}, {{200, 32}, -5, 8, 3.6},  {{0, 0}, 20, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " radius " << c.radius);
        const auto m = NotchShape::attachedMetrics(QRectF(QPointF(5, 7), c.size), c.radius);
        EXPECT_NEAR(m.bottomRadius, c.bottom, 1e-9);
        EXPECT_NEAR(m.flare, c.flare, 1e-9);
    }
}

TEST(NotchShapeTest, FloatingCornerIsAtMostHalfTheHeight)
{
    EXPECT_DOUBLE_EQ(NotchShape::floatingCornerRadius(QRectF(0, 0, 200, 32), 20), 16);
    EXPECT_DOUBLE_EQ(NotchShape::floatingCornerRadius(QRectF(0, 0, 200, 41), 20), 20);
    EXPECT_DOUBLE_EQ(NotchShape::floatingCornerRadius(QRectF(0, 0, 200, 100), 20), 20);
    EXPECT_DOUBLE_EQ(NotchShape::floatingCornerRadius(QRectF(0, 0, 200, 32), NaN), 0);
    EXPECT_DOUBLE_EQ(NotchShape::floatingCornerRadius(QRectF(0, 0, 200, 32), -3), 0);
}

TEST(NotchShapeTest, AttachedOutlineSpansTheTopAndStandsInsideBelow)
{
    const QRectF rect(10, 0, 200, 32); // radius 20: bottom 20, flare 9
    const QPainterPath path = NotchShape{20, false}.path(rect);
    expectNearRect(path.boundingRect(), rect);
    const struct
    {
        QPointF point;
        bool inside;
        const char *what;
    } cases[] = {
        // The flares sweep from the wall out to the rectangle's top corners: 4 points in
        // from the left edge the flare lies 1 point below the top.
        {{15, 0.5}, true, "inside the left flare"},
        {{15, 1.5}, false, "outside the left flare"},
        {{205, 0.5}, true, "inside the right flare"},
        {{205, 1.5}, false, "outside the right flare"},
        {{18.5, 16}, false, "left of the left wall"},
        {{19.5, 16}, true, "right of the left wall"},
        {{201.5, 16}, false, "right of the right wall"},
        {{200.5, 16}, true, "left of the right wall"},
        {{110, 31.5}, true, "bottom edge"},
        {{20, 31}, false, "cut by the bottom-left corner"},
        {{200, 31}, false, "cut by the bottom-right corner"},
        {{12, 8}, false, "below the left flare"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(path.contains(c.point), c.inside);
    }
}

TEST(NotchShapeTest, LargerRadiusRoundsTheBottomCornersMore)
{
    const QRectF rect(0, 0, 200, 40);
    // 6 right of the left wall and 3 above the bottom edge.
    const QPointF nearCorner(NotchShape::attachedMetrics(rect, 8).flare + 6, 37);
    const NotchShape tight{8, false};
    const NotchShape wide{20, false};
    const NotchShape tiny{4, false};
    EXPECT_TRUE(tight.path(rect).contains(nearCorner));
    const QPointF nearWideCorner(NotchShape::attachedMetrics(rect, 20).flare + 6, 37);
    EXPECT_FALSE(wide.path(rect).contains(nearWideCorner));
    // A radius below 8 draws the same outline as 8.
    EXPECT_EQ(tiny.path(rect), tight.path(rect));
}

TEST(NotchShapeTest, FloatingOutlineIsAFreeStandingRoundedRectangle)
{
    const QRectF rect(0, 0, 200, 32);
    const QPainterPath floating = NotchShape{20, true}.path(rect);
    expectNearRect(floating.boundingRect(), rect);
    // Rounded at the top too, and its walls are the rectangle's own edges.
    EXPECT_FALSE(floating.contains(QPointF(1, 1)));
    EXPECT_FALSE(floating.contains(QPointF(199, 31)));
    EXPECT_TRUE(floating.contains(QPointF(0.5, 16)));
    EXPECT_TRUE(floating.contains(QPointF(100, 0.5)));
    // Capsule at this height: a point 15 from the left end's centre is inside, 17 is not.
    EXPECT_TRUE(floating.contains(QPointF(16 - 15 / 1.41421356, 16 - 15 / 1.41421356)));
    EXPECT_FALSE(floating.contains(QPointF(16 - 17 / 1.41421356, 16 - 17 / 1.41421356)));

    // A taller one keeps the requested radius.
    const QPainterPath tall = NotchShape{20, true}.path(QRectF(0, 0, 200, 100));
    EXPECT_TRUE(tall.contains(QPointF(20 - 19 / 1.41421356, 20 - 19 / 1.41421356)));
    EXPECT_FALSE(tall.contains(QPointF(20 - 21 / 1.41421356, 20 - 21 / 1.41421356)));
}

TEST(NotchShapeTest, RadiusAnimatesWhileTheKindSwitchesAtOnce)
{
    const NotchShape collapsed{20, false};
    const NotchShape expanded{24, false};
    EXPECT_EQ(NotchShape::interpolated(collapsed, expanded, 0), collapsed);
    EXPECT_DOUBLE_EQ(NotchShape::interpolated(collapsed, expanded, 0.5).radius, 22);
    EXPECT_EQ(NotchShape::interpolated(collapsed, expanded, 1), expanded);

    const NotchShape floating{12, true};
    for (double t : {0.0, 0.01, 0.5, 1.0}) {
        SCOPED_TRACE(t);
        const NotchShape between = NotchShape::interpolated(collapsed, floating, t);
        EXPECT_TRUE(between.floating);
        EXPECT_DOUBLE_EQ(between.radius, 20 - 8 * t);
    }
}
