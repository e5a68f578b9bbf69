/*
 * Paints a button as bare text and fixes its size to that text, so layouts neither stretch nor
 * squeeze it.
 */
#include "Ui/Calendar/CalendarTextButton.h"

#include "Ui/Common/NotchStyle.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

CalendarTextButton::CalendarTextButton(const QString &title, const QFont &font, QWidget *parent)
    : QAbstractButton(parent),
      m_title(title)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(font);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CalendarTextButton::sizeHint() const
{
    // Measures with the font that paintEvent draws with. The text is left-aligned, so the two
    // spare pixels fall on its right: a 30-pixel title gives a 32-pixel button.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(m_title) + 2, metrics.height());
}

void CalendarTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : NotchStyle::disabledOpacity);
    painter.setFont(font());
    painter.setPen(QColor::fromRgbF(1, 1, 1, isDown() ? 0.6f : 1.0f));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}
