/*
 * Draws a symbol button and limits its clicks to a rounded frame. The setters store what
 * paintEvent() later reads, and the quiet style calls back with the colour to draw in. Painting
 * and hit testing both work from m_frame and the style's corner radius, so the clickable shape
 * matches the drawn one.
 */
#include "Ui/Common/IconButton.h"

#include "Ui/Common/QuietButtonStyle.h"
#include "Ui/Common/Symbol.h"
#include "Ui/Common/ToolTip.h"

#include <QtCore/QRectF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

IconButton::IconButton(const QString &symbol, const QString &label, qreal size, bool allowsKeyboardFocus,
                       QWidget *parent)
    : QAbstractButton(parent),
      m_symbol(symbol),
      m_size(size),
      m_allowsKeyboardFocus(allowsKeyboardFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(Extent, Extent);
    setFocusPolicy(allowsKeyboardFocus ? Qt::TabFocus : Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setLabel(label);
}

void IconButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void IconButton::setSymbolSize(qreal size)
{
    m_size = size;
    update();
}

void IconButton::setFrameSize(QSize frame)
{
    // m_frame and the fixed size must change together: painting and hit testing use the former,
    // the layout the latter.
    m_frame = frame;
    setFixedSize(frame);
    update();
}

void IconButton::setTint(const std::optional<QColor> &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void IconButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    setToolTip(ToolTip::plain(label));
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area(QPointF(0, 0), QSizeF(m_frame));
    QuietButtonStyle::paint(painter, area, isDown(), isEnabled(), [this, area](QPainter &p, const QColor &colour) {
        // A tint replaces the style's colour in every state, pressed and disabled included; the
        // focus ring below keeps the style's colour.
        Symbol::paint(p, area, m_symbol, m_tint.value_or(colour), m_size);
        if (hasFocus()) {
            // Focus only ever arrives from the keyboard (see the focus policy), so show it.
            p.setPen(QPen(colour, 1));
            p.setBrush(Qt::NoBrush);
            // Half a pixel in, the one-pixel stroke stays inside the frame: at 24 wide its centre
            // runs from 0.5 to 23.5.
            p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), QuietButtonStyle::cornerRadius,
                              QuietButtonStyle::cornerRadius);
        }
    });
}

bool IconButton::hitButton(const QPoint &pos) const
{
    QPainterPath hitArea;
    hitArea.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_frame)), QuietButtonStyle::cornerRadius,
                           QuietButtonStyle::cornerRadius);
    // Tests the pixel's centre, not its top left corner: pixel 23 is tested at 23.5.
    return hitArea.contains(QPointF(pos) + QPointF(0.5, 0.5));
}
