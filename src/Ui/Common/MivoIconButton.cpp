/*
 * Draws a symbol button by handing the quiet style a callback that paints the symbol in the colour
 * the style picks for the current state. Painting and hit testing both work from m_frame and the
 * same corner radius, so the clickable shape matches the drawn one. The setters store their value
 * and schedule a repaint, except the label, which is not drawn.
 */
#include "Ui/Common/MivoIconButton.h"

#include "Ui/Common/MivoQuietButtonStyle.h"
#include "Ui/Common/MivoSymbol.h"
#include "Ui/Common/MivoToolTip.h"

#include <QtCore/QRectF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

MivoIconButton::MivoIconButton(const QString &symbol, const QString &label, qreal size, bool allowsKeyboardFocus,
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

void MivoIconButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void MivoIconButton::setSymbolSize(qreal size)
{
    m_size = size;
    update();
}

void MivoIconButton::setFrameSize(QSize frame)
{
    m_frame = frame;
    setFixedSize(frame);
    update();
}

void MivoIconButton::setTint(const std::optional<QColor> &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void MivoIconButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    // The label may be outside text, so it passes through plain() to keep Qt from reading it as
    // markup.
    setToolTip(MivoToolTip::plain(label));
}

void MivoIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area(QPointF(0, 0), QSizeF(m_frame));
    MivoQuietButtonStyle::paint(painter, area, isDown(), isEnabled(), [this, area](QPainter &p, const QColor &colour) {
        // A tint replaces the style's colour for the symbol alone; the focus ring below keeps the
        // style's colour.
        MivoSymbol::paint(p, area, m_symbol, m_tint.value_or(colour), m_size);
        if (hasFocus()) {
            // Focus only ever arrives from the keyboard (see the focus policy), so show it.
            p.setPen(QPen(colour, 1));
            p.setBrush(Qt::NoBrush);
            // A one-pixel pen straddles its path, so the half-pixel inset keeps the whole ring
            // inside the frame.
            p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), MivoQuietButtonStyle::cornerRadius,
                              MivoQuietButtonStyle::cornerRadius);
        }
    });
}

bool MivoIconButton::hitButton(const QPoint &pos) const
{
    QPainterPath hitArea;
    hitArea.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_frame)), MivoQuietButtonStyle::cornerRadius,
                           MivoQuietButtonStyle::cornerRadius);
    // Tests the centre of the pixel rather than its top-left corner. Clicks in the cut-off corners
    // do not count as hits.
    return hitArea.contains(QPointF(pos) + QPointF(0.5, 0.5));
}
