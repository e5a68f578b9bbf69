/*
 * Draws one line of text after an optional symbol, shrinking the text and then eliding it when the
 * width is too small. fit() makes that decision from the current width, and painting and the query
 * methods all go through it, so they agree on what is shown. The size hints ignore shrinking and
 * measure at the full font size. Nothing is cached, so a resize needs no bookkeeping here.
 */
#include "Ui/Common/LockLabel.h"

#include "Ui/Common/Symbol.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

LockLabel::LockLabel(const QString &text, const QString &symbol, const QFont &font, const QColor &color,
                     QWidget *parent)
    : QWidget(parent),
      m_text(text),
      m_symbol(symbol),
      m_font(font),
      m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void LockLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    changed();
}

void LockLabel::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    changed();
}

void LockLabel::setMinimumScaleFactor(qreal factor)
{
    // A factor of 1 turns shrinking off, leaving only the ellipsis.
    m_minimumScaleFactor = std::clamp(factor, 0.1, 1.0);
    changed();
}

void LockLabel::changed()
{
    updateGeometry();
    update();
}

// Measures scale with the font's pixel size, so the font must be set in pixels: pixelSize() is -1
// for one set in points. At 13 pixels the symbol takes 17 and the gap 6.
qreal LockLabel::symbolWidth() const { return m_symbol.isEmpty() ? 0 : std::ceil(m_font.pixelSize() * 1.25); }

qreal LockLabel::symbolGap() const { return m_symbol.isEmpty() ? 0 : std::ceil(m_font.pixelSize() * 0.4); }

LockLabel::Fit LockLabel::fit() const
{
    const qreal available = std::max<qreal>(0, width() - symbolWidth() - symbolGap());
    QFont font = m_font;
    const qreal natural = QFontMetricsF(font).horizontalAdvance(m_text);
    if (natural > available && natural > 0 && m_minimumScaleFactor < 1) {
        // With 77 pixels available for text 110 wide, the ratio is 0.7: a 13 pixel font drops to
        // 9, or to 10 when the minimum factor is 0.8. Rounding down favours fitting over keeping
        // exactly to the minimum.
        const qreal factor = std::max(m_minimumScaleFactor, available / natural);
        font.setPixelSize(std::max(1, int(std::floor(m_font.pixelSize() * factor))));
    }
    const QFontMetricsF metrics(font);
    // Text that fits comes back unchanged, which isTruncated() relies on; text that was only
    // shrunk does not count as truncated.
    return {font, metrics.elidedText(m_text, Qt::ElideRight, available)};
}

qreal LockLabel::effectivePixelSize() const { return fit().font.pixelSize(); }

bool LockLabel::isTruncated() const { return fit().shown != m_text; }

QString LockLabel::shownText() const { return fit().shown; }

QSize LockLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const qreal w = symbolWidth() + symbolGap() + metrics.horizontalAdvance(m_text);
    // Rounded up, so that a label given its hint has room for the text at full size.
    return QSize(int(std::ceil(w)), int(std::ceil(std::max<qreal>(metrics.height(), symbolWidth()))));
}

QSize LockLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // Room for the symbol and an ellipsis: the text itself gives way.
    const qreal w = symbolWidth() + symbolGap() + metrics.horizontalAdvance(QChar(0x2026));
    return QSize(int(std::ceil(w)), sizeHint().height());
}

void LockLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal h = height();
    if (!m_symbol.isEmpty()) {
        const qreal side = symbolWidth();
        // The symbol is drawn slightly smaller than its box, 14.3 in 17 for a 13 pixel font, and
        // the box is centred vertically.
        Symbol::paint(painter, QRectF(0, (h - side) / 2, side, side), m_symbol, m_color, m_font.pixelSize() * 1.1);
    }
    const Fit fitted = fit();
    painter.setFont(fitted.font);
    painter.setPen(m_color);
    const qreal left = symbolWidth() + symbolGap();
    painter.drawText(QRectF(left, 0, width() - left, h), m_alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                     fitted.shown);
}

void LockLabel::setHorizontalAlignment(Qt::Alignment alignment)
{
    // Vertical bits are dropped, as paintEvent() adds its own vertical centring.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}
