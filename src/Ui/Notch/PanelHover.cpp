#include "Ui/Notch/PanelHover.h"

#include "Models/Tab.h"
#include "Store/SessionPresence.h"
#include "Store/Store.h"
#include "Ui/Common/DesktopWindowRole.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/PanelSurface.h"
#include "Ui/Notch/PanelSurfaces.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtGui/QCursor>
#include <QtWidgets/QDialog>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

std::chrono::milliseconds toMilliseconds(double seconds)
{
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

} // namespace

PanelHover::PanelHover(Store &store, Scheduler &scheduler, PanelSurfaces &surfaces, const bool &started,
                       const int &menuDepth, const std::function<QPoint()> &pointerLocation,
                       std::function<bool()> mayAct)
    : m_store(store),
      m_scheduler(scheduler),
      m_surfaces(surfaces),
      m_started(started),
      m_menuDepth(menuDepth),
      m_pointerLocation(pointerLocation),
      m_mayAct(std::move(mayAct))
{
}

double PanelHover::effectiveDelay(double preference, double fallback)
{
    if (!std::isfinite(preference)) {
        return fallback;
    }
    return std::clamp(preference, 0.0, MaximumHoverDelay);
}

void PanelHover::clear()
{
    m_hoveredDisplays.clear();
    m_fileDragDisplays.clear();
}

void PanelHover::setHovered(quint32 displayId, bool inside)
{
    const PanelSurfaces::SurfacePtr surface = m_surfaces.find(displayId);
    const SessionPresence &presence = m_store.sessionPresence();
    if (!m_started || !surface || !surface->isPanelVisible() || !presence.sessionActive() || presence.screensAsleep()
        || presence.isLocked()) {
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
        if (!m_hoveredDisplays.remove(displayId)) {
            return;
        }
        // Panels of screens that overlap stand one over another: only the upper one hears the
        // pointer leave, so the others are asked whether it still rests on them.
        if (!m_hoveredDisplays.isEmpty()) {
            forgetLeftPanels();
        }
        if (!m_hoveredDisplays.isEmpty()) {
            return;
        }
        m_hoverTask.cancel();
        scheduleCollapse();
    }
}

std::function<QPoint()> PanelHover::askedOnce(std::optional<QPoint> &asked) const
{
    return [this, &asked] {
        if (!asked) {
            asked = m_pointerLocation ? m_pointerLocation() : QCursor::pos();
        }
        return *asked;
    };
}

std::optional<bool> PanelHover::holdsPointer(quint32 displayId, const PanelSurface &surface,
                                             const std::function<QPoint()> &askedPosition) const
{
    // A drag with files over the panel stands for the pointer, which no enter or leave reports
    // while another program's drag holds it.
    if (m_fileDragDisplays.contains(displayId)) {
        return true;
    }
    if (!surface.isPanelVisible() || !surface.content()) {
        return false;
    }
    // None while a popup of the panel is open: the panel asks again once it closed.
    return surface.content()->askPointer(askedPosition);
}

void PanelHover::forgetLeftPanels()
{
    std::optional<QPoint> asked;
    const auto askedPosition = askedOnce(asked);
    const QSet<quint32> hovered = m_hoveredDisplays;
    for (const quint32 id : hovered) {
        const PanelSurfaces::SurfacePtr surface = m_surfaces.find(id);
        if (!surface || holdsPointer(id, *surface, askedPosition) == false) {
            m_hoveredDisplays.remove(id);
        }
    }
}

void PanelHover::setFileDragOver(quint32 displayId, bool over)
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

void PanelHover::reconcile()
{
    // Asked once for every panel.
    std::optional<QPoint> asked;
    const auto askedPosition = askedOnce(asked);
    // Copied: a hover change may lead to a layout that replaces surfaces.
    const auto surfaces = m_surfaces.map();
    for (const auto &[id, surface] : surfaces) {
        if (const std::optional<bool> inside = holdsPointer(id, *surface, askedPosition)) {
            setHovered(id, *inside);
        }
    }
}

void PanelHover::scheduleExpansion()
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
        if (!m_started || m_hoveredDisplays.isEmpty() || !mayExpand() || !m_mayAct()) {
            return;
        }
        if (m_fileDragDisplays.isEmpty() || !m_store.selectTab(Tab::files, true)) {
            m_store.openCompactActivity();
        }
    });
}

void PanelHover::scheduleCollapse()
{
    m_collapseTask.cancel();
    if (!m_store.isExpanded() || !m_hoveredDisplays.isEmpty() || m_menuDepth != 0) {
        return;
    }
    const double delay = effectiveDelay(m_store.preferences().collapseDelay, DefaultCollapseDelay);
    m_collapseTask = m_scheduler.after(toMilliseconds(delay), [this] {
        if (!m_started || !m_hoveredDisplays.isEmpty() || m_menuDepth != 0) {
            return;
        }
        m_collapseTask = ScheduledTask();
        // Not retried here: the end of the dialog or of the typing schedules it again.
        if (collapseIsHeldOpen()) {
            return;
        }
        m_store.collapse();
        for (const auto &entry : m_surfaces.map()) {
            NotchPanel *panel = entry.second->panel();
            if (panel && panel->isActiveWindow()) {
                if (QWidget *focus = panel->focusWidget()) {
                    focus->clearFocus();
                }
            }
        }
    });
}

bool PanelHover::collapseIsHeldOpen() const
{
    for (const auto &entry : m_surfaces.map()) {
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

void PanelHover::cancel()
{
    m_hoverTask.cancel();
    m_collapseTask.cancel();
}
