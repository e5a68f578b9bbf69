#pragma once

#include <QtCore/QRectF>

// One animated resize of a panel, in panel coordinates (origin bottom left, y up; see
// PanelGeometry). Knows where the animation should start so that the panel grows or
// shrinks symmetrically from its top edge and centre, on whole device pixels.
struct PanelFrameAnchor
{
    // The frame the panel animates to.
    QRectF target;
    // The screen the panel is on, and its device pixels per point.
    QRectF screenFrame;
    double scale = 1;

    // The frame to snap to before animating from current to target: the target itself when
    // they are equal; otherwise the current size moved onto the target's top edge and centre,
    // its width a whole number of two-pixel steps from the target's (so both centres sit on
    // the same pixel) and its height on whole pixels, each between one pixel and the screen.
    QRectF startingFrame(const QRectF &current) const;

    bool operator==(const PanelFrameAnchor &) const = default;
};
