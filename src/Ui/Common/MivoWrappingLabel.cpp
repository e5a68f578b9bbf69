/*
 * Lays out and draws its text with QTextLayout in place of QLabel's own painting. layOut() serves
 * both heightForWidth() and paintEvent(), so the height reported to the layout comes from the same
 * line breaks that are painted. Width and height are exchanged without the margins inside
 * layOut(); its callers take them off and add them back.
 */
#include "Ui/Common/MivoWrappingLabel.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>

MivoWrappingLabel::MivoWrappingLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal MivoWrappingLabel::layOut(qreal width, QPainter *painter, QPointF origin) const
{
    QString content = text();
    // Line breaks in the text start new lines; QTextLayout wants them as line separators.
    content.replace(u'\n', QChar::LineSeparator);

    // Only the horizontal part of the alignment is used; the text starts at the top of the
    // contents whatever the vertical part says.
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(content, font(), this);
    layout.setTextOption(option);
    // Keeps the layout data after endLayout(), for the draw that may follow.
    layout.setCacheEnabled(true);

    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins wider than the widget make the width negative, so it is held to at least 1.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // An empty text still yields one line with a height, but should take no room.
    if (content.isEmpty())
        height = 0;

    if (painter) {
        painter->setPen(palette().color(foregroundRole()));
        layout.draw(painter, origin);
    }
    return height;
}

int MivoWrappingLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The fraction is rounded up so the last line is not clipped: three lines of 14.5 make 43.5,
    // reported as 44 plus the margins.
    return int(std::ceil(layOut(width - margins.left() - margins.right()))) + margins.top() + margins.bottom();
}

QSize MivoWrappingLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    // Each line is measured by itself, since the longest one sets the width; the height then comes
    // from a real layout at that width.
    for (const QString &line : text().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int width = int(std::ceil(widest)) + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize MivoWrappingLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right() + 1,
                 int(std::ceil(QFontMetricsF(font()).height())) + margins.top() + margins.bottom());
}

void MivoWrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    layOut(area.width(), &painter, area.topLeft());
}
