/*
 * Computes the rectangle a resize animation starts from: the current size, rounded to the pixel
 * grid, hung from the target's top centre and limited to the screen.
 */
#include "Ui/Notch/PanelFrameAnchor.h"

#include <algorithm>
#include <cmath>

QRectF PanelFrameAnchor::startingFrame(const QRectF &current) const
{
    if (current == target) {
        return target;
    }
    const double s = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    const double pixel = 1 / s;
    const double step = 2 / s;
    // A frame with no usable size (never shown yet) starts from the target's.
    const double currentWidth = std::isfinite(current.width()) ? current.width() : target.width();
    const double currentHeight = std::isfinite(current.height()) ? current.height() : target.height();

    // At a scale of 2 a step is 1 point: a current width of 300.4 against a target of 200 gives
    // 100 steps, so the start is 300 wide.
    const double steps = std::round((currentWidth - target.width()) / step);
    const double width = std::max(pixel, std::min(target.width() + steps * step, screenFrame.width()));
    const double height = std::max(pixel, std::min(std::round(currentHeight * s) / s, screenFrame.height()));

    // The left bound is applied last, so a frame as wide as the screen starts at its left edge.
    const double x = std::max(screenFrame.left(),
                              std::min(target.center().x() - width / 2, screenFrame.right() - width));
    const double targetTop = target.y() + target.height(); // maxY: y grows upwards here
    return QRectF(x, targetTop - height, width, height);
}
