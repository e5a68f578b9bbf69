#pragma once

#include "Ui/Notch/NotchShape.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <array>
#include <cstddef>
#include <optional>

class QPainter;

// Paints the panel body: the black outline and its edge. A tall body is laid out from a small
// rendering of its corners and of one line across each straight side, cut into tiles that are
// kept while the corners and the edge stay the same; a body that changes size on every frame of
// an animation then costs copies and fills. Rasterising the outline of a tall body instead makes
// the raster engine hand its spans to the thread pool, waking its threads on every paint. Low
// bodies, bodies off whole pixels and fractional pixel ratios are painted from the path.
//
// paint() keeps the whole body of one size as an image: a repaint of a few areas of the same body
// (the band an animation frame changes, cut by the window's shape into many rectangles, or the
// content that fades above it) copies from it instead of filling the outline once per area.
//
// A body drawn onto an opaque black window (Backdrop::black) is kept already laid over that black
// and drawn with every pixel of its rectangle: a copy per area, where a body over nothing needs the
// window's black filled beneath it and the body blended onto that.
class NotchBody final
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

    // What lies beneath the body's rectangle where it is drawn: nothing (the body's clear
    // pixels stay clear), or the opaque black of a window without a compositor, which the body's
    // pixels then cover and hold.
    enum class Backdrop { none, black };

    // The area the edge's pen covers along path (flat caps, mitred joins), filled rather than
    // stroked: the thin-pen stroker hands the painting helpers batches large enough to be spread
    // over the thread pool.
    static QPainterPath edgeArea(const QPainterPath &path, const Edge &edge);
    // Paints the body from its path and the edge's area.
    static void paintPath(QPainter &painter, const QPainterPath &path, const QPainterPath &edgeArea, const Edge &edge);

    // Whether paintTiles() can paint this body on a device of this pixel ratio.
    static bool tiles(const NotchShape &shape, const QRectF &rect, qreal pixelRatio, const Edge &edge);
    // Paints the body of shape filling rect (whole pixels, see tiles()) with edge, as
    // paintPath() would inside rect; nothing outside it. Fast when the painter's clip is a
    // rectangle. Over a black backdrop every pixel of rect is drawn as the black under the body
    // would show it.
    void paintTiles(QPainter &painter, const NotchShape &shape, const QRectF &rect, const Edge &edge,
                    Backdrop backdrop = Backdrop::none);

    // Whether paintStretched() can paint this body: a low one (see tiles()) on whole pixels.
    static bool stretches(const NotchShape &shape, const QRectF &rect, qreal pixelRatio, const Edge &edge);
    // Paints a low body of shape filling rect (whole pixels, see stretches()) with edge from a
    // narrow body of the same height whose middle column is repeated across; nothing outside
    // rect. The narrow bodies of the last few heights are kept, so the frames of an animation
    // that pass through the same low heights again rasterise nothing. It may differ from the
    // path by a level or two of the edge's antialiasing where the corners meet: for frames of an
    // animation, not for a body at rest.
    void paintStretched(QPainter &painter, const NotchShape &shape, const QRectF &rect, const Edge &edge,
                        Backdrop backdrop = Backdrop::none);

    // Paints the body of shape filling rect with edge inside area (device-independent pixels of
    // the painter), as paintPath() would inside rect; nothing outside rect. The body is rendered
    // once per size, corners, edge and pixel ratio and copied from there; on a device of a
    // fractional pixel ratio or off whole pixels it is painted from the path.
    void paint(QPainter &painter, const NotchShape &shape, const QRectF &rect, const Edge &edge, const QRect &area,
               Backdrop backdrop = Backdrop::none);
    // How many times paint() rendered a whole body.
    quint64 renderCount() const { return m_renders; }
    // Lets go of the kept rendering and tiles, for a body no one sees.
    void release();

    // Bodies lower than this are painted from their path: few rows rasterise cheaply.
    static constexpr double TiledMinimumHeight = 48;

private:
    // The whole body of one size, drawn into the top left of a buffer that is reused while the
    // size changes on every frame, so an animation allocates nothing per frame.
    struct Rendering
    {
        NotchShape shape;
        QSizeF size;
        Edge edge;
        qreal ratio = 1;
        Backdrop backdrop = Backdrop::none;
        QImage buffer;
        QImage image; // the part of buffer that holds the body
        bool valid = false;
    };
    const QImage &rendering(const NotchShape &shape, const QSizeF &size, const Edge &edge, qreal ratio,
                            Backdrop backdrop);

    // What a kept set of pieces was drawn for.
    struct Key
    {
        bool floating = false;
        NotchShape::Attached metrics{0, 0};
        Edge edge;
        qreal ratio = 1;
        Backdrop backdrop = Backdrop::none;
        int height = 0; // a low body's only

        bool operator==(const Key &other) const
        {
            return floating == other.floating && metrics.bottomRadius == other.metrics.bottomRadius
                && metrics.flare == other.metrics.flare && edge == other.edge && ratio == other.ratio
                && backdrop == other.backdrop && height == other.height;
        }
    };

    // The last few of something costly to draw, the oldest replaced first.
    template<class T, std::size_t N> class Kept
    {
    public:
        const T *find(const Key &key) const
        {
            for (const std::optional<T> &kept : m_items) {
                if (kept && kept->key == key)
                    return &*kept;
            }
            return nullptr;
        }
        const T &keep(T item)
        {
            std::optional<T> &slot = m_items[m_next];
            m_next = (m_next + 1) % N;
            slot = std::move(item);
            return *slot;
        }
        void clear()
        {
            m_items = {};
            m_next = 0;
        }

    private:
        std::array<std::optional<T>, N> m_items;
        std::size_t m_next = 0;
    };

    struct Tiles
    {
        Key key;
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

    const Tiles &tilesFor(const NotchShape &shape, const NotchShape::Attached &metrics, const Edge &edge, qreal ratio,
                          Backdrop backdrop);

    // A low body's corners at one height; column stretchX lies on its straight middle, which
    // middle repeats sideways.
    struct Narrow
    {
        Key key;
        QImage image;
        QImage middle;
        int stretchX = 0;
    };
    const Narrow &narrowFor(const NotchShape &shape, const NotchShape::Attached &metrics, int height, const Edge &edge,
                            qreal ratio, Backdrop backdrop);
    // The low heights an animation passes through last, about a dozen.
    Kept<Narrow, 12> m_narrow;

    // The most recent sets: the collapsed and the expanded body, over nothing and over black.
    Kept<Tiles, 4> m_tiles;
    Rendering m_rendering;
    quint64 m_renders = 0;
};
