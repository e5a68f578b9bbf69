#include "Ui/Notch/MivoCompactRow.h"

#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoSymbol.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

MivoCompactRow::MivoCompactRow(const Content &content, QWidget *parent) : QWidget(parent), m_content(content)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MivoCompactRow::setContent(const Content &content)
{
    if (m_content == content) {
        return;
    }
    m_content = content;
    update();
}

QRectF MivoCompactRow::leadingRect() const
{
    const double p = m_content.horizontalPadding;
    const double side = std::max(0.0, (width() - 2 * p - m_content.gap) / 2);
    return QRectF(p, 0, side, height());
}

QRectF MivoCompactRow::gapRect() const
{
    const QRectF leading = leadingRect();
    return QRectF(leading.right(), 0, m_content.gap, height());
}

QRectF MivoCompactRow::trailingRect() const
{
    const QRectF leading = leadingRect();
    return QRectF(gapRect().right(), 0, leading.width(), height());
}

void MivoCompactRow::paintPart(QPainter &painter, const Part &part, const QRectF &rect, Qt::Alignment alignment) const
{
    const QFontMetricsF metrics(part.font);
    const double symbolSize = part.symbol.isEmpty() ? 0 : std::max(12.0, part.font.pixelSize() + 3.0);
    const double spacing = part.symbol.isEmpty() || part.text.isEmpty() ? 0 : SymbolSpacing;
    const double available = std::max(0.0, rect.width() - symbolSize - spacing);
    const QString text = metrics.elidedText(part.text, Qt::ElideRight, available);
    const double textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    const double total = symbolSize + spacing + textWidth;
    double x = alignment & Qt::AlignRight ? rect.right() - total : rect.left();
    if (!part.symbol.isEmpty()) {
        const QRectF symbolRect(x, rect.center().y() - symbolSize / 2, symbolSize, symbolSize);
        MivoSymbol::paint(painter, symbolRect, part.symbol, part.symbolColor, symbolSize);
        x += symbolSize + spacing;
    }
    if (!text.isEmpty()) {
        painter.setFont(part.font);
        painter.setPen(part.textColor);
        painter.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void MivoCompactRow::paintBelow(QPainter &painter) const
{
    const Content &c = m_content;
    const QRectF area(c.horizontalPadding, c.topPadding, std::max(0.0, width() - 2 * c.horizontalPadding),
                      std::max(0.0, height() - c.topPadding - c.bottomPadding));
    const QRectF tile(area.left(), area.center().y() - ArtworkSize / 2, ArtworkSize, ArtworkSize);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 8, 8);
    painter.fillPath(rounded, MivoNotchStyle::surface());
    MivoSymbol::paint(painter, tile, c.leading.symbol, c.leading.symbolColor, 18);

    const double x = tile.right() + 10;
    const double textWidth = std::max(0.0, area.right() - x);
    const QFontMetricsF title(c.leading.font);
    const QFontMetricsF subtitle(c.trailing.font);
    const double spacing = 3;
    const double block = title.height() + spacing + subtitle.height();
    const double top = area.center().y() - block / 2;
    painter.setFont(c.leading.font);
    painter.setPen(c.leading.textColor);
    painter.drawText(QRectF(x, top, textWidth, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(c.leading.text, Qt::ElideRight, textWidth));
    painter.setFont(c.trailing.font);
    painter.setPen(c.trailing.textColor);
    painter.drawText(QRectF(x, top + title.height() + spacing, textWidth, subtitle.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitle.elidedText(c.trailing.text, Qt::ElideRight, textWidth));
}

void MivoCompactRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_content.layout == Content::Layout::below) {
        paintBelow(painter);
        return;
    }
    paintPart(painter, m_content.leading, leadingRect(), Qt::AlignLeft);
    paintPart(painter, m_content.trailing, trailingRect(), Qt::AlignRight);
}
