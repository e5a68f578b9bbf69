#pragma once

#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>

class QWidget;

// Off-screen renderings of panel views for pixel checks.
namespace ViewRendering {

// The widget resized to size and grabbed onto the panel's black body, at device pixel ratio 1.
QImage renderOnPanel(QWidget &widget, QSize size);

// Pixels in rect that differ from the black body by more than tolerance in any channel.
int inkCount(const QImage &image, const QRect &rect, int tolerance = 24);
// Bounding box of those pixels; null when there are none.
QRect inkBounds(const QImage &image, const QRect &rect, int tolerance = 24);
// Pixels in rect whose hue and saturation are near color's (any brightness), for telling tints apart.
int tintCount(const QImage &image, const QRect &rect, const QColor &color);

} // namespace ViewRendering
