#pragma once

#include "Ui/Notch/NotchShape.h"

#include <QtCore/QRect>
#include <QtGui/QRegion>

#include <utility>
#include <vector>

// The pixels a notch body covers, as the window is cut to it: what rasterising its whole
// outline gives, put together row by row from a small outline with the same corner sizes, its
// middle row drawn out to the body's size. Rasterising and merging a region on every frame of an
// animation cost ten times as much; the small outline is rasterised once per corner size.
//
// A value that keeps the last few small outlines; main thread only.
class NotchRegion final
{
public:
    QRegion of(const NotchShape &shape, const QRect &rect);

    // The whole outline rasterised where it sits.
    static QRegion rasterised(const NotchShape &shape, const QRect &rect);

private:
    struct Corners
    {
        bool floating = false;
        NotchShape::Attached metrics{0, 0};
        // The corner boxes' width and the heights of the top and bottom rows of boxes.
        int width = 0;
        int top = 0;
        int bottom = 0;
        // The small outline (corners of `width` × `top`/`bottom` around a centre of one pixel),
        // row by row: where each row's run starts and how far short of the right edge it ends.
        // Empty when a row is not one run (the outlines drawn here always are).
        std::vector<std::pair<int, int>> rows;
    };

    const Corners &corners(const NotchShape &shape, const NotchShape::Attached &metrics);

    std::vector<Corners> m_kept;
};
