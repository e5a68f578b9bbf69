#pragma once

#include "Ui/Notch/MivoNotchShape.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <array>
#include <optional>

class QPainter;

// Paints the panel body: the black outline and its edge. A tall body is laid out from a small
// rendering of its corners and of one line across each straight side, cut into tiles that are
// kept while the corners and the edge stay the same; a body that changes size on every frame of
// an animation then costs copies and fills. Rasterising the outline of a tall body instead makes
// the raster engine hand its spans to the thread pool, waking its threads on every paint. Low
// bodies, bodies off whole pixels and fractional pixel ratios are painted from the path.
class MivoNotchBody final
{
public:
    // The edge drawn over the body.
    struct Edge
    {
        QColor color;
        double width = 0;
        bool clipped = false; // only the half inside the shape shows

        bool operator==(const Edge &) const = default;
    };

    // The area the edge's pen covers along path (flat caps, mitred joins).
    static QPainterPath edgeArea(const QPainterPath &path, const Edge &edge);
    // Paints the body from its path and the edge's area.
    static void paintPath(QPainter &painter, const QPainterPath &path, const QPainterPath &edgeArea, const Edge &edge);

    // Whether paintTiles() can paint this body on a device of this pixel ratio.
    static bool tiles(const MivoNotchShape &shape, const QRectF &rect, qreal pixelRatio, const Edge &edge);
    // Paints the body of shape filling rect (whole pixels, see tiles()) with edge, as
    // paintPath() would inside rect; nothing outside it. Fast when the painter's clip is a
    // rectangle.
    void paintTiles(QPainter &painter, const MivoNotchShape &shape, const QRectF &rect, const Edge &edge);

    // Bodies lower than this are painted from their path: few rows rasterise cheaply.
    static constexpr double TiledMinimumHeight = 48;

private:
    struct Tiles
    {
        bool floating = false;
        MivoNotchShape::Attached metrics{0, 0};
        Edge edge;
        qreal ratio = 1;
        // A small body with the same corners; its column stretchX and row stretchY lie on the
        // straight sides and are repeated to make the body any larger size.
        QImage image;
        int stretchX = 0;
        int stretchY = 0;
        // The stretch column above and below the stretch row, repeated sideways; the stretch row
        // left and right of the stretch column, repeated downwards.
        QImage top;
        QImage bottom;
        QImage left;
        QImage right;
        QColor centre;
    };

    const Tiles &tilesFor(const MivoNotchShape &shape, const MivoNotchShape::Attached &metrics, const Edge &edge,
                          qreal ratio);

    // The two most recent sets: the collapsed and the expanded body.
    std::array<std::optional<Tiles>, 2> m_tiles;
    int m_next = 0;
};
