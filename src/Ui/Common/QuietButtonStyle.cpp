/*
 * Draws a button's backing and label through one shared routine. An enabled button is painted
 * straight onto the caller's painter, while a disabled one goes onto a temporary transparent image
 * that is then drawn faded. The label itself comes from the caller's callback, which receives the
 * colour for the current pressed state.
 */
#include "Ui/Common/QuietButtonStyle.h"

#include "Ui/Common/NotchStyle.h"

#include <QtCore/QtMath>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

#include <cmath>

namespace {

void paintWhole(QPainter &painter, const QRectF &rect, bool pressed,
                const std::function<void(QPainter &, const QColor &)> &paintLabel)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal backing = QuietButtonStyle::backgroundOpacity(pressed);
    if (backing > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, float(backing)));
        painter.drawRoundedRect(rect, QuietButtonStyle::cornerRadius, QuietButtonStyle::cornerRadius);
    }
    // An empty callback is allowed and leaves just the backing, if there is one.
    if (paintLabel) {
        paintLabel(painter, QuietButtonStyle::foreground(pressed));
    }
    painter.restore();
}

} // namespace

QColor QuietButtonStyle::foreground(bool pressed)
{
    return QColor::fromRgbF(1, 1, 1, float(foregroundOpacity(pressed)));
}

void QuietButtonStyle::paint(QPainter &painter, const QRectF &rect, bool pressed, bool enabled,
                             const std::function<void(QPainter &, const QColor &)> &paintLabel)
{
    if (rect.isEmpty()) {
        return;
    }
    if (enabled) {
        paintWhole(painter, rect, pressed, paintLabel);
        return;
    }
    // Compose on a layer so the disabled opacity applies to the result, not to each stroke.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounding outward keeps partly covered edge pixels: x 10.5 with width 40 becomes 10 to 51, so
    // 41 wide, or 82 pixels at ratio 2.
    const QRectF outer = rect.toAlignedRect();
    QImage layer((outer.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setFont(painter.font());
        // Lets the callback keep drawing in the caller's coordinates.
        layerPainter.translate(-outer.topLeft());
        paintWhole(layerPainter, rect, pressed, paintLabel);
    }
    painter.save();
    // Multiplying keeps any fade the caller already set.
    painter.setOpacity(painter.opacity() * NotchStyle::disabledOpacity);
    painter.drawImage(outer.topLeft(), layer);
    painter.restore();
}
