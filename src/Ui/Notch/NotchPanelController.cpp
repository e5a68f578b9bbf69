#include "Ui/Notch/NotchPanelController.h"

#include "Models/SystemState.h"
#include "Platform/Displays.h"
#include "Platform/Workspace.h"
#include "Store/SessionPresence.h"
#include "Store/Store.h"
#include "Store/SystemPanel.h"
#include "Ui/Common/Compositor.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/PanelGeometry.h"
#include "Ui/Notch/PanelSurface.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>

NotchPanelController::NotchPanelController(Store &store, CompositorWatch *compositorWatch, QObject *parent)
    : QObject(parent),
      pointerLocation([] { return QCursor::pos(); }),
      openMenu([](QMenu *menu, const QPoint &position) { PanelMenu::popup(menu, position); }),
      readWindowServer([] { return WindowServerSnapshot(); }),
      ownPid(QCoreApplication::applicationPid()),
      m_store(store),
      m_platform(store.platform()),
      m_scheduler(store.scheduler()),
      m_surfaces(*this, store, store.clock(), store.scheduler()),
      m_compositorWatch(compositorWatch),
      m_hover(store, store.scheduler(), m_surfaces, m_started, m_menuTrackingDepth, pointerLocation,
              [this] { return panelsMayAct(); }),
      m_gestures(
          store,
          {.mayAct = [this] { return panelsMayAct(); },
           .cancelHoverWork = [this] { m_hover.cancel(); },
           .showContextMenu = [this](const QPoint &position, QWidget *view) { showContextMenu(position, view); }}),
      m_menu(store, [this] { return panelsMayAct(); })
{
    m_surfaces.onHover = [this](quint32 id, bool inside) { setHovered(id, inside); };
    m_surfaces.onFileDrag = [this](quint32 id, PanelFileDrag::Change change) { fileDragChanged(id, change); };
    m_surfaces.onEvent = [this](QEvent *event, const SurfacePtr &surface) {
        return m_gestures.handleEvent(event, *surface);
    };
    m_surfaces.isLive = [this] { return m_started; };
    m_surfaces.onAnimationSettled = [this] {
        // A panel that was animating when the compositor came or went is made anew once it rests.
        if (panelsOutOfStepWithCompositor()) {
            refreshLayout();
        } else {
            reconcileHover();
        }
    };
}

NotchPanelController::~NotchPanelController() { stop(); }

// --- Lifecycle

template<class Sender, class Signal, class Action>
void NotchPanelController::observe(const Sender *sender, Signal signal, Action action)
{
    if (!sender) {
        return;
    }
    const quint64 revision = m_lifecycleRevision;
    m_observations.append(connect(sender, signal, this, [this, revision, action](auto &&...) {
        Q_ASSERT(QThread::currentThread() == thread());
        if (m_started && m_lifecycleRevision == revision) {
            action();
        }
    }));
}

void NotchPanelController::start()
{
    if (m_started) {
        return;
    }
    ++m_lifecycleRevision;
    m_started = true;
    m_lastPreferences = m_store.preferences();
    m_wasLocked = isLocked();

    // Lay out later, once per burst. Every input of the layout is published through the store
    // (its compact presence among them); a change that leaves them as they were (a countdown's
    // next second) asks for nothing.
    const auto layoutLater = [this] {
        if (!m_lastLayoutInputs || *m_lastLayoutInputs != layoutInputs()) {
            scheduleLayout();
        }
    };
    observe(&m_store, &Store::preferencesChanged, layoutLater);
    observe(&m_store, &Store::isExpandedChanged, layoutLater);
    observe(&m_store, &Store::selectedTabChanged, layoutLater);
    observe(&m_store, &Store::compactPresenceChanged, layoutLater);
    // Asked to open (by command, or to show files handed over) while the pointer is away, the
    // panel stays open as one opened from rest does. Every expand is announced, also one that
    // finds the panel still open: the collapse the pointer's last leave set going would close it
    // moments after the request.
    observe(&m_store, &Store::isExpandedChanged, [this] {
        if (m_store.isExpanded() && m_hover.hoveredDisplays().isEmpty()) {
            m_hover.cancelCollapse();
        }
    });

    // The panels leave the moment the screen locks and come back when it unlocks.
    observe(&m_store.systemPanel(), &SystemPanel::stateChanged, [this] {
        const bool locked = isLocked();
        const bool unlocked = m_wasLocked && !locked;
        m_wasLocked = locked;
        if (locked) {
            hideForSessionBoundary();
        } else if (unlocked) {
            // Lock state is not a layout input, so the coalesced pass would skip it.
            refreshLayout();
        }
    });

    const auto refresh = [this] { refreshLayout(); };
    const auto collapseIfUnhovered = [this] {
        if (m_hover.hoveredDisplays().isEmpty()) {
            m_hover.scheduleCollapse();
        }
    };
    observe(&m_store, &Store::systemReducesMotionChanged, refresh);
    // A translucent panel shows black where it is clear once no compositor blends it, and an
    // opaque one shows a jagged outline once one does: each is made anew for the desktop it is on.
    if (m_compositorWatch) {
        observe(m_compositorWatch.data(), &CompositorWatch::changed, refresh);
    }
    if (Workspace *workspace = m_platform.workspace) {
        observe(workspace, &Workspace::screenParametersDidChange, refresh);
        observe(workspace, &Workspace::applicationDidBecomeActive, refresh);
        observe(workspace, &Workspace::activeSpaceDidChange, refresh);
        observe(workspace, &Workspace::didActivateApplication, refresh);
    }
    // Sleep and a switch to another session take the panels down at once; the gate has
    // already followed the notice when these run.
    const SessionPresence &presence = m_store.sessionPresence();
    const auto leave = [this] { hideForSessionBoundary(); };
    observe(&presence, &SessionPresence::screensSlept, leave);
    observe(&presence, &SessionPresence::sessionResigned, leave);
    observe(&presence, &SessionPresence::sessionBecameActive, refresh);
    observe(&presence, &SessionPresence::screensWoke, refresh);
    // A collapse held back for a dialog or for typing is retried once either ends.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        observe(application, &QGuiApplication::focusWindowChanged, collapseIfUnhovered);
        observe(application, &QApplication::focusChanged, collapseIfUnhovered);
    }

    refreshLayout();
}

void NotchPanelController::stop()
{
    if (!m_started) {
        return;
    }
    m_started = false;
    ++m_lifecycleRevision;
    m_hover.cancel();
    cancelLayout();
    for (const QMetaObject::Connection &connection : std::as_const(m_observations)) {
        disconnect(connection);
    }
    m_observations.clear();
    m_surfaces.retireAll();
    m_hover.clear();
    m_lastPreferences.reset();
    m_lastLayoutInputs.reset();
}

bool NotchPanelController::screensAsleep() const { return m_store.sessionPresence().screensAsleep(); }

bool NotchPanelController::sessionActive() const { return m_started && m_store.sessionPresence().sessionActive(); }

bool NotchPanelController::isLocked() const { return m_store.sessionPresence().isLocked(); }

bool NotchPanelController::panelsMayAct() const
{
    return m_started && m_store.sessionPresence().isPresent() && !isLocked();
}

// --- Layout

NotchPanelController::LayoutInputs NotchPanelController::layoutInputs() const
{
    LayoutInputs inputs;
    inputs.preferences = m_store.preferences();
    inputs.expanded = m_store.isExpanded();
    inputs.tab = m_store.selectedTab();
    const CompactPresence &presence = m_store.compactPresence();
    if (presence.hud) {
        inputs.hud = presence.hud->kind;
    }
    inputs.media = presence.isVisible(CompactActivity::media);
    inputs.compactActivity = presence.activity;
    inputs.mediaPeek = presence.peek;
    inputs.timer = presence.isVisible(CompactActivity::timer);
    inputs.event = presence.isVisible(CompactActivity::calendar);
    return inputs;
}

void NotchPanelController::scheduleLayout()
{
    if (!m_started || m_layoutPending) {
        return;
    }
    // Posted, not timed: it runs once the announced change is made, and ahead of the repaint
    // that change asked for, so a panel that changes its size is painted once, at the new size.
    m_layoutPending = true;
    const QPointer<NotchPanelController> self(this);
    const quint64 revision = m_layoutRevision;
    m_scheduler.post([self, revision] {
        if (!self || self->m_layoutRevision != revision) {
            return;
        }
        self->m_layoutPending = false;
        if (!self->m_started) {
            return;
        }
        if (!self->m_lastLayoutInputs || *self->m_lastLayoutInputs != self->layoutInputs()) {
            self->refreshLayout();
        }
    });
}

void NotchPanelController::cancelLayout()
{
    m_layoutPending = false;
    ++m_layoutRevision;
}

void NotchPanelController::publishPhysicalNotch(double width, double height)
{
    if (m_store.physicalNotchWidth() != width) {
        m_store.setPhysicalNotchWidth(width);
    }
    if (m_store.physicalNotchHeight() != height) {
        m_store.setPhysicalNotchHeight(height);
    }
}

QSet<quint32> NotchPanelController::fullscreenSizedDisplays(const QList<PanelDisplays::Display> &displays) const
{
    const WindowServerSnapshot snapshot = readWindowServer ? readWindowServer() : WindowServerSnapshot();
    return PanelDisplays::fullscreenSized(displays, snapshot.frontmostPid, ownPid, snapshot.windows);
}

void NotchPanelController::refreshLayout()
{
    if (!m_started) {
        return;
    }
    cancelLayout();

    const Preferences prefs = m_store.preferences();
    m_lastLayoutInputs = layoutInputs();
    const bool preferencesChanged = !m_lastPreferences || *m_lastPreferences != prefs;
    m_lastPreferences = prefs;

    // The selection is published on every pass, also when the panels then stay down.
    const QList<PanelDisplays::Entry> screens = PanelDisplays::resolve(m_store);

    if (!m_store.sessionPresence().isPresent() || isLocked()) {
        hideForSessionBoundary();
        return;
    }

    // Panel coordinates flip Qt's global ones about a fixed line (y = 0), so a screen that
    // moves also moves in panel coordinates and the frames of every pass stay comparable.
    const PanelGeometry::Space space{QRectF()};
    QList<PanelGeometry> geometries;
    double largestWidth = 0;
    double largestHeight = 0;
    for (const PanelDisplays::Entry &entry : screens) {
        const PanelGeometry geometry(PanelGeometry::Screen::fromDisplay(entry.screen, space), prefs);
        largestWidth = std::max(largestWidth, geometry.physicalNotchWidth);
        largestHeight = std::max(largestHeight, geometry.physicalNotchHeight);
        geometries.append(geometry);
    }
    publishPhysicalNotch(largestWidth, largestHeight);

    QSet<quint32> wanted;
    for (const PanelDisplays::Entry &entry : screens) {
        wanted.insert(entry.id);
    }
    PanelSurfaces::Map &surfaces = m_surfaces.map();
    for (auto it = surfaces.begin(); it != surfaces.end();) {
        if (!wanted.contains(it->first)) {
            const SurfacePtr surface = it->second;
            m_hover.forget(it->first);
            it = surfaces.erase(it);
            PanelSurfaces::retire(surface);
        } else {
            ++it;
        }
    }
    if (m_hover.hoveredDisplays().isEmpty()) {
        m_hover.cancelExpansion();
    }

    const bool hides = m_store.compactPresence().hidesWhenIdle;
    QSet<quint32> fullScreen;
    if (prefs.hideInFullscreen) {
        QList<PanelDisplays::Display> displays;
        for (const PanelDisplays::Entry &entry : screens) {
            displays.append({entry.id, entry.screen.frame});
        }
        fullScreen = fullscreenSizedDisplays(displays);
    }

    for (qsizetype i = 0; i < screens.size(); ++i) {
        const quint32 id = screens.at(i).id;
        const PanelGeometry &geometry = geometries.at(i);
        if (fullScreen.contains(id)) {
            if (const auto found = surfaces.find(id); found != surfaces.end()) {
                const SurfacePtr surface = found->second;
                surfaces.erase(found);
                PanelSurfaces::retire(surface);
            }
            m_hover.forget(id);
            continue;
        }
        SurfacePtr &slot = surfaces[id];
        // A panel made opaque for a desktop without a compositor, or translucent for one with
        // it, is made anew once that changes, between animations.
        if (slot && !slot->frameAnimationInFlight && slot->panel()
            && slot->panel()->isOpaque() != Compositor::cutsOpaqueWindows()) {
            const SurfacePtr stale = std::exchange(slot, nullptr);
            m_hover.forget(id);
            PanelSurfaces::retire(stale);
        }
        if (!slot) {
            slot = m_surfaces.make(id);
        }
        slot->keepOnScreen(screens.at(i).screen.screenName);
        m_surfaces.place(slot, geometry, space, hides, prefs);
    }

    if (m_hover.hoveredDisplays().isEmpty()) {
        m_hover.cancelExpansion();
    }
    reconcileHover();
    if (preferencesChanged) {
        // Pending hover work restarts with the new delays.
        const bool collapseWasPending = m_hover.isCollapsePending();
        m_hover.cancel();
        if (!m_hover.hoveredDisplays().isEmpty()) {
            m_hover.scheduleExpansion();
        } else if (collapseWasPending) {
            m_hover.scheduleCollapse();
        }
    }
    if (m_store.isExpanded()) {
        m_hover.cancelExpansion();
    }
}

bool NotchPanelController::panelsOutOfStepWithCompositor() const
{
    const bool opaque = Compositor::cutsOpaqueWindows();
    for (const auto &[id, surface] : m_surfaces.map()) {
        if (surface && surface->panel() && surface->panel()->isOpaque() != opaque) {
            return true;
        }
    }
    return false;
}

void NotchPanelController::hideForSessionBoundary()
{
    m_hover.cancel();
    m_hover.clear();
    m_surfaces.retireAll();
    m_hover.cancel();
}

// --- Hover

void NotchPanelController::setHovered(quint32 displayId, bool inside) { m_hover.setHovered(displayId, inside); }

void NotchPanelController::setFileDragOver(quint32 displayId, bool over) { m_hover.setFileDragOver(displayId, over); }

void NotchPanelController::fileDragChanged(quint32 displayId, PanelFileDrag::Change change)
{
    // A drop leaves the pointer resting on the panel: it stays hovered until the pointer leaves.
    if (change == PanelFileDrag::Change::dropped) {
        m_hover.fileDropped(displayId);
    } else {
        setFileDragOver(displayId, change == PanelFileDrag::Change::entered);
    }
}

void NotchPanelController::reconcileHover() { m_hover.reconcile(); }

// --- Inspection

QList<quint32> NotchPanelController::displayIds() const { return m_surfaces.displayIds(); }

NotchPanel *NotchPanelController::panel(quint32 displayId) const { return m_surfaces.panel(displayId); }

std::optional<QRectF> NotchPanelController::targetFrame(quint32 displayId) const
{
    return m_surfaces.targetFrame(displayId);
}

std::optional<QRectF> NotchPanelController::shownFrame(quint32 displayId) const
{
    return m_surfaces.shownFrame(displayId);
}

bool NotchPanelController::isAnimating(quint32 displayId) const { return m_surfaces.isAnimating(displayId); }

std::optional<double> NotchPanelController::gestureStripHeight(quint32 displayId) const
{
    return m_surfaces.gestureStripHeight(displayId);
}

// --- Events

bool NotchPanelController::handle(QEvent *event, quint32 displayId)
{
    const SurfacePtr surface = m_surfaces.find(displayId);
    if (!surface || !event) {
        return false;
    }
    return m_gestures.handleEvent(event, *surface);
}

bool NotchPanelController::handleSwipe(quint32 displayId, QPointF delta, QPointF position)
{
    const SurfacePtr surface = m_surfaces.find(displayId);
    if (!surface) {
        return false;
    }
    return m_gestures.handleSwipe(*surface, delta, position);
}

void NotchPanelController::changeTab(bool forward) { m_gestures.changeTab(forward); }

void NotchPanelController::collapseOrDismiss() { m_gestures.collapseOrDismiss(); }

// --- Context menu

void NotchPanelController::showContextMenu(const QPoint &globalPosition, QWidget *view)
{
    m_hover.cancel();
    // Opened from the panel, as its other menus are: on a layer-shell compositor a popup of the
    // panel's surface at the click rather than a window of its own. No loop of its own runs: a
    // panel taken down while it is open (a lock, a compositor that comes or goes) takes it along.
    QMenu *menu = m_menu.make(view, this);
    ++m_menuTrackingDepth;
    connect(menu, &QObject::destroyed, this, &NotchPanelController::contextMenuClosed);
    if (openMenu) {
        openMenu(menu, globalPosition);
    }
}

void NotchPanelController::contextMenuClosed()
{
    --m_menuTrackingDepth;
    // Later: the menu may be going with a panel being taken down.
    const QPointer<NotchPanelController> self(this);
    m_scheduler.post([self] {
        if (!self || self->m_menuTrackingDepth > 0) {
            return;
        }
        self->reconcileHover();
        if (self->m_hover.hoveredDisplays().isEmpty()) {
            self->m_hover.scheduleCollapse();
        }
    });
}

void NotchPanelController::toggleFromMenu() { m_menu.toggle(); }

void NotchPanelController::selectFromMenu(const QVariant &representedObject) { m_menu.select(representedObject); }

void NotchPanelController::dismissFromMenu(const QVariant &representedObject) { m_menu.dismiss(representedObject); }

void NotchPanelController::restoreFromMenu(const QVariant &representedObject) { m_menu.restore(representedObject); }

void NotchPanelController::settingsFromMenu() { m_menu.settings(); }
