#pragma once

#include "Ui/Common/X11WindowFrames.h"
#include "Ui/Notch/WindowShaper.h"

#include <QtCore/QRect>
#include <QtGui/QRegion>

#include <functional>

class QWidget;

// Cuts the notch panel's window to the body and, while the body moves in an opaque panel on X11,
// sends the areas a frame changes and the window's cut once per turn of the event loop on a
// connection of its own, not through Qt's repaint, which waits for the X server before every
// frame. Elsewhere, or once that connection fails, everything goes through Qt as usual.
//
// Main thread only; it lives as long as the view it draws.
class NotchFrameSender final
{
public:
    // The body in the view's coordinates: its rectangle on whole pixels and the pixels it covers.
    struct Body
    {
        QRect rect;
        QRegion mask;
    };

    // moving: whether the body is in a frame of an animation; body: the body as drawn now.
    NotchFrameSender(QWidget &view, std::function<bool()> moving, std::function<Body()> body);

    // Whether the view is shown in the notch panel while that is an opaque window.
    static bool inOpaquePanel(const QWidget &view);
    // Whether the frames of the moving body go out on the connection of their own now.
    bool sendsFramesItself() const;
    // Draws `area` (view coordinates) again: with the next frame sent, else through Qt.
    void repaintArea(const QRegion &area);
    // Cuts the window to the body now, or with the next frame while frames are sent.
    // repaintFollows: the caller repaints the view at once (an animation frame).
    void updateWindowShape(bool repaintFollows = false);
    // Frames sent apart from Qt are all applied before Qt's connection touches the window again,
    // and Qt, whose backing store holds none of them, draws the whole view once.
    void settleFrames();
    // A frame is being drawn into an image of its own: the view paints as on an opaque window.
    bool isDrawingFrame() const { return m_drawingFrame; }
    // The window was resized: until the body rests again, its motion is drawn by Qt.
    void resized() { m_resizedSinceRest = true; }
    void rested() { m_resizedSinceRest = false; }

private:
    void queueFrame();
    void sendFrame();

    QWidget &m_view;
    std::function<bool()> m_moving;
    std::function<Body()> m_body;
    WindowShaper m_shaper;
    X11WindowFrames m_frames;
    // The area the next frame draws (view coordinates); whether that frame is queued; whether
    // frames were sent since Qt last drew the whole view; whether one is being drawn now.
    QRegion m_frameArea;
    bool m_frameQueued = false;
    bool m_framesSent = false;
    bool m_drawingFrame = false;
    // The window was resized since the body last came to rest. The window manager applies a new
    // size in its own time and the server keeps none of the window's pixels then: frames sent
    // apart from Qt would show the desktop where the body is, so such a motion is drawn by Qt.
    bool m_resizedSinceRest = true;
};
