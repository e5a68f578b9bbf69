/*
 * Turns a widget into an image on black and measures that image pixel by pixel. renderOnPanel()
 * makes the image; the counting and bounding functions read it without changing it. They first cut
 * the rectangle to the image, so a part outside is not read and an empty overlap gives 0 or a null
 * rectangle.
 */
#include "TestSupport/Ui/ViewRendering.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdlib>

namespace ViewRendering {

QImage renderOnPanel(QWidget &widget, QSize size)
{
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Transparent parts of the grab let the black fill through, so they count as no ink.
    painter.drawPixmap(0, 0, widget.grab());
    painter.end();
    return image;
}

namespace {

bool isInk(QRgb pixel, int tolerance)
{
    return qRed(pixel) > tolerance || qGreen(pixel) > tolerance || qBlue(pixel) > tolerance;
}

} // namespace

int inkCount(const QImage &image, const QRect &rect, int tolerance)
{
    int count = 0;
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isInk(image.pixel(x, y), tolerance))
                ++count;
        }
    }
    return count;
}

QRect inkBounds(const QImage &image, const QRect &rect, int tolerance)
{
    QRect bounds;
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A null rectangle united with a pixel becomes that pixel, so the first hit needs no
            // special case.
            if (isInk(image.pixel(x, y), tolerance))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

int tintCount(const QImage &image, const QRect &rect, const QColor &color)
{
    const QColor target = color.toHsv();
    int count = 0;
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = QColor(image.pixel(x, y)).toHsv();
            // Dark or greyish pixels have no dependable hue, so they are left out before hues are
            // compared.
            if (pixel.value() < 60 || pixel.hsvSaturation() < 80)
                continue;
            const int hueDistance = std::abs(pixel.hsvHue() - target.hsvHue());
            // Hue is a circle: 355 and 5 are 350 apart one way but 10 the other, which is within
            // the 12 allowed.
            if (std::min(hueDistance, 360 - hueDistance) <= 12)
                ++count;
        }
    }
    return count;
}

} // namespace ViewRendering
