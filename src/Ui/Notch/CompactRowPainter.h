#pragma once

#include "Ui/Notch/CompactRowContent.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QRectF>

class CompactRowMeasure;
class QPainter;

// Paints the drawn items of a compact row (symbols, texts, the battery glyph, columns of lines)
// at the places the row found for them; the artwork and the playback bars are child views that
// draw themselves.
class CompactRowPainter final
{
public:
    // The texts' widths come from `measure`, which the row keeps measured.
    explicit CompactRowPainter(const CompactRowMeasure &measure);

    // The items of one side that meet `dirty`, clipped to the side's `area`.
    void paintSide(QPainter &painter, const CompactRowSide &side, const QList<QRectF> &rects, const QRectF &area,
                   bool trailing, const QRect &dirty) const;
    void paintItem(QPainter &painter, const CompactRowItem &item, const QRectF &rect, bool trailing) const;

private:
    const CompactRowMeasure &m_measure;
};
