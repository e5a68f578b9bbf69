#pragma once

#include <functional>

class QRegion;
class QWidget;

// How the desktop lets a window take a shape other than its rectangle. With a compositor the
// window's alpha channel is blended, so an antialiased outline on a translucent window shows
// as drawn. Without one a translucent window shows black where it is clear, so the panel then
// cuts its window to the panel's outline.
class Compositor final
{
public:
    enum class Shaping {
        translucent, // a compositor blends the alpha channel
        mask,        // no compositor: cut the window
        none,        // no windows on screen (the off-screen platform): nothing to do
    };

    Compositor() = delete;

    // X11: translucent while a compositing manager owns the _NET_WM_CM_S<screen> selection,
    // else mask. Wayland always composites.
    static Shaping shaping();

    // Whether a window cut to its shape is best made opaque: on X11 without a compositor. The
    // server then shows its pixels as they are; a translucent window there is redirected and
    // copied to the screen by the server itself on every change, and shows black where it is
    // clear, which an opaque window painted black beneath its content shows as well.
    static bool cutsOpaqueWindows();

    // A CompositorWatch heard the server announce the compositor's selection owner: the answer
    // on X11 from now on, whatever Qt has heard yet.
    static void heardSelectionOwner(bool owned);

    // Replaces the probe (tests); null restores the desktop's own answer.
    static void setProbe(std::function<Shaping()> probe);

    // Limits where the top-level window takes pointer input, in its own coordinates; an empty
    // region gives input back to the whole window. With a compositor the cut-away corners are
    // clear pixels but still the window's, so without this they would swallow clicks meant for
    // the windows below. Does nothing where the desktop offers no input shapes.
    static void setInputRegion(QWidget *window, const QRegion &region);

    // Replaces the input-region call (tests); null restores the desktop's own.
    static void setInputRegionHook(std::function<void(QWidget *, const QRegion &)> hook);

    // Cuts the top-level window to region (its own coordinates; empty: the whole window) on the
    // X server alone, unknown to Qt; false where that cannot be done. Qt clips its painting and
    // flushing to a mask it knows of, row by row along a rounded outline, so every frame of an
    // animation would paint and send dozens of one-row rectangles; cut by the server, a frame
    // paints and sends the few rectangles that changed. A caller that repaints the window at once
    // may leave the request to go with that repaint's pixels (Send::withNextFlush): one write to
    // the server a frame instead of two.
    enum class Send { now, withNextFlush };
    static bool setWindowShape(QWidget *window, const QRegion &region, Send send = Send::now);

    // Stops or resumes the server's exposure notices for the top-level window on X11; false
    // where that cannot be done. A window cut anew on every frame of an animation is exposed
    // anew on every frame, each notice a wake-up for Qt's reader and the main thread, though the
    // frame's pixels go with its cut. Whoever stops them repaints the whole window after resuming.
    static bool setExposureNotices(QWidget *window, bool wanted);

private:
    static bool setX11Shape(QWidget *window, const QRegion &region, bool bounding, Send send = Send::now);
};
