#pragma once

#include <QtCore/QRectF>
#include <QtCore/QStringView>
#include <QtGui/QColor>

class QPainter;
class QPainterPath;

// The translucent surface of a lock-screen widget: a rounded rectangle (radius 26) filled with a
// dark material chosen by the nowPlayingStyle preference. "frosted" (exact text) takes the denser
// regular material; every other style, "glass" and "clear" among them, the ultra-thin one.
class LockSurfaceStyle final
{
public:
    LockSurfaceStyle() = delete;

    enum class Material { regular, ultraThin };

    static Material material(QStringView style);
    static QColor fill(Material material);

    // Fills rect with the surface of the style.
    static void paint(QPainter &painter, const QRectF &rect, QStringView style);
    // The outline of the surface that fills rect.
    static QPainterPath shape(const QRectF &rect);

    static constexpr qreal CornerRadius = 26;
};
