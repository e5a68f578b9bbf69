/*
 * Splits a row into two equal sides around the gap and places a side's items in an area. Items are
 * measured first, then flexible ones are shrunk or widened to fit, and last the rects are laid out
 * from left to right. The result has one rect for each item, in item order, which lets callers
 * match them by index.
 */
#include "Ui/Notch/CompactRowLayout.h"

#include "Ui/Notch/CompactRowMeasure.h"

#include <QtCore/QSizeF>

#include <algorithm>

CompactRowLayout::CompactRowLayout(const CompactRowMeasure &measure, const CompactRowContent &content, QSize size)
    : m_measure(measure),
      m_content(content),
      m_size(size)
{
}

QRectF CompactRowLayout::leadingRect() const
{
    // A row 300 wide with a gap of 180 leaves 60 on each side; a gap wider than the row leaves 0,
    // not a negative width.
    const double side = std::max(0.0, (m_size.width() - m_content.gap) / 2);
    return QRectF(0, 0, side, m_size.height());
}

QRectF CompactRowLayout::gapRect() const
{
    const QRectF leading = leadingRect();
    return QRectF(leading.right(), 0, m_content.gap, m_size.height());
}

QRectF CompactRowLayout::trailingRect() const
{
    const QRectF leading = leadingRect();
    return QRectF(gapRect().right(), 0, leading.width(), m_size.height());
}

QList<QRectF> CompactRowLayout::itemRects(const CompactRowSide &side, const QRectF &area, bool trailing) const
{
    QList<QSizeF> sizes;
    double total = 0;
    double flexible = 0;
    for (const CompactRowItem &item : side.items) {
        sizes.append(m_measure.itemSize(item));
        total += sizes.last().width();
        if (CompactRowMeasure::isFlexible(item)) {
            flexible += sizes.last().width();
        }
    }
    if (side.items.size() > 1) {
        total += side.spacing * double(side.items.size() - 1);
    }
    const bool fills = m_content.layout == CompactRowContent::Layout::below;
    // Short of room the texts give up width; below the notch they also take what is left over.
    const double excess = total - area.width();
    if (excess > 0 || fills) {
        double extra = -excess;
        for (qsizetype i = 0; i < side.items.size(); ++i) {
            if (!CompactRowMeasure::isFlexible(side.items.at(i))) {
                continue;
            }
            QSizeF &size = sizes[i];
            if (excess > 0) {
                // Each flexible item gives up a share in proportion to its width: with 20 too
                // much, texts of 60 and 20 lose 15 and 5. The test on `flexible` guards the
                // division.
                size.setWidth(std::max(0.0, size.width() - excess * (flexible > 0 ? size.width() / flexible : 0)));
            } else {
                // The first flexible item takes all the spare room; later ones get 0.
                size.setWidth(size.width() + extra);
                extra = 0;
            }
        }
        // The widths have changed, and a trailing side needs the new total to end at the area's
        // right edge.
        total = 0;
        for (const QSizeF &size : sizes) {
            total += size.width();
        }
        if (sizes.size() > 1) {
            total += side.spacing * double(sizes.size() - 1);
        }
    }
    QList<QRectF> rects;
    double x = trailing ? area.right() - total : area.left();
    for (const QSizeF &size : sizes) {
        const double w = std::max(0.0, std::min(size.width(), area.right() - x));
        rects.append(QRectF(x, area.center().y() - size.height() / 2, w, size.height()));
        x += size.width() + side.spacing;
    }
    return rects;
}
