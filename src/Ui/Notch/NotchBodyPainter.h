#pragma once

#include "Ui/Notch/NotchBody.h"
#include "Ui/Notch/NotchShape.h"

#include <QtCore/QRectF>
#include <QtGui/QRegion>

#include <functional>

class QPainter;

// Paints the notch panel's black body with its edge into the areas a paint event asks for,
// choosing per event the quickest of the body's ways to draw (tiles, stretched corners, or the
// exact outline), and the content drawn as stills over it. Holds the body's renderings between
// events; the view releases them while it is hidden.
class NotchBodyPainter final
{
public:
    // How the body is drawn in one event.
    struct Look
    {
        NotchShape shape;
        QRectF body;
        NotchBody::Edge edge;
        // The whole surface's opacity.
        double opacity = 1;
        // Every pixel of the body's rectangle is drawn, black beneath the body (an opaque window).
        bool opaque = false;
        // A frame of an animation of the body.
        bool moving = false;
    };

    // content: draws the content below full opacity over the body, in the painter's clip.
    void paint(QPainter &painter, const QRegion &region, const Look &look,
               const std::function<void(QPainter &)> &content);
    // Frees the renderings kept between events.
    void release() { m_body.release(); }

private:
    NotchBody m_body;
};
