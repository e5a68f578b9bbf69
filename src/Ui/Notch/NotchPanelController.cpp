#include "Ui/Notch/NotchPanelController.h"

#include "Base/Clock.h"
#include "Models/SystemState.h"
#include "Platform/Displays.h"
#include "Platform/Workspace.h"
#include "Store/SessionPresence.h"
#include "Store/Store.h"
#include "Store/SystemPanel.h"
#include "Ui/Common/DesktopWindowRole.h"
#include "Ui/Common/Motion.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Notch/Compositor.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelFileDrag.h"
#include "Ui/Notch/PanelFrameAnchor.h"
#include "Ui/Notch/PanelGeometry.h"
#include "Ui/Notch/PanelSurface.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

std::chrono::milliseconds toMilliseconds(double seconds)
{
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// Where an input event happened in its window, when it has a place.
std::optional<QPointF> eventPosition(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        return static_cast<const QSinglePointEvent *>(event)->position();
    default:
        return std::nullopt;
    }
}

} // namespace

NotchPanelController::NotchPanelController(Store &store, QObject *parent)
    : QObject(parent),
      pointerLocation([] { return QCursor::pos(); }),
      execMenu([](QMenu &menu, const QPoint &position) { menu.exec(position); }),
      readWindowServer([] { return WindowServerSnapshot(); }),
      ownPid(QCoreApplication::applicationPid()),
      m_store(store),
      m_platform(store.platform()),
      m_clock(store.clock()),
      m_scheduler(store.scheduler())
{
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
        if (m_hoveredDisplays.isEmpty()) {
            scheduleCollapse();
        }
    };
    observe(&m_store, &Store::systemReducesMotionChanged, refresh);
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
    cancelHoverWork();
    cancelLayout();
    for (const QMetaObject::Connection &connection : std::as_const(m_observations)) {
        disconnect(connection);
    }
    m_observations.clear();
    const auto surfaces = std::exchange(m_surfaces, {});
    for (const auto &entry : surfaces) {
        retire(entry.second);
    }
    m_hoveredDisplays.clear();
    m_fileDragDisplays.clear();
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
    for (auto it = m_surfaces.begin(); it != m_surfaces.end();) {
        if (!wanted.contains(it->first)) {
            const SurfacePtr surface = it->second;
            m_hoveredDisplays.remove(it->first);
            it = m_surfaces.erase(it);
            retire(surface);
        } else {
            ++it;
        }
    }
    if (m_hoveredDisplays.isEmpty()) {
        m_hoverTask.cancel();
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
            if (const auto found = m_surfaces.find(id); found != m_surfaces.end()) {
                const SurfacePtr surface = found->second;
                m_surfaces.erase(found);
                retire(surface);
            }
            m_hoveredDisplays.remove(id);
            continue;
        }
        SurfacePtr &slot = m_surfaces[id];
        // A panel made opaque for a desktop without a compositor, or translucent for one with
        // it, is made anew once that changes, between animations.
        if (slot && !slot->frameAnimationInFlight && slot->panel()
            && slot->panel()->isOpaque() != Compositor::cutsOpaqueWindows()) {
            const SurfacePtr stale = std::exchange(slot, nullptr);
            m_hoveredDisplays.remove(id);
            retire(stale);
        }
        if (!slot) {
            slot = makeSurface(id);
        }
        const SurfacePtr surface = slot;
        const QSizeF physical = geometry.physicalNotchSize();
        surface->content()->updateCutout(physical, m_store);

        const QSizeF desired = NotchView::desiredSize(m_store, physical, std::nullopt);
        const QSizeF requested = geometry.requestedSize(desired, hides);
        if (!hides) {
            // Shown before the panel grows; hidden only once a shrink has finished.
            surface->setContentHidden(false);
        }
        surface->gestureStripHeight = PanelGeometry::gestureStripHeight(physical, prefs);
        const QRectF frame = geometry.frame(requested.width(), requested.height());

        bool animated = surface->hasLayout && surface->isPanelVisible() && surface->screenFrame == geometry.screenFrame
            && surface->scale == geometry.scale && !m_store.reducesMotion();
        surface->screenFrame = geometry.screenFrame;
        surface->scale = geometry.scale;
        surface->space = space;
        apply(frame, surface, animated, hides, prefs);
        if (!surface->isPanelVisible() && surface->panel()) {
            surface->panel()->orderFrontRegardless();
        }
    }

    if (m_hoveredDisplays.isEmpty()) {
        m_hoverTask.cancel();
    }
    reconcileHover();
    if (preferencesChanged) {
        // Pending hover work restarts with the new delays.
        const bool collapseWasPending = m_collapseTask.isActive();
        cancelHoverWork();
        if (!m_hoveredDisplays.isEmpty()) {
            scheduleExpansion();
        } else if (collapseWasPending) {
            scheduleCollapse();
        }
    }
    if (m_store.isExpanded()) {
        m_hoverTask.cancel();
    }
}

NotchPanelController::SurfacePtr NotchPanelController::makeSurface(quint32 id)
{
    auto *content = new PanelTrackingView(m_store);
    auto *panel = new NotchPanel(content);
    auto surface = std::make_shared<PanelSurface>(panel, content, m_clock, m_scheduler);

    const QPointer<NotchPanelController> controller(this);
    content->onHover = [controller, id](bool inside) {
        if (controller) {
            controller->setHovered(id, inside);
        }
    };
    auto *fileDrag = new PanelFileDrag(panel);
    fileDrag->onFileDrag = [controller, id](PanelFileDrag::Change change) {
        if (!controller) {
            return;
        }
        // A drop leaves the pointer resting on the panel: it stays hovered until the pointer leaves.
        if (change == PanelFileDrag::Change::dropped) {
            controller->m_fileDragDisplays.remove(id);
        } else {
            controller->setFileDragOver(id, change == PanelFileDrag::Change::entered);
        }
    };
    // The shown notch view draws every pixel of its body, and the opaque window is cut to that.
    panel->contentFillsWindow = [view = QPointer<PanelTrackingView>(content)] {
        return view && !view->isContentHidden();
    };
    const std::weak_ptr<PanelSurface> weakSurface = surface;
    panel->onEvent = [controller, weakSurface](QEvent *event) {
        const SurfacePtr live = weakSurface.lock();
        if (!controller || !live) {
            return false;
        }
        return controller->handleEvent(event, live);
    };
    return surface;
}

void NotchPanelController::retire(const SurfacePtr &surface)
{
    if (surface) {
        surface->retire();
    }
}

void NotchPanelController::apply(const QRectF &frame, const SurfacePtr &surface, bool animated, bool hideContent,
                                 const Preferences &preferences)
{
    // Kept above full-screen windows unless the user wants the panel hidden there.
    if (NotchPanel *panel = surface->panel()) {
        if (DesktopWindowRole *role = DesktopWindowRole::of(panel)) {
            role->setStaysAboveFullScreen(!preferences.hideInFullscreen);
        }
    }
    double duration = 0;
    if (animated) {
        const std::optional<HUD> &hud = m_store.hud();
        const bool hudChange = !m_store.isExpanded() && hud.has_value();
        duration = Motion::duration(preferences, hudChange, hud ? std::optional<HUDKind>(hud->kind) : std::nullopt);
    }

    const bool wasInFlight = surface->frameAnimationInFlight;
    if (surface->targetFrame == frame && (!wasInFlight || surface->frameAnimationDuration == duration)) {
        return;
    }
    surface->targetFrame = frame;
    surface->hasLayout = true;
    const quint64 revision = ++surface->layoutRevision;
    surface->frameAnimationInFlight = duration > 0;
    surface->frameAnimationDuration = duration;

    if (duration <= 0) {
        // Replaces a running animation, if any.
        surface->animation.stop();
        surface->setFrame(frame);
        surface->setContentHidden(hideContent);
        return;
    }

    const PanelFrameAnchor anchor{frame, surface->screenFrame, surface->scale};
    const QRectF start = anchor.startingFrame(surface->currentFrame().value_or(frame));
    // The window takes the room of the whole animation once; each step only redraws the panel
    // inside it. Both ends share the top edge, so every frame between them fits.
    const QRectF room = start.united(frame);
    const QPointer<NotchPanelController> controller(this);
    const std::weak_ptr<PanelSurface> weakSurface = surface;
    PanelSurface *raw = surface.get();
    surface->animation.start(
        start, frame, duration, Motion::timingFunction.easingCurve(),
        [raw, room](const QRectF &step) { raw->setAnimatedFrame(step, room); },
        [this, controller, weakSurface, revision, frame, hideContent] {
            m_scheduler.post([controller, weakSurface, revision, frame, hideContent] {
                const SurfacePtr live = weakSurface.lock();
                if (!controller || !live || live->layoutRevision != revision || !controller->m_started) {
                    return;
                }
                live->frameAnimationInFlight = false;
                live->frameAnimationDuration = 0;
                live->finishAnimation(frame, hideContent);
                controller->reconcileHover();
            });
        });
}

void NotchPanelController::hideForSessionBoundary()
{
    cancelHoverWork();
    m_hoveredDisplays.clear();
    m_fileDragDisplays.clear();
    const auto surfaces = std::exchange(m_surfaces, {});
    for (const auto &entry : surfaces) {
        retire(entry.second);
    }
    cancelHoverWork();
}

// --- Inspection

QList<quint32> NotchPanelController::displayIds() const
{
    QList<quint32> ids;
    for (const auto &entry : m_surfaces) {
        ids.append(entry.first);
    }
    return ids;
}

NotchPanel *NotchPanelController::panel(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    return found == m_surfaces.end() ? nullptr : found->second->panel();
}

std::optional<QRectF> NotchPanelController::targetFrame(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    if (found == m_surfaces.end() || !found->second->targetFrame) {
        return std::nullopt;
    }
    return found->second->space.toWindowCoordinates(*found->second->targetFrame);
}

std::optional<QRectF> NotchPanelController::shownFrame(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    if (found == m_surfaces.end() || !found->second->currentFrame()) {
        return std::nullopt;
    }
    return found->second->space.toWindowCoordinates(*found->second->currentFrame());
}

bool NotchPanelController::isAnimating(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    return found != m_surfaces.end() && found->second->frameAnimationInFlight;
}

std::optional<double> NotchPanelController::gestureStripHeight(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    if (found == m_surfaces.end()) {
        return std::nullopt;
    }
    return found->second->gestureStripHeight;
}

// --- Hover

double NotchPanelController::effectiveDelay(double preference, double fallback)
{
    if (!std::isfinite(preference)) {
        return fallback;
    }
    return std::clamp(preference, 0.0, MaximumHoverDelay);
}

void NotchPanelController::setHovered(quint32 displayId, bool inside)
{
    const auto found = m_surfaces.find(displayId);
    const SessionPresence &presence = m_store.sessionPresence();
    if (!m_started || found == m_surfaces.end() || !found->second->isPanelVisible() || !presence.sessionActive()
        || presence.screensAsleep() || isLocked()) {
        return;
    }
    if (inside) {
        if (m_hoveredDisplays.contains(displayId)) {
            return;
        }
        m_hoveredDisplays.insert(displayId);
        m_collapseTask.cancel();
        scheduleExpansion();
    } else {
        if (!m_hoveredDisplays.remove(displayId) || !m_hoveredDisplays.isEmpty()) {
            return;
        }
        m_hoverTask.cancel();
        scheduleCollapse();
    }
}

void NotchPanelController::setFileDragOver(quint32 displayId, bool over)
{
    // A drag holds the pointer, so the panel hears no enter or leave meanwhile: the drag stands
    // for the pointer, and leads to the file tray, the one place that takes what it carries.
    if (over && !m_store.enabledTabs().contains(Tab::files)) {
        return;
    }
    if (over) {
        m_fileDragDisplays.insert(displayId);
    } else {
        m_fileDragDisplays.remove(displayId);
    }
    setHovered(displayId, over);
    if (!over) {
        return;
    }
    if (m_store.isExpanded()) {
        m_store.selectTab(Tab::files, false);
    } else {
        scheduleExpansion();
    }
}

void NotchPanelController::reconcileHover()
{
    // Asked once for every panel.
    std::optional<QPoint> asked;
    const auto askedPosition = [this, &asked] {
        if (!asked) {
            asked = pointerLocation ? pointerLocation() : QCursor::pos();
        }
        return *asked;
    };
    // Copied: a hover change may lead to a layout that replaces surfaces.
    const auto surfaces = m_surfaces;
    for (const auto &[id, surface] : surfaces) {
        // A drag with files over the panel stands for the pointer, which no enter or leave reports
        // while another program's drag holds it.
        bool inside = m_fileDragDisplays.contains(id);
        if (!inside && surface->isPanelVisible() && surface->content()) {
            inside = surface->content()->holdsPointerNow(askedPosition);
        }
        setHovered(id, inside);
    }
}

void NotchPanelController::scheduleExpansion()
{
    const Preferences &prefs = m_store.preferences();
    // A drag cannot click the panel open: it opens the panel whatever the hover preference.
    const auto mayExpand = [this] { return m_store.preferences().expandOnHover || !m_fileDragDisplays.isEmpty(); };
    if (m_hoverTask.isActive() || m_store.isExpanded() || !mayExpand() || m_hoveredDisplays.isEmpty()) {
        return;
    }
    const double delay = effectiveDelay(prefs.hoverDelay, DefaultHoverDelay);
    m_hoverTask = m_scheduler.after(toMilliseconds(delay), [this, mayExpand] {
        m_hoverTask = ScheduledTask();
        if (!m_started || m_hoveredDisplays.isEmpty() || !mayExpand() || !panelsMayAct()) {
            return;
        }
        if (m_fileDragDisplays.isEmpty() || !m_store.selectTab(Tab::files, true)) {
            m_store.openCompactActivity();
        }
    });
}

void NotchPanelController::scheduleCollapse()
{
    m_collapseTask.cancel();
    if (!m_store.isExpanded() || !m_hoveredDisplays.isEmpty() || m_menuTrackingDepth != 0) {
        return;
    }
    const double delay = effectiveDelay(m_store.preferences().collapseDelay, DefaultCollapseDelay);
    m_collapseTask = m_scheduler.after(toMilliseconds(delay), [this] {
        if (!m_started || !m_hoveredDisplays.isEmpty() || m_menuTrackingDepth != 0) {
            return;
        }
        m_collapseTask = ScheduledTask();
        // Not retried here: the end of the dialog or of the typing schedules it again.
        if (collapseIsHeldOpen()) {
            return;
        }
        m_store.collapse();
        for (const auto &entry : m_surfaces) {
            NotchPanel *panel = entry.second->panel();
            if (panel && panel->isActiveWindow()) {
                if (QWidget *focus = panel->focusWidget()) {
                    focus->clearFocus();
                }
            }
        }
    });
}

bool NotchPanelController::collapseIsHeldOpen() const
{
    for (const auto &entry : m_surfaces) {
        const NotchPanel *panel = entry.second->panel();
        if (!panel) {
            continue;
        }
        const QList<QDialog *> dialogs = panel->findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
        if (std::any_of(dialogs.cbegin(), dialogs.cend(), [](const QDialog *d) { return d->isVisible(); })) {
            return true;
        }
        if (panel->isActiveWindow() && DesktopWindowRole::isEditableText(panel->focusWidget())) {
            return true;
        }
    }
    return false;
}

void NotchPanelController::cancelHoverWork()
{
    m_hoverTask.cancel();
    m_collapseTask.cancel();
}

// --- Events

bool NotchPanelController::handle(QEvent *event, quint32 displayId)
{
    const auto found = m_surfaces.find(displayId);
    if (found == m_surfaces.end() || !event) {
        return false;
    }
    const SurfacePtr surface = found->second;
    return handleEvent(event, surface);
}

bool NotchPanelController::handleSwipe(quint32 displayId, QPointF delta, QPointF position)
{
    const auto found = m_surfaces.find(displayId);
    if (found == m_surfaces.end()) {
        return false;
    }
    const SurfacePtr surface = found->second;
    if (!panelsMayAct() || !surface->isPanelVisible()) {
        return false;
    }
    if (m_store.isExpanded() && position.y() > surface->gestureStripHeight) {
        surface->scroll.reset();
        return false;
    }
    swipe(delta);
    return true;
}

void NotchPanelController::swipe(QPointF delta)
{
    if (std::abs(delta.y()) < std::abs(delta.x())) {
        changeTab(delta.x() < 0);
    } else if (delta.y() < 0) {
        m_store.expand();
    } else if (delta.y() > 0) {
        collapseOrDismiss();
    }
}

bool NotchPanelController::handleEvent(QEvent *event, const SurfacePtr &surface)
{
    if (!panelsMayAct() || !surface->isPanelVisible()) {
        return false;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelHoverWork();
        m_store.collapse();
        if (NotchPanel *panel = surface->panel()) {
            if (QWidget *focus = panel->focusWidget()) {
                focus->clearFocus();
            }
        }
        return true;
    }
    // Below the top strip of an expanded panel, gestures belong to the content.
    const std::optional<QPointF> position = eventPosition(event);
    if (m_store.isExpanded() && position && position->y() > surface->gestureStripHeight) {
        surface->scroll.reset();
        return false;
    }
    switch (event->type()) {
    case QEvent::NativeGesture: {
        const auto *gesture = static_cast<const QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::SwipeNativeGesture) {
            return false;
        }
        swipe(gesture->delta());
        return true;
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        if (wheel->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            surface->scroll.reset();
            return false;
        }
        const PanelScroll::Event input = PanelScroll::Event::fromWheelEvent(*wheel, QApplication::wheelScrollLines());
        performScroll(surface->scroll.consume(input));
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        if (mouse->button() != Qt::RightButton) {
            return false;
        }
        showContextMenu(mouse->globalPosition().toPoint(), surface->content());
        return true;
    }
    default:
        return false;
    }
}

void NotchPanelController::performScroll(std::optional<PanelScroll::Gesture> gesture)
{
    if (!gesture) {
        return;
    }
    switch (*gesture) {
    case PanelScroll::Gesture::nextTab:
        changeTab(true);
        break;
    case PanelScroll::Gesture::previousTab:
        changeTab(false);
        break;
    case PanelScroll::Gesture::expand:
        m_store.expand();
        break;
    case PanelScroll::Gesture::collapse:
        collapseOrDismiss();
        break;
    }
}

void NotchPanelController::changeTab(bool forward)
{
    const QList<Tab> tabs = m_store.enabledTabs();
    if (tabs.isEmpty()) {
        return;
    }
    const qsizetype count = tabs.size();
    const qsizetype index = tabs.indexOf(m_store.selectedTab());
    qsizetype next = 0;
    if (index < 0) {
        next = forward ? 0 : count - 1;
    } else {
        next = forward ? (index + 1) % count : (index + count - 1) % count;
    }
    m_store.selectTab(tabs.at(next), true);
}

void NotchPanelController::collapseOrDismiss()
{
    cancelHoverWork();
    if (m_store.isExpanded()) {
        m_store.collapse();
        return;
    }
    if (const std::optional<QString> token = m_store.compactDismissTarget()) {
        m_store.dismissCompactActivity(*token);
    }
}

// --- Context menu

QString NotchPanelController::tabTitle(Tab tab)
{
    QString title = toString(tab);
    if (!title.isEmpty()) {
        title[0] = title.at(0).toUpper();
    }
    return title;
}

std::unique_ptr<QMenu> NotchPanelController::makeContextMenu(QWidget *parent)
{
    std::unique_ptr<QMenu> menu(PanelMenu::make(parent));
    menu->setTitle(QStringLiteral("Tessaryn"));
    menu->setSeparatorsCollapsible(false);

    QAction *toggle = menu->addAction(m_store.isExpanded() ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    connect(toggle, &QAction::triggered, this, [this] { toggleFromMenu(); });

    const Tab selected = m_store.selectedTab();
    for (const Tab tab : m_store.enabledTabs()) {
        QAction *item = menu->addAction(tabTitle(tab));
        item->setData(toString(tab));
        item->setCheckable(true);
        item->setChecked(tab == selected);
        connect(item, &QAction::triggered, this, [this, item] { selectFromMenu(item->data()); });
    }

    const std::optional<CompactActivity> dismissActivity = m_store.compactDismissActivity();
    const std::optional<QString> dismissTarget = m_store.compactDismissTarget();
    if (dismissActivity && dismissTarget) {
        QAction *item = menu->addAction(QStringLiteral("Dismiss ") + NotchView::activityName(*dismissActivity)
                                        + QStringLiteral(" Activity"));
        item->setData(*dismissTarget);
        connect(item, &QAction::triggered, this, [this, item] { dismissFromMenu(item->data()); });
    }
    const std::optional<CompactActivity> restoreActivity = m_store.compactRestoreActivity();
    const std::optional<QString> restoreTarget = m_store.compactRestoreTarget();
    if (restoreActivity && restoreTarget) {
        QAction *item = menu->addAction(QStringLiteral("Restore ") + NotchView::activityName(*restoreActivity)
                                        + QStringLiteral(" Activity"));
        item->setData(*restoreTarget);
        connect(item, &QAction::triggered, this, [this, item] { restoreFromMenu(item->data()); });
    }

    menu->addSeparator();
    QAction *settings = menu->addAction(QStringLiteral("Settings…"));
    connect(settings, &QAction::triggered, this, [this] { settingsFromMenu(); });
    return menu;
}

void NotchPanelController::showContextMenu(const QPoint &globalPosition, QWidget *view)
{
    cancelHoverWork();
    ++m_menuTrackingDepth;
    {
        // Opened from the panel, as its other menus are: on a layer-shell compositor a popup of
        // the panel's surface at the click rather than a window of its own.
        const std::unique_ptr<QMenu> menu = makeContextMenu(view);
        if (execMenu) {
            execMenu(*menu, globalPosition);
        }
    }
    --m_menuTrackingDepth;
    reconcileHover();
    if (m_hoveredDisplays.isEmpty()) {
        scheduleCollapse();
    }
}

bool NotchPanelController::menuActionsAllowed() const { return panelsMayAct(); }

void NotchPanelController::toggleFromMenu()
{
    if (menuActionsAllowed()) {
        m_store.toggleExpanded();
    }
}

void NotchPanelController::selectFromMenu(const QVariant &representedObject)
{
    if (!menuActionsAllowed() || representedObject.typeId() != QMetaType::QString) {
        return;
    }
    Tab tab = Tab::media;
    if (fromString(representedObject.toString(), &tab) && m_store.enabledTabs().contains(tab)) {
        m_store.selectTab(tab, true);
    }
}

void NotchPanelController::dismissFromMenu(const QVariant &representedObject)
{
    if (menuActionsAllowed() && representedObject.typeId() == QMetaType::QString) {
        m_store.dismissCompactActivity(representedObject.toString());
    }
}

void NotchPanelController::restoreFromMenu(const QVariant &representedObject)
{
    if (menuActionsAllowed() && representedObject.typeId() == QMetaType::QString) {
        m_store.restoreCompactActivity(representedObject.toString());
    }
}

void NotchPanelController::settingsFromMenu()
{
    if (menuActionsAllowed()) {
        m_store.openSettings();
    }
}
