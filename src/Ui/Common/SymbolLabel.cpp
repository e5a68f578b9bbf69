/*
 * Holds a symbol name, colour and size, and hands them to Symbol::paint whenever the widget
 * repaints. The fixed size policy makes layouts keep to the size hint, and the setters skip the
 * repaint when nothing changed.
 */
#include "Ui/Common/SymbolLabel.h"

#include "Ui/Common/Symbol.h"

#include <QtCore/QRectF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

// A size that is not finite, or is below 1, becomes 1, so painting gets a usable em.
SymbolLabel::SymbolLabel(const QString &symbol, const QColor &color, qreal pixelSize, QWidget *parent)
    : QWidget(parent),
      m_symbol(symbol),
      m_color(color),
      m_pixelSize(std::isfinite(pixelSize) ? std::max<qreal>(1, pixelSize) : 1)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolLabel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize SymbolLabel::sizeHint() const
{
    // Rounded up so a fractional symbol fits: 11.5 asks for 12.
    const int side = int(std::ceil(m_pixelSize));
    return QSize(side, side);
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbol::paint(painter, QRectF(rect()), m_symbol, m_color, m_pixelSize);
}
