#pragma once

#include "Models/Preferences.h"
#include "Ui/Notch/PanelFileDrag.h"
#include "Ui/Notch/PanelGeometry.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Clock;
class NotchPanel;
class PanelSurface;
class Store;
class QEvent;
class QObject;
class Scheduler;

// The panel surfaces, one per display: makes a display's panel window with its notch view and
// drag watcher, moves it to a frame (animated or at once) and retires it. The panel controller
// decides which displays have one and where; this keeps the windows and their animations.
//
// What the panels report (hover, file drags, input, a finished animation) goes to the hooks,
// and only while `guard`, the owner, lives. Main thread only.
class PanelSurfaces final
{
    Q_DISABLE_COPY_MOVE(PanelSurfaces)
public:
    using SurfacePtr = std::shared_ptr<PanelSurface>;
    using Map = std::map<quint32, SurfacePtr>;

    PanelSurfaces(QObject &guard, Store &store, const Clock &clock, Scheduler &scheduler);

    // The pointer entered (true) or left (false) a display's notch view.
    std::function<void(quint32 displayId, bool inside)> onHover;
    // A drag with files changed over a display's panel.
    std::function<void(quint32 displayId, PanelFileDrag::Change change)> onFileDrag;
    // An input event for a panel window; true when taken.
    std::function<bool(QEvent *event, const SurfacePtr &surface)> onEvent;
    // Whether a finished animation still counts; when it does, onAnimationSettled follows it.
    std::function<bool()> isLive;
    std::function<void()> onAnimationSettled;

    Map &map() { return m_surfaces; }
    const Map &map() const { return m_surfaces; }
    SurfacePtr find(quint32 displayId) const;

    // A new panel for a display, not yet shown or placed.
    SurfacePtr make(quint32 displayId);
    static void retire(const SurfacePtr &surface);
    // Retires every panel; none remain.
    void retireAll();
    // Sizes a display's panel for what the store shows, around that display's notch, and moves
    // it there (animated when it stays on the same screen); content is hidden at the end of the
    // move when `hidesWhenIdle`. A panel not shown yet is brought forward.
    void place(SurfacePtr surface, const PanelGeometry &geometry, const PanelGeometry::Space &space, bool hidesWhenIdle,
               const Preferences &prefs);
    // Moves a panel to a frame in panel coordinates, animated or at once; content is hidden at
    // the end when hideContent is set.
    void apply(const QRectF &frame, const SurfacePtr &surface, bool animated, bool hideContent,
               const Preferences &preferences);

    // Inspection, as NotchPanelController reports it.
    QList<quint32> displayIds() const;
    NotchPanel *panel(quint32 displayId) const;
    std::optional<QRectF> targetFrame(quint32 displayId) const;
    std::optional<QRectF> shownFrame(quint32 displayId) const;
    bool isAnimating(quint32 displayId) const;
    std::optional<double> gestureStripHeight(quint32 displayId) const;

private:
    QPointer<QObject> m_guard;
    Store &m_store;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    Map m_surfaces;
};
