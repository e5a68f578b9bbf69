#include "Ui/LockScreen/LockSurfaceStyle.h"

#include "Models/Preferences.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

LockSurfaceStyle::Material LockSurfaceStyle::material(QStringView style)
{
    return NowPlayingStyleTexts.fromText(style) == NowPlayingStyle::frosted ? Material::regular : Material::ultraThin;
}

QColor LockSurfaceStyle::fill(Material material)
{
    // The dark appearance of the two materials; nothing is blurred behind a window here, so the
    // regular material is nearly opaque and the ultra-thin one lets more of the screen through.
    switch (material) {
    case Material::regular:
        return QColor(38, 38, 42, 232);
    case Material::ultraThin:
        return QColor(28, 28, 32, 168);
    }
    Q_UNREACHABLE();
    return {};
}

void LockSurfaceStyle::paint(QPainter &painter, const QRectF &rect, QStringView style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(rect), fill(material(style)));
    painter.restore();
}

QPainterPath LockSurfaceStyle::shape(const QRectF &rect)
{
    QPainterPath outline;
    outline.addRoundedRect(rect, CornerRadius, CornerRadius);
    return outline;
}
