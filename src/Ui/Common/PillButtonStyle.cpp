/*
 * Measures and draws a pill from one set of metrics: sizeFor() and paint() share the font, the
 * paddings and the symbol's extent, so a pill given its own size shows its whole label. A change
 * to one of the two has to be matched in the other.
 */
#include "Ui/Common/PillButtonStyle.h"

#include "Ui/Common/Font.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/Symbol.h"

#include <QtGui/QColor>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

QFont PillButtonStyle::font() { return Font::system(11, QFont::Medium); }

namespace {

// The symbol is as tall as the label's cap height plus a little, like a glyph in the text.
qreal symbolExtent(const QFontMetricsF &metrics) { return std::ceil(metrics.ascent()); }

} // namespace

QSize PillButtonStyle::sizeFor(const QString &label, const QString &symbol)
{
    const QFontMetricsF metrics(font());
    const qreal lead = symbol.isEmpty() ? 0 : symbolExtent(metrics) + (label.isEmpty() ? 0 : symbolSpacing);
    // Rounded up so that a fraction of a pixel never costs the label its end. With a symbol extent
    // of 11 and a label 40 wide, the width is 11 + 5 + 40 + 24 = 80.
    return QSize(int(std::ceil(lead + metrics.horizontalAdvance(label) + 2 * horizontalPadding)),
                 int(std::ceil(metrics.height() + 2 * verticalPadding)));
}

void PillButtonStyle::paint(QPainter &painter, const QRectF &rect, const QString &label, bool pressed, bool enabled,
                            const QString &symbol)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Multiplied, so an opacity already set on the painter still counts.
    painter.setOpacity(painter.opacity() * (enabled ? 1.0 : NotchStyle::disabledOpacity));

    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, float(backgroundOpacity(pressed))));
    painter.drawRoundedRect(rect, radius, radius);

    QRectF content = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QFont labelFont = font();
    const QFontMetricsF metrics(labelFont);
    const QColor foreground = QColor::fromRgbF(1, 1, 1, float(foregroundOpacity(pressed)));
    if (!symbol.isEmpty()) {
        // Symbol and label stay together, centred as one in the capsule.
        const qreal extent = symbolExtent(metrics);
        const qreal lead = extent + (label.isEmpty() ? 0 : symbolSpacing);
        // In a rect 100 wide, content is 76; a lead of 16 and a label of 40 take 56, so the symbol
        // starts at 12 + 10 = 22 and the label at 38.
        const qreal width = std::min(content.width(), lead + metrics.horizontalAdvance(label));
        const qreal left = content.left() + (content.width() - width) / 2;
        Symbol::paint(painter, QRectF(left, content.center().y() - extent / 2, extent, extent), symbol, foreground,
                      extent);
        // setLeft keeps the right edge and so changes the width; the width has to be set after it.
        content.setLeft(left + lead);
        content.setWidth(std::max<qreal>(0, width - lead));
    }
    const QString shown = metrics.elidedText(label, Qt::ElideRight, std::max<qreal>(0, content.width()));
    painter.setFont(labelFont);
    painter.setPen(foreground);
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter.restore();
}
