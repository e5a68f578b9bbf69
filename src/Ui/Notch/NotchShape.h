#pragma once

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

// The outline of the panel body. Attached, it spans the top edge of the rectangle (the top of
// the screen), flares down into walls set slightly inside, and rounds off at the bottom;
// floating, it is a free-standing rounded rectangle. Pure: the path depends only on the two
// fields and the rectangle, so it can be rebuilt every animation frame.
struct NotchShape
{
    // The requested corner radius in points.
    double radius = 20;
    bool floating = false;

    // Sizes the attached outline takes from a rectangle: the bottom corner size and the flare
    // (how far the walls stand inside the rectangle and how the top edge curves into them).
    struct Attached
    {
        double bottomRadius;
        double flare;
    };
    // Bottom radius: max(radius, 8), at most a third of the width and 0.7 of the height (a
    // radius that is not a number counts as 8). Flare: 0.45 of that, at most 9.
    static Attached attachedMetrics(const QRectF &rect, double radius);
    // Corner radius of the floating outline: the radius, at most half the height.
    static double floatingCornerRadius(const QRectF &rect, double radius);

    // The outline filling rect (Qt coordinates: y grows downwards, the top edge is rect.top()).
    QPainterPath path(const QRectF &rect) const;
    // The corner sizes the outline takes in rect: attachedMetrics(), or for a floating outline
    // its corner radius as bottomRadius and no flare.
    Attached metrics(const QRectF &rect) const;
    // The outline filling rect with the given corner sizes, such as those of a larger rect: a
    // small outline that stands for the corners of a larger one.
    QPainterPath path(const QRectF &rect, const Attached &metrics) const;

    // The shape part-way through a change: the radius moves smoothly, the outline kind switches
    // at once to the new one.
    static NotchShape interpolated(const NotchShape &from, const NotchShape &to, double progress);

    bool operator==(const NotchShape &) const = default;
};
