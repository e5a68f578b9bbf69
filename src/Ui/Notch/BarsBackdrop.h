#pragma once

#include <QtGui/QPainterPath>

class NotchContentPieces;
class QWidget;

// Lets the playback bars of the settled compact row, and the row itself when nothing else shows
// over the body, paint the body's black themselves, so that their frames need not draw the body
// beneath them. Only where that black is all there is beneath.
class BarsBackdrop final
{
public:
    BarsBackdrop() = delete;

    // view: the notch view holding the pieces; body: the body's outline in its coordinates;
    // edgeWidth: the width of the edge drawn over the body; surfaceOpacity: the whole surface's.
    static void update(QWidget &view, NotchContentPieces &pieces, const QPainterPath &body, double edgeWidth,
                       double surfaceOpacity);
};
