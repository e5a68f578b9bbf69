#pragma once

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <functional>

class QPainter;

// How the panel draws an unobtrusive button: its label in white at 0.8 on nothing, dimming to
// 0.55 on a faint rounded backing while pressed. A disabled button is drawn whole at the
// panel's disabled opacity.
class QuietButtonStyle final
{
public:
    QuietButtonStyle() = delete;

    static constexpr qreal cornerRadius = 7;

    static qreal foregroundOpacity(bool pressed) { return pressed ? 0.55 : 0.8; }
    static qreal backgroundOpacity(bool pressed) { return pressed ? 0.12 : 0.0; }
    static QColor foreground(bool pressed);

    // Fills the rounded backing over rect, then calls paintLabel with the label colour. When
    // disabled the backing and label are composed first and the result drawn at 0.35, so
    // overlapping parts do not show through each other.
    static void paint(QPainter &painter, const QRectF &rect, bool pressed, bool enabled,
                      const std::function<void(QPainter &, const QColor &foreground)> &paintLabel);
};
