#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QPoint>
#include <QtCore/QSet>

#include <functional>
#include <optional>

class Store;
class PanelSurface;
class PanelSurfaces;

// Where the pointer (or a drag carrying files, which stands for it) rests over the panels,
// and the delayed expand and collapse that follow it: the hover delay before a panel opens,
// the collapse delay after the pointer leaves, and what holds a collapse back (a menu, a
// dialog, typing). The panel controller owns it and feeds it the panels' reports.
//
// `started`, `menuDepth` and `pointerLocation` are the owner's, read when needed; `mayAct`
// says whether the panels may act now. Main thread only.
class PanelHover final
{
    Q_DISABLE_COPY_MOVE(PanelHover)
public:
    PanelHover(Store &store, Scheduler &scheduler, PanelSurfaces &surfaces, const bool &started, const int &menuDepth,
               const std::function<QPoint()> &pointerLocation, std::function<bool()> mayAct);

    // Longest hover or collapse delay, in seconds.
    static constexpr double MaximumHoverDelay = 10;
    static constexpr double DefaultHoverDelay = 0.25;
    static constexpr double DefaultCollapseDelay = 0.6;
    // Seconds for a hover or collapse delay preference (not finite: the default; clamped to 0...10).
    static double effectiveDelay(double preference, double fallback);

    void setHovered(quint32 displayId, bool inside);
    void setFileDragOver(quint32 displayId, bool over);
    // A drop leaves the pointer resting on the panel: it stays hovered until the pointer leaves.
    void fileDropped(quint32 displayId) { m_fileDragDisplays.remove(displayId); }
    void reconcile();

    const QSet<quint32> &hoveredDisplays() const { return m_hoveredDisplays; }
    // A display whose panel went away no longer counts as hovered.
    void forget(quint32 displayId) { m_hoveredDisplays.remove(displayId); }
    // Nothing hovered and no drag over any panel.
    void clear();

    void scheduleExpansion();
    void scheduleCollapse();
    void cancelExpansion() { m_hoverTask.cancel(); }
    void cancelCollapse() { m_collapseTask.cancel(); }
    void cancel();
    bool isExpansionPending() const { return m_hoverTask.isActive(); }
    bool isCollapsePending() const { return m_collapseTask.isActive(); }

private:
    bool collapseIsHeldOpen() const;
    // The pointer's position, asked of the window system at the first call only.
    std::function<QPoint()> askedOnce(std::optional<QPoint> &asked) const;
    // Whether the pointer (or a drag with files) rests on a display's panel; none while a popup
    // of the panel is open.
    std::optional<bool> holdsPointer(quint32 displayId, const PanelSurface &surface,
                                     const std::function<QPoint()> &askedPosition) const;
    // Drops the hovered panels the pointer no longer rests on.
    void forgetLeftPanels();

    Store &m_store;
    Scheduler &m_scheduler;
    PanelSurfaces &m_surfaces;
    const bool &m_started;
    const int &m_menuDepth;
    const std::function<QPoint()> &m_pointerLocation;
    std::function<bool()> m_mayAct;

    QSet<quint32> m_hoveredDisplays;
    // The panels a drag with files is over.
    QSet<quint32> m_fileDragDisplays;
    ScheduledTask m_hoverTask;
    ScheduledTask m_collapseTask;
};
