/*
 * Draws a button that is nothing but its title: white, at 60% alpha while pressed, and faded as a
 * whole when disabled.
 */
#include "Ui/Calendar/MivoCalendarTextButton.h"

#include "Ui/Common/MivoNotchStyle.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

MivoCalendarTextButton::MivoCalendarTextButton(const QString &title, const QFont &font, QWidget *parent)
    : QAbstractButton(parent),
      m_title(title)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(font);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MivoCalendarTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A title 70 pixels wide gives a width of 72. Under the Fixed policy a layout uses this hint
    // as the exact size.
    return QSize(metrics.horizontalAdvance(m_title) + 2, metrics.height());
}

void MivoCalendarTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : MivoNotchStyle::disabledOpacity);
    painter.setFont(font());
    painter.setPen(QColor::fromRgbF(1, 1, 1, isDown() ? 0.6f : 1.0f));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}
