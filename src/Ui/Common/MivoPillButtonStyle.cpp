/*
 * Measures and draws the pill shape behind a short label. sizeFor() and paint() share the same
 * font and paddings, so a pill given its measured size has room for its label, and a narrower one
 * gets an ellipsis.
 */
#include "Ui/Common/MivoPillButtonStyle.h"

#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoFont.h"

#include <QtGui/QColor>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

QFont MivoPillButtonStyle::font() { return MivoFont::system(11, QFont::Medium); }

QSize MivoPillButtonStyle::sizeFor(const QString &label)
{
    const QFontMetricsF metrics(font());
    // Rounding up matters: a width cut by a fraction of a pixel would be enough to elide the
    // label.
    return QSize(int(std::ceil(metrics.horizontalAdvance(label) + 2 * horizontalPadding)),
                 int(std::ceil(metrics.height() + 2 * verticalPadding)));
}

void MivoPillButtonStyle::paint(QPainter &painter, const QRectF &rect, const QString &label, bool pressed, bool enabled)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Multiplies the opacity already on the painter, so a pill inside a faded view fades with it.
    painter.setOpacity(painter.opacity() * (enabled ? 1.0 : MivoNotchStyle::disabledOpacity));

    // Half the shorter side makes the ends full semicircles: a 60 by 20 rect gets a radius of 10.
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, float(backgroundOpacity(pressed))));
    painter.drawRoundedRect(rect, radius, radius);

    const QRectF content = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QFont labelFont = font();
    // A rect narrower than its paddings gives a negative content width, which is taken as zero.
    const QString shown = QFontMetricsF(labelFont).elidedText(label, Qt::ElideRight,
                                                              std::max<qreal>(0, content.width()));
    painter.setFont(labelFont);
    painter.setPen(QColor::fromRgbF(1, 1, 1, float(foregroundOpacity(pressed))));
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter.restore();
}
