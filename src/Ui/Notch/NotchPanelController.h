#pragma once

#include "Base/Scheduler.h"
#include "Models/CompactActivity.h"
#include "Models/HUD.h"
#include "Models/Preferences.h"
#include "Models/Tab.h"
#include "Platform/Platform.h"
#include "Store/PanelDisplays.h"
#include "Ui/Common/CompositorWatch.h"
#include "Ui/Notch/PanelContextMenu.h"
#include "Ui/Notch/PanelGestures.h"
#include "Ui/Notch/PanelHover.h"
#include "Ui/Notch/PanelSurfaces.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class NotchPanel;
class Store;
class QEvent;
class QMenu;
class QWidget;

// Keeps one notch panel on every display the store's display choice selects, sizes and places
// it around that display's notch for what the store shows, animates size changes, and takes
// every panel down while the displays sleep, the session is switched away or the screen is
// locked. It also turns hover, scrolling, Escape and the context menu over the panels into
// store operations.
//
// It composes the pieces that do each job: PanelSurfaces keeps the panel windows, PanelHover
// the hover and its delayed expand and collapse, PanelGestures the input the panels take, and
// PanelContextMenu the menu. This decides which displays have a panel, and where and how big.
//
// The application creates it once the store has started, starts it, forwards preference and
// lock changes to refreshLayout() and stops it at termination. Main thread only.
class NotchPanelController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchPanelController)
public:
    // Everything a layout pass reacts to; a pass runs on a change notification only when these
    // differ from the last pass's.
    struct LayoutInputs
    {
        Preferences preferences;
        bool expanded = false;
        Tab tab = Tab::media;
        std::optional<HUDKind> hud;
        bool media = false;
        CompactActivity compactActivity = CompactActivity::clock;
        bool mediaPeek = false;
        bool timer = false;
        bool event = false;

        bool operator==(const LayoutInputs &) const = default;
    };

    // What the window system reports for full-screen detection: the frontmost application's
    // process and the on-screen windows (none when the list could not be read).
    struct WindowServerSnapshot
    {
        std::optional<qint64> frontmostPid;
        std::optional<QList<PanelDisplays::Window>> windows;
    };

    // The store must outlive the controller; the host services, clock and scheduler are the
    // store's. No panels and no observers until start().
    // `compositorWatch`: the program's watch of the compositor, whose changes remake the panels
    // (none: they are made once for the desktop as it is).
    explicit NotchPanelController(Store &store, CompositorWatch *compositorWatch = nullptr, QObject *parent = nullptr);
    ~NotchPanelController() override;

    Store &store() const { return m_store; }

    // Once; a second call while started does nothing.
    void start();
    // Ends everything start() began. Any state, more than once.
    void stop();
    // One layout pass now, for the preferences and state in force. Nothing when not started.
    void refreshLayout();

    bool isStarted() const { return m_started; }
    // Raised by start() and stop(); work begun under an older value does nothing.
    quint64 lifecycleRevision() const { return m_lifecycleRevision; }
    // The store's session gate, as this controller sees it: no session while stopped.
    bool screensAsleep() const;
    bool sessionActive() const;

    // --- Panels

    // Display ids that have a panel now, ascending.
    QList<quint32> displayIds() const;
    // The panel window of a display; null when it has none.
    NotchPanel *panel(quint32 displayId) const;
    // The frame a display's panel is at or animating to, in Qt's global coordinates.
    std::optional<QRectF> targetFrame(quint32 displayId) const;
    // The frame a display's panel shows now, in Qt's global coordinates: part of its window
    // while an animation runs inside a window sized for all of it, else the window's frame.
    std::optional<QRectF> shownFrame(quint32 displayId) const;
    // Whether an animated frame change is running on a display's panel.
    bool isAnimating(quint32 displayId) const;
    // The height of the top strip in which an expanded panel takes gestures.
    std::optional<double> gestureStripHeight(quint32 displayId) const;
    // The inputs the last layout pass saw.
    const std::optional<LayoutInputs> &lastLayoutInputs() const { return m_lastLayoutInputs; }
    // The inputs as they stand now.
    LayoutInputs layoutInputs() const;
    // Whether a coalesced layout pass is pending.
    bool isLayoutPending() const { return m_layoutPending; }

    // --- Interaction

    // The pointer entered or moved over (true) or left (false) a display's panel.
    void setHovered(quint32 displayId, bool inside);
    QSet<quint32> hoveredDisplays() const { return m_hover.hoveredDisplays(); }
    // A drag carrying files came over (true) or left or ended on (false) a display's panel: it
    // counts as the pointer there, and opens the panel on its file tray.
    void setFileDragOver(quint32 displayId, bool over);
    bool isExpansionPending() const { return m_hover.isExpansionPending(); }
    bool isCollapsePending() const { return m_hover.isCollapsePending(); }
    // Re-checks where the pointer is, so a panel that grew under a resting pointer or shrank
    // away from it counts as entered or left.
    void reconcileHover();

    // An input event for a display's panel, in the panel window's coordinates; true when the
    // panel took it and nothing else should see it.
    bool handle(QEvent *event, quint32 displayId);
    // A swipe over a display's panel (no source on this desktop yet; touchpad gesture support
    // calls in here). delta has the sign of the system's swipe deltas; position is in the
    // window. True when taken.
    bool handleSwipe(quint32 displayId, QPointF delta, QPointF position);

    // The next or previous enabled tab, wrapping around, and expand.
    void changeTab(bool forward);
    // Collapses an expanded panel; on a collapsed one dismisses what the compact panel shows.
    void collapseOrDismiss();
    // Context menu items run these; each does nothing while the panels are down.
    void toggleFromMenu();
    void selectFromMenu(const QVariant &representedObject);
    void dismissFromMenu(const QVariant &representedObject);
    void restoreFromMenu(const QVariant &representedObject);
    void settingsFromMenu();
    // Context menus open right now.
    int menuTrackingDepth() const { return m_menuTrackingDepth; }

    // Opens the panel menu at a global position, from `view` (its parent) when given. It is
    // counted open until it is gone: closed by the user, or with the panel.
    void showContextMenu(const QPoint &globalPosition, QWidget *view);

    // --- Host hooks (tests replace them)

    // Where the pointer is, in Qt's global coordinates.
    std::function<QPoint()> pointerLocation;
    // Shows the menu at a global position without waiting for it; it deletes itself once closed.
    std::function<void(QMenu *menu, const QPoint &globalPosition)> openMenu;
    // Reads the window list for full-screen detection. The default reports no frontmost
    // application, so no display counts as full-screen.
    std::function<WindowServerSnapshot()> readWindowServer;
    // This process's id, to tell its own windows from the frontmost application's.
    qint64 ownPid = 0;

    // Longest hover or collapse delay, in seconds.
    static constexpr double MaximumHoverDelay = PanelHover::MaximumHoverDelay;
    static constexpr double DefaultHoverDelay = PanelHover::DefaultHoverDelay;
    static constexpr double DefaultCollapseDelay = PanelHover::DefaultCollapseDelay;
    // Seconds for a hover or collapse delay preference (not finite: the default; clamped to 0...10).
    static double effectiveDelay(double preference, double fallback)
    {
        return PanelHover::effectiveDelay(preference, fallback);
    }
    // The menu title of a tab: its raw text with an upper-case first letter.
    static QString tabTitle(Tab tab) { return PanelContextMenu::tabTitle(tab); }

private:
    using SurfacePtr = PanelSurfaces::SurfacePtr;

    bool isLocked() const;
    // Started, awake, the active console session and unlocked.
    bool panelsMayAct() const;

    void hideForSessionBoundary();
    void contextMenuClosed();
    // Whether a panel was made opaque or translucent for a desktop that has since gained or lost
    // its compositor.
    bool panelsOutOfStepWithCompositor() const;
    void scheduleLayout();
    void cancelLayout();
    QSet<quint32> fullscreenSizedDisplays(const QList<PanelDisplays::Display> &displays) const;
    void publishPhysicalNotch(double width, double height);
    void fileDragChanged(quint32 displayId, PanelFileDrag::Change change);

    // Registers a connection that acts only while this start lasts.
    template<class Sender, class Signal, class Action> void observe(const Sender *sender, Signal signal, Action action);

    Store &m_store;
    Platform m_platform;
    Scheduler &m_scheduler;

    PanelSurfaces m_surfaces;
    QPointer<CompositorWatch> m_compositorWatch;
    PanelHover m_hover;
    PanelGestures m_gestures;
    PanelContextMenu m_menu;
    QList<QMetaObject::Connection> m_observations;
    // The coalesced pass posted; a pass run or cancelled meanwhile makes it stale.
    bool m_layoutPending = false;
    quint64 m_layoutRevision = 0;
    std::optional<Preferences> m_lastPreferences;
    bool m_started = false;
    int m_menuTrackingDepth = 0;
    quint64 m_lifecycleRevision = 0;
    std::optional<LayoutInputs> m_lastLayoutInputs;
    bool m_wasLocked = false;
};
