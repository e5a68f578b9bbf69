#include "Ui/Notch/CompactRowPainter.h"

#include "Ui/Common/Symbol.h"
#include "Ui/Notch/CompactRowMeasure.h"
#include "Ui/System/BatteryMark.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>

namespace {

// `advance` is the text's own width in the font, measured already.
void drawCompactRowText(QPainter &painter, const QRectF &rect, const QString &text, double advance, const QFont &font,
                        const QColor &color, Qt::Alignment alignment)
{
    // A text that fits with room to spare (the text engine counts in 64ths of a pixel) is what
    // cutting it would return: it is not measured once more to find that out.
    const double room = rect.width() + 0.5;
    const bool fits = advance <= room - 1.0 / 64 && !text.contains(QChar(0x9c));
    const QString shown = fits ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, room);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

CompactRowPainter::CompactRowPainter(const CompactRowMeasure &measure) : m_measure(measure) { }

void CompactRowPainter::paintItem(QPainter &painter, const CompactRowItem &item, const QRectF &rect,
                                  bool trailing) const
{
    switch (item.kind) {
    case CompactRowItem::Kind::symbol:
        Symbol::paint(painter, rect, item.symbol, item.color, rect.height());
        return;
    case CompactRowItem::Kind::text:
        drawCompactRowText(painter, rect, item.text, m_measure.advance(item.text, item.font), item.font, item.color,
                           Qt::AlignLeft);
        return;
    case CompactRowItem::Kind::artwork:
        return; // a child view, so it can cross-fade
    case CompactRowItem::Kind::bars:
        return; // a child view, so it can pulse
    case CompactRowItem::Kind::battery:
        Symbol::paint(painter, rect, BatteryMark::symbolName(item.percent, item.charging),
                      BatteryMark::color(item.percent, item.charging), CompactRowMeasure::BatteryGlyph);
        return;
    case CompactRowItem::Kind::lines: {
        double y = rect.top();
        for (const CompactRowLine &line : item.lines) {
            const double height = CompactRowMeasure::lineHeight(line);
            const double textAdvance = line.text.isEmpty() ? 0 : m_measure.advance(line.text, line.font);
            const double width = std::min(rect.width(), CompactRowMeasure::lineWidth(line, textAdvance));
            double x = trailing ? rect.right() - width : rect.left();
            if (!line.symbol.isEmpty()) {
                const double box = CompactRowMeasure::symbolBox(line.font.pixelSize());
                Symbol::paint(painter, QRectF(x, y + (height - box) / 2, box, box), line.symbol, line.color, box);
                x += box + (line.text.isEmpty() ? 0 : CompactRowMeasure::LineSymbolSpacing);
            }
            if (!line.text.isEmpty()) {
                drawCompactRowText(painter, QRectF(x, y, std::max(0.0, rect.right() - x), height), line.text,
                                   textAdvance, line.font, line.color, Qt::AlignLeft);
            }
            y += height + item.lineSpacing;
        }
        return;
    }
    }
}

void CompactRowPainter::paintSide(QPainter &painter, const CompactRowSide &side, const QList<QRectF> &rects,
                                  const QRectF &area, bool trailing, const QRect &dirty) const
{
    if (!area.intersects(QRectF(dirty))) {
        return;
    }
    painter.save();
    // Each part is clipped to its own side, so nothing ever reaches over the notch.
    painter.setClipRect(area);
    for (qsizetype i = 0; i < side.items.size() && i < rects.size(); ++i) {
        // A child redrawing (the pulsing bars) leaves the row's other items as they are; a pixel
        // of margin keeps antialiased edges.
        if (rects.at(i).adjusted(-1, -1, 1, 1).intersects(QRectF(dirty))) {
            paintItem(painter, side.items.at(i), rects.at(i), trailing);
        }
    }
    painter.restore();
}
