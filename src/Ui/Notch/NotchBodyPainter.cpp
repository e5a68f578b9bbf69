#include "Ui/Notch/NotchBodyPainter.h"

#include <QtGui/QPainter>

void NotchBodyPainter::paint(QPainter &painter, const QRegion &region, const Look &look,
                             const std::function<void(QPainter &)> &content)
{
    const QRectF &body = look.body;
    const bool opaque = look.opaque;
    // Nothing shows outside the body's rectangle, as nothing did outside a window of its size.
    const QRect bounds = body.toAlignedRect();
    if (look.opacity <= 0) {
        if (opaque) {
            for (const QRect &area : region) {
                painter.fillRect(area.intersected(bounds), Qt::black);
            }
        }
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const NotchShape &shape = look.shape;
    const NotchBody::Edge &edge = look.edge;
    // One rectangle of the changed area at a time: under a rectangular clip the raster engine
    // copies and fills directly. The band of an animation frame is a few rectangles of a body
    // that has a new size on every frame: its tiles paint them straight away. Many small
    // rectangles (a shape the window system exposes) copy from one rendering of the whole body.
    const qreal ratio = painter.device()->devicePixelRatio();
    const bool fromTiles = region.rectCount() <= 4 && NotchBody::tiles(shape, body, ratio, edge);
    // A low body while the panel animates: its corners at each height are kept, where rendering
    // each frame's new size would rasterise the whole outline again. At rest it is drawn exactly.
    const bool stretched = !fromTiles && look.moving && NotchBody::stretches(shape, body, ratio, edge);
    // A body drawn whole holds the black beneath it; one drawn fading is blended onto that black.
    const bool whole = opaque && look.opacity >= 1;
    const NotchBody::Backdrop backdrop = whole ? NotchBody::Backdrop::black : NotchBody::Backdrop::none;
    for (const QRect &area : region) {
        const QRect clip = area.intersected(bounds);
        if (clip.isEmpty()) {
            continue;
        }
        painter.save();
        painter.setClipRect(clip);
        if (opaque && !whole) {
            painter.fillRect(clip, Qt::black);
        }
        painter.setOpacity(look.opacity);
        if (fromTiles) {
            m_body.paintTiles(painter, shape, body, edge, backdrop);
        } else if (stretched) {
            m_body.paintStretched(painter, shape, body, edge, backdrop);
        } else {
            m_body.paint(painter, shape, body, edge, clip, backdrop);
        }
        // Content below full opacity, over the body; its opacity already holds the surface's.
        painter.setOpacity(1);
        content(painter);
        painter.restore();
    }
}
