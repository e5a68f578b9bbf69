/*
 * Draws the black body and its edge by three routes: straight from the path, from tiles cut out of
 * a small body, or from a narrow body widened by repeating its middle. paint() copies from one
 * kept rendering of the whole body, which rendering() fills through the tiles where tiles() allows
 * and from the path otherwise. paintTiles() and paintStretched() rely on the caller having asked
 * tiles() or stretches() first. Pieces are kept under a key of corners, edge, pixel ratio and
 * backdrop, so anything new that changes the pixels must join that key.
 */
#include "Ui/Notch/NotchBody.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace {

// Room around the body for the edge, which reaches half its width and a pixel of antialiasing
// past the outline.
constexpr int BodyMargin = 2;
// An edge of width 2 reaches 1 past the outline, and a pixel of antialiasing makes 2, which is
// BodyMargin. A larger limit needs a larger margin.
constexpr double WidestTiledEdge = 2;
// Length of the repeated strips, in points; longer sides take several.
constexpr int StripLength = 256;
// The same for the middle of a low body, kept for several heights at once.
constexpr int LowStripLength = 32;

// How far the curved parts reach in from the rectangle's sides: sideways from the left and the
// right edge, down from the top and up from the bottom.
struct CornerExtents
{
    int horizontal;
    int top;
    int bottom;
};

// Rounded up so that the column and row to be repeated start on a whole point, clear of the
// curves. An attached body with flare 6 and bottomRadius 10.5 gives horizontal 17, top 6 and
// bottom 11; the flare and the radius add up sideways because both lie along the same side.
CornerExtents cornerExtents(bool floating, const NotchShape::Attached &metrics)
{
    if (floating) {
        const int r = int(std::ceil(metrics.bottomRadius));
        return {r, r, r};
    }
    return {int(std::ceil(metrics.flare + metrics.bottomRadius)), int(std::ceil(metrics.flare)),
            int(std::ceil(metrics.bottomRadius))};
}

// Stretches a line one pixel thick to size. Fast transformation copies the nearest pixel, so the
// colours across the line stay exact. Both line and size are in device pixels; the ratio is set
// afterwards so that the strip matches the other pieces.
QImage repeated(const QImage &source, const QRect &line, const QSize &size, qreal ratio)
{
    QImage strip = source.copy(line).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    strip.setDevicePixelRatio(ratio);
    return strip;
}

// Over a black backdrop the body's pixels are opaque: without an alpha channel they are copied
// rather than blended.
QImage::Format formatOver(NotchBody::Backdrop backdrop)
{
    return backdrop == NotchBody::Backdrop::black ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
}

void fillBackdrop(QImage &image, NotchBody::Backdrop backdrop)
{
    // A new QImage holds undefined pixels and a reused buffer holds the previous body, so this has
    // to run before any drawing.
    image.fill(backdrop == NotchBody::Backdrop::black ? QColor(Qt::black) : QColor(Qt::transparent));
}

} // namespace

QPainterPath NotchBody::edgeArea(const QPainterPath &path, const Edge &edge)
{
    // Written as a negation so that NaN also gives an empty area, which paintPath() takes as no
    // edge.
    if (!(edge.width > 0)) {
        return QPainterPath();
    }
    QPainterPathStroker stroker;
    stroker.setWidth(edge.width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    return stroker.createStroke(path);
}

void NotchBody::paintPath(QPainter &painter, const QPainterPath &path, const QPainterPath &edgeArea, const Edge &edge)
{
    painter.fillPath(path, Qt::black);
    if (edgeArea.isEmpty()) {
        return;
    }
    painter.save();
    if (edge.clipped) {
        // Intersecting keeps the caller's clip in force, and the save and restore around it stop
        // this clip from reaching later drawing.
        painter.setClipPath(path, Qt::IntersectClip);
    }
    painter.fillPath(edgeArea, edge.color);
    painter.restore();
}

bool NotchBody::tiles(const NotchShape &shape, const QRectF &rect, qreal pixelRatio, const Edge &edge)
{
    // With a whole ratio each point covers whole device pixels, so tiles can be cut and copied
    // without resampling. The negated comparison turns away NaN as well as ratios below 1.
    if (!(pixelRatio >= 1) || pixelRatio != std::floor(pixelRatio) || edge.width > WidestTiledEdge
        || rect.height() < TiledMinimumHeight || rect != QRectF(rect.toRect())) {
        return false;
    }
    const CornerExtents extents = cornerExtents(shape.floating, shape.metrics(rect));
    // Both corners and at least one column between them must fit: a floating body with radius 12
    // needs a width of 25.
    return rect.width() >= 2 * extents.horizontal + 1 && rect.height() >= extents.top + extents.bottom + 1;
}

// Returns the kept tiles for this key or draws and keeps new ones. The reference points into a
// slot of m_tiles, so it holds only until that slot is reused or release() clears it.
const NotchBody::Tiles &NotchBody::tilesFor(const NotchShape &shape, const NotchShape::Attached &metrics,
                                            const Edge &edge, qreal ratio, Backdrop backdrop)
{
    const Key key{shape.floating, metrics, edge, ratio, backdrop};
    if (const Tiles *kept = m_tiles.find(key)) {
        return *kept;
    }
    Tiles tiles;
    tiles.key = key;

    // The smallest body with these corners and a pixel of straight side between them.
    const CornerExtents extents = cornerExtents(shape.floating, metrics);
    // Floating with radius 12, the body is 25 by 25 at (2, 2) and the image 29 by 29 points, or 58
    // by 58 pixels at ratio 2.
    const QRectF body(BodyMargin, BodyMargin, 2 * extents.horizontal + 1, extents.top + extents.bottom + 1);
    const QSize logical(int(body.width()) + 2 * BodyMargin, int(body.height()) + 2 * BodyMargin);
    tiles.image = QImage(logical * ratio, formatOver(backdrop));
    tiles.image.setDevicePixelRatio(ratio);
    fillBackdrop(tiles.image, backdrop);
    {
        // The inner scope ends the painter before strips are cut from the image and the tiles are
        // moved into their slot.
        QPainter painter(&tiles.image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = shape.path(body, metrics);
        paintPath(painter, path, edgeArea(path, edge), edge);
    }

    // The stretch lines are counted from the image's corner, margin included: 2 + 12 = 14 in the
    // example, so x and y are 28 pixels at ratio 2.
    tiles.stretchX = BodyMargin + extents.horizontal;
    tiles.stretchY = BodyMargin + extents.top;
    const int x = int(tiles.stretchX * ratio);
    const int y = int(tiles.stretchY * ratio);
    const int width = tiles.image.width();
    const int height = tiles.image.height();
    const int strip = int(StripLength * ratio);
    const int step = int(ratio);
    tiles.top = repeated(tiles.image, QRect(x, 0, 1, y), QSize(strip, y), ratio);
    // A stretch line is step pixels thick, and the far pieces begin after all of it. At ratio 2
    // the bottom strip starts at pixel 30 and is 58 - 28 - 2 = 28 high.
    tiles.bottom = repeated(tiles.image, QRect(x, y + step, 1, height - y - step), QSize(strip, height - y - step),
                            ratio);
    tiles.left = repeated(tiles.image, QRect(0, y, x, 1), QSize(x, strip), ratio);
    tiles.right = repeated(tiles.image, QRect(x + step, y, width - x - step, 1), QSize(width - x - step, strip), ratio);
    // One pixel where the stretch column and row cross stands for the whole interior, which is
    // then a plain fill.
    tiles.centre = tiles.image.pixelColor(x, y);

    return m_tiles.keep(std::move(tiles));
}

void NotchBody::paintTiles(QPainter &painter, const NotchShape &shape, const QRectF &rect, const Edge &edge,
                           Backdrop backdrop)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const Tiles &tiles = tilesFor(shape, shape.metrics(rect), edge, ratio, backdrop);
    const QSize image = (QSizeF(tiles.image.size()) / ratio).toSize();
    const QRect body = rect.toRect();
    const QPoint origin = body.topLeft() - QPoint(BodyMargin, BodyMargin);
    const int cx = tiles.stretchX;
    const int cy = tiles.stretchY;
    // What remains of the small image after the near corner and the single stretch line: 29 - 14 -
    // 1 = 14 in the example.
    const int rightWidth = image.width() - cx - 1;
    const int bottomHeight = image.height() - cy - 1;
    // How many columns and rows the stretch column and row become.
    const int spanX = body.width() + 2 * BodyMargin - cx - rightWidth;
    // For a body of 300 by 100 with those tiles, spanX is 300 + 4 - 14 - 14 = 276 and spanY is 104
    // - 28 = 76, so corners and spans together cover the body plus its margins.
    const int spanY = body.height() + 2 * BodyMargin - cy - bottomHeight;

    // The edge's outer half and its mitred points lie outside: not part of the tiles.
    painter.save();
    painter.setClipRect(body, Qt::IntersectClip);
    // A frame's band is a few thin rectangles, each painted on its own: most tiles lie wholly
    // outside the one being painted, and the painter would set each of them up only to clip it.
    const QRectF visible = painter.clipBoundingRect();
    // Takes positions relative to origin and sources in points; drawImage() wants the source in
    // image pixels, hence the ratio.
    const auto blit = [&](int x, int y, const QImage &from, const QRect &source) {
        const QRectF target(origin.x() + x, origin.y() + y, source.width(), source.height());
        if (source.isEmpty() || !target.intersects(visible)) {
            return;
        }
        painter.drawImage(
            target, from,
            QRectF(source.x() * ratio, source.y() * ratio, source.width() * ratio, source.height() * ratio));
    };
    blit(0, 0, tiles.image, QRect(0, 0, cx, cy));
    // The far corners are read from cx + 1 and cy + 1, past the stretch line, which the strips
    // below replace.
    blit(cx + spanX, 0, tiles.image, QRect(cx + 1, 0, rightWidth, cy));
    blit(0, cy + spanY, tiles.image, QRect(0, cy + 1, cx, bottomHeight));
    blit(cx + spanX, cy + spanY, tiles.image, QRect(cx + 1, cy + 1, rightWidth, bottomHeight));
    for (int x = 0; x < spanX; x += StripLength) {
        // The last strip is cut short: a span of 276 takes 256 and then 20.
        const int n = std::min(StripLength, spanX - x);
        blit(cx + x, 0, tiles.top, QRect(0, 0, n, cy));
        blit(cx + x, cy + spanY, tiles.bottom, QRect(0, 0, n, bottomHeight));
    }
    for (int y = 0; y < spanY; y += StripLength) {
        const int n = std::min(StripLength, spanY - y);
        blit(0, cy + y, tiles.left, QRect(0, 0, cx, n));
        blit(cx + spanX, cy + y, tiles.right, QRect(0, 0, rightWidth, n));
    }
    painter.fillRect(QRect(origin.x() + cx, origin.y() + cy, spanX, spanY), tiles.centre);
    painter.restore();
}

bool NotchBody::stretches(const NotchShape &shape, const QRectF &rect, qreal pixelRatio, const Edge &edge)
{
    // The height test is the reverse of the one in tiles(), so no body passes both. The corners'
    // heights need no check, as the narrow body is drawn at the real height and only widened.
    if (!(pixelRatio >= 1) || pixelRatio != std::floor(pixelRatio) || edge.width > WidestTiledEdge
        || !(rect.height() >= 1) || rect.height() >= TiledMinimumHeight || rect != QRectF(rect.toRect())) {
        return false;
    }
    const CornerExtents extents = cornerExtents(shape.floating, shape.metrics(rect));
    return rect.width() >= 2 * extents.horizontal + 1;
}

// Works like tilesFor(), but the height is part of the key, since nothing here is stretched
// downwards. The reference likewise holds only until its slot in m_narrow is reused or cleared.
const NotchBody::Narrow &NotchBody::narrowFor(const NotchShape &shape, const NotchShape::Attached &metrics, int height,
                                              const Edge &edge, qreal ratio, Backdrop backdrop)
{
    const Key key{shape.floating, metrics, edge, ratio, backdrop, height};
    if (const Narrow *kept = m_narrow.find(key)) {
        return *kept;
    }
    Narrow narrow;
    narrow.key = key;
    // The narrowest body with these corners and this height: a pixel of straight middle between
    // the corners, drawn as the path draws inside the body's rectangle.
    const int horizontal = cornerExtents(shape.floating, metrics).horizontal;
    // No margin here: the image is exactly the body, so the outer half of the edge falls away.
    // With a horizontal extent of 10 it is 21 points wide and column 10 is the one repeated.
    const QRectF body(0, 0, 2 * horizontal + 1, height);
    narrow.image = QImage((body.size() * ratio).toSize(), formatOver(backdrop));
    narrow.image.setDevicePixelRatio(ratio);
    fillBackdrop(narrow.image, backdrop);
    {
        QPainter painter(&narrow.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(body);
        const QPainterPath path = shape.path(body, metrics);
        paintPath(painter, path, edgeArea(path, edge), edge);
    }
    narrow.stretchX = horizontal;
    const int x = int(horizontal * ratio);
    narrow.middle = repeated(narrow.image, QRect(x, 0, 1, narrow.image.height()),
                             QSize(int(LowStripLength * ratio), narrow.image.height()), ratio);
    return m_narrow.keep(std::move(narrow));
}

void NotchBody::paintStretched(QPainter &painter, const NotchShape &shape, const QRectF &rect, const Edge &edge,
                               Backdrop backdrop)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QRect body = rect.toRect();
    const Narrow &narrow = narrowFor(shape, shape.metrics(rect), body.height(), edge, ratio, backdrop);
    const int cx = narrow.stretchX;
    const int height = body.height();
    const auto blit = [&](int x, int width, const QImage &from, int fromX) {
        painter.drawImage(QRectF(body.x() + x, body.y(), width, height), from,
                          QRectF(fromX * ratio, 0, width * ratio, height * ratio));
    };
    painter.save();
    painter.setClipRect(body, Qt::IntersectClip);
    blit(0, cx, narrow.image, 0);
    // The right corners start one column after the stretch column, at cx + 1.
    blit(body.width() - cx, cx, narrow.image, cx + 1);
    // A body 200 wide with corners of 10 has 180 columns to fill: five strips of 32 and a last one
    // of 20.
    for (int x = cx; x < body.width() - cx; x += LowStripLength) {
        blit(x, std::min(LowStripLength, body.width() - cx - x), narrow.middle, 0);
    }
    painter.restore();
}

// Draws the body at the origin of its own image, so moving it without resizing reuses the
// rendering. The returned image stays as it is until the next call with other arguments or
// release().
const QImage &NotchBody::rendering(const NotchShape &shape, const QSizeF &size, const Edge &edge, qreal ratio,
                                   Backdrop backdrop)
{
    Rendering &kept = m_rendering;
    if (kept.valid && kept.shape == shape && kept.size == size && kept.edge == edge && kept.ratio == ratio
        && kept.backdrop == backdrop) {
        return kept.image;
    }
    const QSize pixels = (size * ratio).toSize();
    const QImage::Format format = formatOver(backdrop);
    if (kept.buffer.width() < pixels.width() || kept.buffer.height() < pixels.height()
        || kept.buffer.format() != format) {
        // The image is a view into the buffer's memory and does not keep it alive, so it is
        // dropped before the buffer is replaced.
        kept.image = QImage();
        // The buffer grows in each direction and does not shrink: 600 by 200 asked for 400 by 300
        // becomes 600 by 300. A change of format starts again from the requested size.
        kept.buffer = QImage(pixels.expandedTo(kept.buffer.format() == format ? kept.buffer.size() : QSize()), format);
    }
    // A view of the buffer's top left with the buffer's own line length: nothing is allocated.
    kept.image = QImage(kept.buffer.bits(), pixels.width(), pixels.height(), kept.buffer.bytesPerLine(), format);
    kept.image.setDevicePixelRatio(ratio);
    fillBackdrop(kept.image, backdrop);
    {
        QPainter painter(&kept.image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body(QPointF(0, 0), size);
        if (tiles(shape, body, ratio, edge)) {
            paintTiles(painter, shape, body, edge, backdrop);
        } else {
            const QPainterPath path = shape.path(body);
            painter.setClipRect(body);
            paintPath(painter, path, edgeArea(path, edge), edge);
        }
    }
    kept.shape = shape;
    kept.size = size;
    kept.edge = edge;
    kept.ratio = ratio;
    kept.backdrop = backdrop;
    kept.valid = true;
    // Reached only when nothing kept matched, so renderCount() counts drawings and not calls to
    // paint().
    ++m_renders;
    return kept.image;
}

void NotchBody::paint(QPainter &painter, const NotchShape &shape, const QRectF &rect, const Edge &edge,
                      const QRect &area, Backdrop backdrop)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // Keeps drawing inside both the requested area and the body; an area beside the body ends up
    // empty and returns before anything is rendered.
    const QRect clip = area.intersected(rect.toAlignedRect());
    if (clip.isEmpty() || rect.isEmpty()) {
        return;
    }
    if (!(ratio >= 1) || ratio != std::floor(ratio) || rect != QRectF(rect.toRect())) {
        // Moved by a fraction of a device pixel, a rendering would not cover the same pixels.
        const QPainterPath path = shape.path(rect);
        painter.save();
        painter.setClipRect(clip, Qt::IntersectClip);
        if (backdrop == Backdrop::black) {
            // The path leaves the pixels outside its outline untouched, so the black goes down
            // first to cover the whole clip.
            painter.fillRect(clip, Qt::black);
        }
        paintPath(painter, path, edgeArea(path, edge), edge);
        painter.restore();
        return;
    }
    const QImage &image = rendering(shape, rect.size(), edge, ratio, backdrop);
    // Turns the clip into a position within the rendering: a body at (100, 0) with a clip starting
    // at (110, 5) gives (10, 5), which is pixel (20, 10) at ratio 2.
    const QPointF from = QPointF(clip.topLeft()) - rect.topLeft();
    painter.drawImage(QRectF(clip), image,
                      QRectF(from.x() * ratio, from.y() * ratio, clip.width() * ratio, clip.height() * ratio));
}

void NotchBody::release()
{
    // A fresh Rendering is not valid, so the next paint() draws anew. The view and its buffer go
    // together, and m_renders keeps counting.
    m_rendering = Rendering();
    m_tiles.clear();
    m_narrow.clear();
}
