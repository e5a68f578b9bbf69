/*
 * Compares the ways of painting the notch body, by tiles, from stretched corners or from a kept
 * rendering, with the same body drawn from its path. Each test paints both versions into images of
 * equal size and looks at the largest channel difference, with a tolerance that depends on the
 * method. One body object is used for all the cases of a test, so whatever it keeps from one size,
 * edge or backdrop is in place when the next is painted. The render counter shows when a kept
 * rendering was reused.
 */
#include "Ui/Notch/NotchBody.h"

#include <QtCore/QList>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

// The tiled body must look exactly like the outline rasterised from its path inside the body's
// rectangle (what a window of that size showed), at every size an animation passes through.

namespace {

QImage painted(QSize size, qreal ratio, const std::function<void(QPainter &)> &paint)
{
    // The size is in points and the image in device pixels: 490 by 263 points at ratio 2 gives 980
    // by 526 pixels. Setting the ratio on the image lets the callbacks draw in points at either
    // scale. In this premultiplied format an untouched pixel is plain 0, which the band check
    // relies on.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

// The body as its path draws it inside its rectangle: what the pieces must look like.
QImage drawnByPath(QSize size, qreal ratio, const NotchShape &shape, const QRectF &rect, const NotchBody::Edge &edge)
{
    const QPainterPath path = shape.path(rect);
    return painted(size, ratio, [&](QPainter &painter) {
        // Has to be set before painting: it cuts off whatever part of the edge would fall outside
        // the rectangle.
        painter.setClipRect(rect);
        NotchBody::paintPath(painter, path, NotchBody::edgeArea(path, edge), edge);
    });
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Both images must have the same dimensions, as only those of the first are read, and 32 bits
    // a pixel, as the lines are read as QRgb.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The stored channels are compared as they are, so for premultiplied images a colour
            // difference counts in proportion to its opacity.
            worst = std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
        }
    }
    return worst;
}

// A body of a shape at a place, with its edge, on a device of a pixel ratio.
struct BodyCase
{
    const char *name;
    NotchShape shape;
    QRectF rect;
    NotchBody::Edge edge;
    // Most cases leave this out and get one device pixel a point.
    qreal ratio = 1;
};

// The contrast outline's edge.
const NotchBody::Edge strong{QColor::fromRgbF(1, 1, 1, 0.45f), 2, true};

} // namespace

TEST(NotchBodyTest, TilesDrawWhatThePathDraws)
{
    const NotchBody::Edge faint{QColor::fromRgbF(1, 1, 1, 0.085f), 0.6, false};
    // Between them the cases vary the height, width, corner, edge, floating flag and pixel ratio;
    // the rectangles sit on whole points, which tiling demands.
    const BodyCase cases[] = {
        {"expanded", {24, false}, QRectF(30, 0, 440, 243), faint},
        {"half way", {24, false}, QRectF(61, 0, 377, 121), faint},
        {"tall and narrow", {24, false}, QRectF(4, 0, 160, 600), faint},
        {"contrast edge", {30, false}, QRectF(30, 0, 440, 298), strong},
        {"small radius", {10, false}, QRectF(12, 0, 345, 64), faint},
        {"floating", {20, true}, QRectF(20, 10, 360, 94), faint},
        {"two device pixels a point", {24, false}, QRectF(30, 0, 440, 243), faint, 2},
    };
    NotchBody body;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the test if a case is not fit for tiles, since the comparison below would then say
        // nothing about tiling.
        ASSERT_TRUE(NotchBody::tiles(c.shape, c.rect, c.ratio, c.edge));
        // Leaves 20 points free to the right and below. The expanded case ends at 470 by 243, so
        // its image is 490 by 263 and the last pixel lies well outside the body.
        const QSize size(int(c.rect.right()) + 20, int(c.rect.bottom()) + 20);
        const QImage reference = drawnByPath(size, c.ratio, c.shape, c.rect, c.edge);
        const QImage tiled = painted(size, c.ratio,
                                     [&](QPainter &painter) { body.paintTiles(painter, c.shape, c.rect, c.edge); });
        // A difference of one step out of 255 in a channel is accepted, which leaves room for
        // rounding.
        EXPECT_LE(largestDifference(reference, tiled), 1);
        // Black inside, nothing outside.
        EXPECT_EQ(tiled.pixelColor((c.rect.center() * c.ratio).toPoint()), QColor(Qt::black));
        EXPECT_EQ(qAlpha(tiled.pixel(tiled.width() - 1, tiled.height() - 1)), 0);

        // A frame's band, painted one rectangle at a time, draws what the whole body draws there.
        const QRect whole = c.rect.toAlignedRect();
        // Forms a U: 3 points outside the body and 31 inside it on the left, right and bottom,
        // with nothing along the top. For the expanded case the left arm covers columns 27 to 60
        // and the bottom strip rows 212 to 245, so both lower corners fall inside the band.
        const QRegion band = QRegion(whole.adjusted(-3, 0, 3, 3)) - QRegion(whole.adjusted(31, 0, -31, -31));
        const QImage banded = painted(size, c.ratio, [&](QPainter &painter) {
            // A QRegion yields rectangles that do not overlap, so no translucent pixel is blended
            // twice.
            for (const QRect &area : band) {
                painter.save();
                painter.setClipRect(area);
                body.paintTiles(painter, c.shape, c.rect, c.edge);
                painter.restore();
            }
        });
        int wrong = 0;
        for (int y = 0; y < banded.height(); ++y) {
            for (int x = 0; x < banded.width(); ++x) {
                // Turns a device pixel back into its point: at ratio 2, pixels 54 and 55 both
                // belong to point 27.
                const bool inside = band.contains(QPoint(int(x / c.ratio), int(y / c.ratio)));
                // Here the match must be exact, with no tolerance, because both images come from
                // the same tiles; a seam at a clip border would show up. Outside the band a pixel
                // must still be 0.
                wrong += banded.pixel(x, y) != (inside ? tiled.pixel(x, y) : 0u);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(NotchBodyTest, LowOrFractionalBodiesArePaintedFromThePath)
{
    // The last line of this test is the accepted body. Each refusal above it changes one trait,
    // such as the height, the origin, the pixel ratio, the width or the edge.
    const NotchBody::Edge edge{QColor::fromRgbF(1, 1, 1, 0.035f), 0.6, false};
    const NotchShape shape{24, false};
    EXPECT_FALSE(NotchBody::tiles(shape, QRectF(0, 0, 345, 32), 1, edge)) << "a collapsed panel is low";
    EXPECT_FALSE(NotchBody::tiles(shape, QRectF(0, 0, 352, 3), 1, edge)) << "the idle sliver";
    EXPECT_FALSE(NotchBody::tiles(shape, QRectF(0.5, 0, 440, 243), 1, edge)) << "off whole pixels";
    EXPECT_FALSE(NotchBody::tiles(shape, QRectF(0, 0, 440, 243), 1.5, edge)) << "a fractional pixel ratio";
    // Twice 24 is 48, yet a width of 50 is refused too, so the corners take more room than that
    // value alone.
    EXPECT_FALSE(NotchBody::tiles(shape, QRectF(0, 0, 50, 243), 1, edge)) << "narrower than its corners";
    // An edge of 2 is still tiled in the contrast case above; 3 is too wide.
    EXPECT_FALSE(NotchBody::tiles(shape, QRectF(0, 0, 440, 243), 1, {Qt::white, 3, false})) << "a wide edge";
    EXPECT_TRUE(NotchBody::tiles(shape, QRectF(0, 0, 440, 243), 2, edge));
}

TEST(NotchBodyTest, AKeptRenderingPaintsEachAreaAsThePathDoesUntilTheSizeChanges)
{
    const NotchBody::Edge faint{QColor::fromRgbF(1, 1, 1, 0.085f), 0.6, false};
    const NotchShape shape{24, false};
    // The areas a repaint hands over one at a time: a band cut into rectangles, as the window's
    // shape cuts an animation frame's changed area.
    const auto areas = [](const QRectF &rect) {
        QList<QRect> cut;
        // Grown by 4 points all round, so some areas lie partly or wholly outside the body.
        const QRect bounds = rect.toAlignedRect().adjusted(-4, -4, 4, 4);
        // Rows of 7 points, each split after a third. The expanded body gives bounds of 448 by
        // 251, so the parts are 149 and 299 wide and 36 rows make 72 areas. The second part takes
        // the remainder of the division, which keeps the row free of gaps; the last row may reach
        // below the bounds.
        for (int y = bounds.top(); y <= bounds.bottom(); y += 7) {
            cut.append(QRect(bounds.left(), y, bounds.width() / 3, 7));
            cut.append(QRect(bounds.left() + bounds.width() / 3, y, bounds.width() - bounds.width() / 3, 7));
        }
        return cut;
    };
    const struct
    {
        const char *name;
        QRectF rect;
        qreal ratio = 1;
    } sizes[] = {
        {"expanded, from tiles", QRectF(30, 0, 440, 243)},
        {"collapsed, from the path", QRectF(47, 0, 345, 38)},
        {"an animation frame", QRectF(40, 0, 410, 160)},
        {"two device pixels a point", QRectF(30, 0, 440, 243), 2},
    };
    // Shared by all the sizes, so each new size or pixel ratio has to bring about exactly one more
    // rendering.
    NotchBody body;
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.name);
        const QSize size(int(c.rect.right()) + 20, int(c.rect.bottom()) + 20);
        const QImage reference = drawnByPath(size, c.ratio, shape, c.rect, faint);
        const quint64 before = body.renderCount();
        const QImage kept = painted(size, c.ratio, [&](QPainter &painter) {
            for (const QRect &area : areas(c.rect)) {
                painter.save();
                painter.setClipRect(area);
                // The clip limits what is drawn, and the same area is passed along so that the
                // body knows which part is wanted.
                body.paint(painter, shape, c.rect, faint, area);
                painter.restore();
            }
        });
        EXPECT_LE(largestDifference(reference, kept), 1);
        // The counter is read before the first area and after the last, so a rendering per area
        // would raise it by dozens instead of one.
        EXPECT_EQ(body.renderCount(), before + 1) << "one rendering for every area of a size";
        // The same size again, elsewhere in the window: nothing is rendered.
        const QRectF moved = c.rect.translated(5, 0);
        // Only the counter matters here, so the image is dropped. The canvas is 5 points wider to
        // hold the shifted body, and the whole-point shift leaves its pixel alignment as it was.
        painted(size + QSize(5, 0), c.ratio,
                [&](QPainter &painter) { body.paint(painter, shape, moved, faint, moved.toAlignedRect()); });
        EXPECT_EQ(body.renderCount(), before + 1);
    }
    // Another edge is another look.
    const QRectF rect(30, 0, 440, 243);
    const quint64 before = body.renderCount();
    // Shape and rectangle are those of the first size above, already painted with the faint edge.
    // The comparison with the path then shows that the pixels carry the contrast edge and not a
    // kept faint one.
    const QImage contrast = painted(
        QSize(480, 260), 1, [&](QPainter &painter) { body.paint(painter, shape, rect, strong, rect.toAlignedRect()); });
    EXPECT_EQ(body.renderCount(), before + 1);
    const QImage reference = drawnByPath(QSize(480, 260), 1, shape, rect, strong);
    EXPECT_LE(largestDifference(reference, contrast), 1);
}

TEST(NotchBodyTest, ALowBodyStretchedFromItsCornersDrawsWhatThePathDraws)
{
    // The frames of a collapse pass through low heights, each drawn from the corners kept for it.
    const NotchBody::Edge faint{QColor::fromRgbF(1, 1, 1, 0.035f), 0.6, false};
    // Heights run from 32 to 44, too low for tiles, while each body is wide enough for a stretched
    // middle between its corners.
    const BodyCase cases[] = {
        {"collapsed", {13, false}, QRectF(47, 0, 250, 32), faint},
        {"late in a collapse", {24, false}, QRectF(30, 0, 301, 41), faint},
        {"small radius", {6, false}, QRectF(12, 0, 345, 37), faint},
        {"floating", {16, true}, QRectF(20, 6, 300, 36), faint},
        {"contrast edge", {10, false}, QRectF(30, 0, 320, 44), strong},
        {"two device pixels a point", {13, false}, QRectF(47, 0, 250, 32), faint, 2},
    };
    NotchBody body;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NotchBody::stretches(c.shape, c.rect, c.ratio, c.edge));
        // Makes sure that these bodies belong to stretching alone, so the two methods do not both
        // claim them.
        ASSERT_FALSE(NotchBody::tiles(c.shape, c.rect, c.ratio, c.edge));
        const QSize size(int(c.rect.right()) + 20, int(c.rect.bottom()) + 20);
        const QImage reference = drawnByPath(size, c.ratio, c.shape, c.rect, c.edge);
        // Twice: the kept corners draw the same as the new ones.
        for (int pass = 0; pass < 2; ++pass) {
            const QImage stretched = painted(
                size, c.ratio, [&](QPainter &painter) { body.paintStretched(painter, c.shape, c.rect, c.edge); });
            // Allows two steps a channel, one more than for tiles and kept renderings.
            EXPECT_LE(largestDifference(reference, stretched), 2);
            EXPECT_EQ(stretched.pixelColor((c.rect.center() * c.ratio).toPoint()), QColor(Qt::black));
            EXPECT_EQ(qAlpha(stretched.pixel(stretched.width() - 1, stretched.height() - 1)), 0);
        }
    }
    EXPECT_FALSE(NotchBody::stretches({24, false}, QRectF(0, 0, 440, 243), 1, faint)) << "tall bodies tile";
    EXPECT_FALSE(NotchBody::stretches({24, false}, QRectF(0.5, 0, 345, 32), 1, faint)) << "off whole pixels";
    EXPECT_FALSE(NotchBody::stretches({24, false}, QRectF(0, 0, 345, 32), 1.5, faint)) << "fractional ratio";
    // Corners of 24 on both sides need at least 48 points, so a width of 40 leaves nothing to
    // stretch.
    EXPECT_FALSE(NotchBody::stretches({24, false}, QRectF(0, 0, 40, 32), 1, faint)) << "narrower than its corners";
}

TEST(NotchBodyTest, OverABlackBackdropEveryPathDrawsWhatTheBodyShowsOverBlack)
{
    // An opaque window is black beneath the body. A body kept over that black, drawn whole, must
    // leave exactly the pixels the body drawn over nothing and blended onto the black left; kept
    // bodies of one look must not stand in for the other.
    const NotchBody::Edge faint{QColor::fromRgbF(1, 1, 1, 0.085f), 0.6, false};
    // Like the painted helper, but on an opaque black image, so the comparisons see the pixels
    // after blending, as a window would show them.
    const auto onBlack = [](QSize size, qreal ratio, const std::function<void(QPainter &)> &paint) {
        QImage image(size * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        return image;
    };
    const BodyCase cases[] = {
        {"expanded, tiles", {24, false}, QRectF(30, 0, 440, 243), faint},
        {"collapsed, path", {13, false}, QRectF(47, 0, 345, 38), faint},
        {"floating", {20, true}, QRectF(20, 10, 360, 94), faint},
        {"contrast edge", {30, false}, QRectF(30, 0, 440, 298), strong},
        {"off whole pixels", {24, false}, QRectF(30.5, 0, 410, 160), faint},
        {"two device pixels a point", {24, false}, QRectF(30, 0, 440, 243), faint, 2},
    };
    NotchBody body;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size(int(c.rect.right()) + 20, int(c.rect.bottom()) + 20);
        // Rounded outwards to whole points: the body from 30.5 to 440.5 gives an area from 30 to
        // 441, which takes in the half-covered columns at both sides.
        const QRect area = c.rect.toAlignedRect();
        // The second pass starts with what the first has kept, and each pass switches between the
        // two backdrops, so a rendering mistaken for the other would be met here.
        for (int pass = 0; pass < 2; ++pass) {
            const QImage blended = onBlack(
                size, c.ratio, [&](QPainter &painter) { body.paint(painter, c.shape, c.rect, c.edge, area); });
            const QImage kept = onBlack(size, c.ratio, [&](QPainter &painter) {
                body.paint(painter, c.shape, c.rect, c.edge, area, NotchBody::Backdrop::black);
            });
            // No tolerance is needed: blending a premultiplied colour onto black adds zero to each
            // channel, so drawing the body over black beforehand must give the same numbers.
            EXPECT_EQ(largestDifference(blended, kept), 0) << "from one rendering";
            // Tiles are compared only for bodies they accept; the one starting at 30.5 is off
            // whole pixels and goes through paint alone.
            if (NotchBody::tiles(c.shape, c.rect, c.ratio, c.edge)) {
                const QImage tiled = onBlack(size, c.ratio, [&](QPainter &painter) {
                    body.paintTiles(painter, c.shape, c.rect, c.edge, NotchBody::Backdrop::black);
                });
                const QImage tiledOverNothing = onBlack(
                    size, c.ratio, [&](QPainter &painter) { body.paintTiles(painter, c.shape, c.rect, c.edge); });
                EXPECT_EQ(largestDifference(tiledOverNothing, tiled), 0) << "from tiles";
            }
        }
    }
    // Over nothing again after over black: the clear corners are clear, not black.
    const QRectF rect(30, 0, 440, 243);
    const QImage clear = painted(QSize(480, 260), 1, [&](QPainter &painter) {
        body.paint(painter, {24, false}, rect, faint, rect.toAlignedRect());
    });
    // Pixel 469, 242 is inside the rectangle but beyond the rounded corner. A rendering kept for
    // the black backdrop would leave it opaque, so an alpha of 0 shows that the clear one was
    // used.
    EXPECT_EQ(qAlpha(clear.pixel(int(rect.right()) - 1, int(rect.bottom()) - 1)), 0);
}
