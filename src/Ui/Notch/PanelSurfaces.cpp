/*
 * Creates the panel surfaces, lays them out and answers questions about them by display id. A
 * layout runs from place, which works out the frame and whether the change may animate, to apply,
 * which either jumps there or starts the surface's animation. Callbacks from windows and
 * animations can arrive late, so they check the guard object and hold surfaces weakly, and an
 * animation's end also compares the layout revision before it settles anything.
 */
#include "Ui/Notch/PanelSurfaces.h"

#include "Store/Store.h"
#include "Ui/Common/DesktopWindowRole.h"
#include "Ui/Common/Motion.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelFrameAnchor.h"
#include "Ui/Notch/PanelSurface.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <utility>

PanelSurfaces::PanelSurfaces(QObject &guard, Store &store, const Clock &clock, Scheduler &scheduler)
    : m_guard(&guard),
      m_store(store),
      m_clock(clock),
      m_scheduler(scheduler)
{
}

PanelSurfaces::SurfacePtr PanelSurfaces::find(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    return found == m_surfaces.end() ? nullptr : found->second;
}

PanelSurfaces::SurfacePtr PanelSurfaces::make(quint32 id)
{
    auto *content = new PanelTrackingView(m_store);
    auto *panel = new NotchPanel(content);
    auto surface = std::make_shared<PanelSurface>(panel, content, m_clock, m_scheduler);

    // The owner's life bounds this one's: a live guard means these hooks are still there.
    const QPointer<QObject> guard = m_guard;
    content->onHover = [guard, self = this, id](bool inside) {
        if (guard && self->onHover) {
            self->onHover(id, inside);
        }
    };
    auto *fileDrag = new PanelFileDrag(panel);
    fileDrag->onFileDrag = [guard, self = this, id](PanelFileDrag::Change change) {
        if (guard && self->onFileDrag) {
            self->onFileDrag(id, change);
        }
    };
    // The shown notch view draws every pixel of its body, and the opaque window is cut to that.
    panel->contentFillsWindow = [view = QPointer<PanelTrackingView>(content)] {
        return view && !view->isContentHidden();
    };
    // The panel keeps this hook, so a shared pointer in it would keep the surface alive until
    // retire clears the hook, and dropping the last outside reference would no longer retire the
    // panel.
    const std::weak_ptr<PanelSurface> weakSurface = surface;
    panel->onEvent = [guard, self = this, weakSurface](QEvent *event) {
        // Locked for the whole call, so the surface outlives the handler even if the handler drops
        // it from the map.
        const SurfacePtr live = weakSurface.lock();
        if (!guard || !live || !self->onEvent) {
            return false;
        }
        return self->onEvent(event, live);
    };
    return surface;
}

void PanelSurfaces::retire(const SurfacePtr &surface)
{
    if (surface) {
        surface->retire();
    }
}

void PanelSurfaces::retireAll()
{
    // The map is emptied first: retiring closes dialogs and menus, and code that runs as they end
    // finds no surfaces here and cannot disturb this loop.
    const auto surfaces = std::exchange(m_surfaces, {});
    for (const auto &entry : surfaces) {
        retire(entry.second);
    }
}

void PanelSurfaces::place(const SurfacePtr surface, const PanelGeometry &geometry, const PanelGeometry::Space &space,
                          bool hides, const Preferences &prefs)
{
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

    // Compares with the previous layout, so it has to come before the fields below are
    // overwritten. A first layout, a hidden panel, or a changed screen or scale makes the panel
    // jump rather than glide between unrelated places.
    bool animated = surface->hasLayout && surface->isPanelVisible() && surface->screenFrame == geometry.screenFrame
        && surface->scale == geometry.scale && !m_store.reducesMotion();
    surface->screenFrame = geometry.screenFrame;
    surface->scale = geometry.scale;
    // Needed before apply, which converts frames to window coordinates through it.
    surface->space = space;
    apply(frame, surface, animated, hides, prefs);
    // Brought up after apply, so a new window first appears at its frame.
    if (!surface->isPanelVisible() && surface->panel()) {
        surface->panel()->orderFrontRegardless();
    }
}

void PanelSurfaces::apply(const QRectF &frame, const SurfacePtr &surface, bool animated, bool hideContent,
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
        // The HUD counts as the reason for the change just while the panel is collapsed; its kind
        // is passed on in either case.
        const std::optional<HUD> &hud = m_store.hud();
        const bool hudChange = !m_store.isExpanded() && hud.has_value();
        duration = Motion::duration(preferences, hudChange, hud ? std::optional<HUDKind>(hud->kind) : std::nullopt);
    }

    const bool wasInFlight = surface->frameAnimationInFlight;
    // A repeated layout with the same target leaves a running animation and its revision alone, so
    // its completion still counts. If the duration differs, for instance 0 because motion is now
    // reduced, the change is applied again.
    if (surface->targetFrame == frame && (!wasInFlight || surface->frameAnimationDuration == duration)) {
        return;
    }
    surface->targetFrame = frame;
    surface->hasLayout = true;
    // If this animation takes revision 5 and a newer frame raises it to 6, the completion of 5
    // finds 6 and does nothing, so an outdated target cannot settle over the new one.
    const quint64 revision = ++surface->layoutRevision;
    surface->frameAnimationInFlight = duration > 0;
    surface->frameAnimationDuration = duration;

    // Stopped before the frame is set, or a later step could move the panel back onto the old
    // path.
    if (duration <= 0) {
        // Replaces a running animation, if any.
        surface->animation.stop();
        surface->setFrame(frame);
        surface->setContentHidden(hideContent);
        return;
    }

    const PanelFrameAnchor anchor{frame, surface->screenFrame, surface->scale};
    // Starts from the frame shown now, so a change of target halfway through carries on from there
    // instead of jumping to an end. A surface without any frame yet starts at its target.
    const QRectF start = anchor.startingFrame(surface->currentFrame().value_or(frame));
    // The window takes the room of the whole animation once; each step only redraws the panel
    // inside it. Both ends share the top edge, so every frame between them fits.
    const QRectF room = start.united(frame);
    const QPointer<QObject> guard = m_guard;
    const std::weak_ptr<PanelSurface> weakSurface = surface;
    // The animation is a member of the surface, so its steps can use a plain pointer; a shared one
    // would make the surface own itself.
    PanelSurface *raw = surface.get();
    surface->animation.start(
        start, frame, duration, Motion::timingFunction.easingCurve(),
        [raw, room](const QRectF &step) { raw->setAnimatedFrame(step, room); },
        [self = this, guard, weakSurface, revision, frame, hideContent] {
            // Settling is handed to the scheduler, and the surface may have been laid out again or
            // retired by the time it runs, hence the fresh checks inside.
            self->m_scheduler.post([self, guard, weakSurface, revision, frame, hideContent] {
                const SurfacePtr live = weakSurface.lock();
                // The guard is tested before self is used, since self may be gone along with it.
                if (!guard || !live || live->layoutRevision != revision || !self->isLive || !self->isLive()) {
                    return;
                }
                live->frameAnimationInFlight = false;
                live->frameAnimationDuration = 0;
                live->finishAnimation(frame, hideContent);
                // Called after the flags are cleared and the final frame is in place, so the owner
                // sees a panel at rest and may lay it out again.
                if (self->onAnimationSettled) {
                    self->onAnimationSettled();
                }
            });
        });
}

// --- Inspection

QList<quint32> PanelSurfaces::displayIds() const
{
    QList<quint32> ids;
    for (const auto &entry : m_surfaces) {
        ids.append(entry.first);
    }
    return ids;
}

NotchPanel *PanelSurfaces::panel(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    // Null for an unknown display, and also for a surface whose window has been deleted.
    return found == m_surfaces.end() ? nullptr : found->second->panel();
}

std::optional<QRectF> PanelSurfaces::targetFrame(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    if (found == m_surfaces.end() || !found->second->targetFrame) {
        return std::nullopt;
    }
    // The end of a running animation, whereas shownFrame gives the step it has reached; both are
    // converted with the space of the last layout.
    return found->second->space.toWindowCoordinates(*found->second->targetFrame);
}

std::optional<QRectF> PanelSurfaces::shownFrame(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    if (found == m_surfaces.end() || !found->second->currentFrame()) {
        return std::nullopt;
    }
    return found->second->space.toWindowCoordinates(*found->second->currentFrame());
}

bool PanelSurfaces::isAnimating(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    return found != m_surfaces.end() && found->second->frameAnimationInFlight;
}

std::optional<double> PanelSurfaces::gestureStripHeight(quint32 displayId) const
{
    const auto found = m_surfaces.find(displayId);
    if (found == m_surfaces.end()) {
        return std::nullopt;
    }
    return found->second->gestureStripHeight;
}
