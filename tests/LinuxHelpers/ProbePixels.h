#pragma once

// What the window probes read back from the X server; they count paints with PaintCount.

#include "TestSupport/PaintCount.h"

#include <QtCore/QRect>
#include <QtGui/QImage>

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

namespace ProbePixels {

// What the screen shows of `window` within `area` (children of the same depth included).
inline QImage shownAt(xcb_connection_t *x, xcb_window_t window, const QRect &area)
{
    QImage shown;
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        x,
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(area.x()), std::int16_t(area.y()),
                      std::uint16_t(area.width()), std::uint16_t(area.height()), ~0U),
        nullptr);
    if (image && xcb_get_image_data_length(image) >= qsizetype(area.width()) * area.height() * 4) {
        shown = QImage(reinterpret_cast<const uchar *>(xcb_get_image_data(image)), area.width(), area.height(),
                       area.width() * 4, QImage::Format_RGB32)
                    .copy();
    }
    std::free(image);
    return shown;
}

// The largest channel difference between two pictures of one size; 255 when the sizes differ.
inline int difference(const QImage &shown, const QImage &expected)
{
    if (shown.size() != expected.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int px = 0; px < expected.width(); ++px) {
            const QRgb a = shown.pixel(px, y);
            const QRgb b = expected.pixel(px, y);
            largest = std::max(
                {largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return largest;
}

} // namespace ProbePixels
