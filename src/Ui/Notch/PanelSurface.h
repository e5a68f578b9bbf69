#pragma once

#include "Ui/Notch/PanelFrameAnimation.h"
#include "Ui/Notch/PanelGeometry.h"
#include "Ui/Notch/PanelScroll.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <optional>

class Clock;
class NotchPanel;
class PanelTrackingView;
class Scheduler;

// One display's notch panel as the panel controller keeps it: the window, its content, the
// frame it is at or animating to, and the scroll gesture in progress over it.
class PanelSurface final
{
public:
    // Takes the panel (a top-level window) and its content view.
    PanelSurface(NotchPanel *panel, PanelTrackingView *content, const Clock &clock, Scheduler &scheduler);
    // Retires the panel if that has not happened yet.
    ~PanelSurface();
    PanelSurface(const PanelSurface &) = delete;
    PanelSurface &operator=(const PanelSurface &) = delete;

    // Null once retired and deleted.
    NotchPanel *panel() const { return m_panel; }
    PanelTrackingView *content() const { return m_content; }
    bool isPanelVisible() const;

    // Places the window at a frame in panel coordinates.
    void setFrame(const QRectF &frame);
    // One step of an animated frame change: the panel shows `frame` inside a window placed at
    // `room`, which holds every frame of the animation, so the window is placed once per
    // animation rather than on every step.
    void setAnimatedFrame(const QRectF &frame, const QRectF &room);
    // The last step of an animated frame change. Where the window is cut to the panel, a panel
    // that stays shown rests at `frame` inside the window of the animation, which keeps its size:
    // the next animation then neither resizes the window nor has the window system allot its
    // pixels anew. Else, and for an idle sliver (which fills its window), the window is placed
    // at `frame`.
    void finishAnimation(const QRectF &frame, bool hideContent);
    // The frame last placed or shown (in panel coordinates); none before the first.
    const std::optional<QRectF> &currentFrame() const { return m_currentFrame; }
    // Where the window is (in panel coordinates): the current frame, or a room holding it, of the
    // running or an earlier animation.
    const std::optional<QRectF> &windowFrame() const { return m_windowFrame; }
    void setContentHidden(bool hidden);
    // Keeps the window on the screen of that name (the display it is for), before it is placed:
    // left to itself Qt keeps a window on the first screen that holds its place, the same one
    // for every panel on mirrored outputs. A name no screen has changes nothing.
    void keepOnScreen(const QString &screenName);

    // Voids pending animation completions, forgets the scroll gesture, unhooks the callbacks,
    // ends any dialog attached to the panel and takes the window down for good.
    void retire();
    bool isRetired() const { return m_retired; }

    bool hasLayout = false;
    // The frame the panel is at or animating to.
    std::optional<QRectF> targetFrame;
    // The screen at the last layout.
    QRectF screenFrame;
    double scale = 1;
    // Raised by every applied frame and by retirement; animation completions compare it.
    quint64 layoutRevision = 0;
    bool frameAnimationInFlight = false;
    double frameAnimationDuration = 0;
    double gestureStripHeight = 32;
    PanelScroll scroll;
    PanelFrameAnimation animation;
    // Between panel coordinates and window coordinates, as of the last layout.
    PanelGeometry::Space space{QRectF()};

private:
    QPointer<NotchPanel> m_panel;
    QPointer<PanelTrackingView> m_content;
    void placeWindow(const QRectF &frame);
    // Shows frame inside the window where it is.
    void showInWindow(const QRectF &frame, bool moving);
    // Whether the window may stay larger than the panel: input outside its cut passes through.
    static bool keepsRoom();

    std::optional<QRectF> m_currentFrame;
    std::optional<QRectF> m_windowFrame;
    bool m_retired = false;
};
