#pragma once

#include "Ui/Notch/CompactRowContent.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSize>

class CompactRowMeasure;

// Where a compact row of one size puts its parts and items. Beside the notch: a leading part
// that fills the width left of a clear gap exactly as wide as the notch, the gap, and a trailing
// part that fills the width right of it. Below the notch: one row of items under the cut-out.
class CompactRowLayout final
{
public:
    // The items' natural sizes come from `measure`.
    CompactRowLayout(const CompactRowMeasure &measure, const CompactRowContent &content, QSize size);

    QRectF leadingRect() const;
    QRectF gapRect() const;
    QRectF trailingRect() const;
    // Where each item of a side is drawn within `area`, in item order.
    QList<QRectF> itemRects(const CompactRowSide &side, const QRectF &area, bool trailing) const;

private:
    const CompactRowMeasure &m_measure;
    const CompactRowContent &m_content;
    QSize m_size;
};
