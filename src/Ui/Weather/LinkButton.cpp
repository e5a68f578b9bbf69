/*
 * Draws a title as a link in the palette's link colour, darker while pressed and underlined under
 * the mouse or with focus. A click passes the stored address to the opener, whose raw pointer the
 * click handler keeps.
 */
#include "Ui/Weather/LinkButton.h"

#include "Platform/UrlOpener.h"

#include <QtGui/QPainter>

LinkButton::LinkButton(const QString &title, QUrl url, UrlOpener *opener, const QFont &font, QWidget *parent)
    : QAbstractButton(parent),
      m_url(std::move(url))
{
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setToolTip(m_url.toDisplayString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this, opener] {
        if (opener)
            opener->open(m_url);
    });
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 1, metrics.height()};
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    QColor colour = palette().color(QPalette::Link);
    if (isDown())
        colour = colour.darker(130);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (underMouse() || hasFocus()) {
        const QFontMetrics metrics(font());
        // The line runs one pixel below the baseline of the vertically centred text: with a height
        // of 20, a font height of 16 and an ascent of 12, y is 12 + 1 + 2 = 15.
        const int y = metrics.ascent() + 1 + (height() - metrics.height()) / 2;
        painter.drawLine(0, y, metrics.horizontalAdvance(text()), y);
    }
}
