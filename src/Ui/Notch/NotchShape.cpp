/*
 * Builds the body's outline in two steps: metrics() fits the requested radius to a rectangle, then
 * path() draws with the sizes it is given. Keeping the steps apart lets a caller draw one
 * rectangle with the corner sizes of another.
 */
#include "Ui/Notch/NotchShape.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double MinimumBottomRadius = 8;
constexpr double FlareRatio = 0.45;
constexpr double MaximumFlare = 9;

} // namespace

NotchShape::Attached NotchShape::attachedMetrics(const QRectF &rect, double radius)
{
    // Checked first because std::max would return a NaN given as its first argument.
    const double requested = std::isnan(radius) ? MinimumBottomRadius : std::max(radius, MinimumBottomRadius);
    // With radius 20, a 200 by 20 rectangle gives min(20, 66.7, 14) = 14 and a flare of 6.3. An
    // empty rectangle gives 0 for both.
    const double bottom = std::max(0.0, std::min({requested, rect.width() / 3, rect.height() * 0.7}));
    return {bottom, std::min(FlareRatio * bottom, MaximumFlare)};
}

double NotchShape::floatingCornerRadius(const QRectF &rect, double radius)
{
    // A radius that is not a number draws square corners rather than nothing.
    const double r = std::isnan(radius) ? 0.0 : radius;
    return std::max(0.0, std::min(rect.height() / 2, r));
}

QPainterPath NotchShape::path(const QRectF &rect) const { return path(rect, metrics(rect)); }

NotchShape::Attached NotchShape::metrics(const QRectF &rect) const
{
    return floating ? Attached{floatingCornerRadius(rect, radius), 0} : attachedMetrics(rect, radius);
}

// Uses the sizes as given, without fitting them to rect.
QPainterPath NotchShape::path(const QRectF &rect, const Attached &metrics) const
{
    QPainterPath outline;
    if (floating) {
        const double r = metrics.bottomRadius;
        outline.addRoundedRect(rect, r, r);
        return outline;
    }

    const auto [b, f] = metrics;
    const double minX = rect.left();
    const double maxX = rect.right();
    const double minY = rect.top();
    const double maxY = rect.bottom();

    outline.moveTo(minX, minY);
    outline.lineTo(maxX, minY);
    // Each curve's control point is where the two straight edges would meet, so it joins both
    // without a kink.
    outline.quadTo(maxX - f, minY, maxX - f, minY + f); // right flare
    outline.lineTo(maxX - f, maxY - b);
    outline.quadTo(maxX - f, maxY, maxX - f - b, maxY); // bottom right
    outline.lineTo(minX + f + b, maxY);
    outline.quadTo(minX + f, maxY, minX + f, maxY - b); // bottom left
    outline.lineTo(minX + f, minY + f);
    outline.quadTo(minX + f, minY, minX, minY); // left flare
    outline.closeSubpath();
    return outline;
}

NotchShape NotchShape::interpolated(const NotchShape &from, const NotchShape &to, double progress)
{
    // Progress is not clamped: from 8 to 20, 0.25 gives 11 and 1.1 gives 21.2.
    return NotchShape{from.radius + (to.radius - from.radius) * progress, to.floating};
}
