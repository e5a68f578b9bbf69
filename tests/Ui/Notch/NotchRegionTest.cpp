#include "Ui/Notch/NotchRegion.h"

#include "TestSupport/NonFinite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The cut put together from corners is the cut of the whole outline at every size an animation
// passes through, and the same wherever the body sits in its window. The straight runs are
// exact; along a curve a point of the outline rounded to a whole pixel may fall the other way
// (as it may between two places of the whole outline), a pixel here and there.
TEST(NotchRegionTest, PiecedTogetherItIsTheWholeOutlinesCutAtEverySize)
{
    const NotchShape shapes[] = {
        {20, false},   {12, false}, {4, false}, {24, false}, {NaN, false},
        {13.7, false}, {20, true},  {16, true}, {0, true},   {9.5, true},
    };
    NotchRegion region;
    int compared = 0;
    int pieced = 0;
    int differing = 0;
    for (const NotchShape &shape : shapes) {
        for (int width = 1; width <= 520; width += 11) {
            for (int height = 1; height <= 300; height += 7) {
                const QRect rect(QPoint(0, 0), QSize(width, height));
                const QRegion whole = NotchRegion::rasterised(shape, rect);
                const QRegion actual = region.of(shape, rect);
                ++compared;
                pieced += width > 80 && height > 60;
                EXPECT_EQ(region.of(shape, rect.translated(37, 3)), actual.translated(37, 3));
                const QRegion apart = whole.xored(actual);
                if (apart.isEmpty()) {
                    continue;
                }
                ++differing;
                const NotchShape::Attached m = shape.metrics(QRectF(rect));
                const QSize corner(int(std::ceil(m.bottomRadius + m.flare)) + 2,
                                   int(std::ceil(std::max(m.bottomRadius, m.flare))) + 2);
                const QRegion corners = QRegion(QRect(rect.topLeft(), corner))
                    + QRect(QPoint(rect.right() - corner.width() + 1, 0), corner)
                    + QRect(QPoint(0, rect.bottom() - corner.height() + 1), corner)
                    + QRect(rect.bottomRight() - QPoint(corner.width(), corner.height()) + QPoint(1, 1), corner);
                int pixels = 0;
                for (const QRect &part : apart) {
                    pixels += part.width() * part.height();
                }
                EXPECT_TRUE((apart - corners).isEmpty() && pixels <= 8)
                    << "radius " << shape.radius << (shape.floating ? " floating " : " attached ") << width << "x"
                    << height << ": " << pixels << " pixels apart";
            }
        }
    }
    EXPECT_GT(pieced, compared / 2) << "most sizes are pieced together rather than rasterised whole";
    EXPECT_LT(differing, compared / 50) << "the pieces rarely round a point otherwise than the whole outline";
}

TEST(NotchRegionTest, NothingForAnEmptyRectangleAndTheWholeOutlineWhereCornersFillIt)
{
    NotchRegion region;
    EXPECT_TRUE(region.of(NotchShape{}, QRect()).isEmpty());
    EXPECT_TRUE(region.of(NotchShape{}, QRect(5, 5, 0, 40)).isEmpty());
    const QRect tiny(0, 0, 10, 6);
    EXPECT_EQ(region.of(NotchShape{}, tiny), NotchRegion::rasterised(NotchShape{}, tiny));
    EXPECT_EQ(region.of(NotchShape{}, tiny.translated(3, 4)),
              NotchRegion::rasterised(NotchShape{}, tiny).translated(3, 4));
    const NotchShape huge{Inf, true};
    EXPECT_EQ(region.of(huge, QRect(0, 0, 300, 200)), NotchRegion::rasterised(huge, QRect(0, 0, 300, 200)));
}
