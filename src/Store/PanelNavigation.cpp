/*
 * Holds the selected tab and the expanded flag and announces them through signals. A requested tab
 * is checked against the enabled tabs before it is stored, and each path that expands or collapses
 * dismisses the peek first. Preferences are read afresh on every call, so the stored tab may be a
 * disabled one until reconcile() runs; visibleTab() bridges that gap without changing the
 * selection.
 */
#include "Store/PanelNavigation.h"

#include "Base/Published.h"
#include "Models/Preferences.h"
#include "Store/CompactActivityChoice.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"

PanelNavigation::PanelNavigation(const PanelInputs &panel, MediaPeek &peek, const CompactActivityChoice &compact,
                                 QObject *parent)
    : QObject(parent),
      m_panel(panel),
      m_peek(peek),
      m_compact(compact)
{
}

QList<Tab> PanelNavigation::enabledTabs() const
{
    const Preferences &preferences = m_panel.preferences();
    QList<Tab> tabs;
    if (preferences.enableMedia)
        tabs.append(Tab::media);
    if (preferences.enableCalendar)
        tabs.append(Tab::calendar);
    if (preferences.enableFileTray)
        tabs.append(Tab::files);
    if (preferences.enableTimer)
        tabs.append(Tab::timer);
    return tabs;
}

Tab PanelNavigation::defaultTab() const
{
    // Every layout but the calendar one maps to media. The result may be a disabled tab, so
    // callers check it.
    return m_panel.preferences().expandedLayoutChoice() == ExpandedLayout::calendar ? Tab::calendar : Tab::media;
}

void PanelNavigation::reconcile(bool resetToDefault)
{
    const QList<Tab> enabled = enabledTabs();
    const Tab fallback = defaultTab();
    const Tab wanted = resetToDefault ? fallback : m_selectedTab;
    Tab target = wanted;
    // With only calendar and timer on and media as both wanted and default tab, the target is
    // calendar, the first enabled one. With every tab off the default is stored although disabled,
    // because the selection must hold some tab.
    if (!enabled.contains(wanted))
        target = enabled.contains(fallback) || enabled.isEmpty() ? fallback : enabled.first();
    setSelectedTab(target);
}

std::optional<Tab> PanelNavigation::visibleTab() const
{
    const QList<Tab> enabled = enabledTabs();
    if (enabled.contains(m_selectedTab))
        return m_selectedTab;
    if (enabled.contains(defaultTab()))
        return defaultTab();
    if (!enabled.isEmpty())
        return enabled.first();
    return std::nullopt;
}

bool PanelNavigation::select(Tab tab, bool expand)
{
    // Refused before anything changes: the selection, the peek and the expansion stay as they
    // were.
    if (!enabledTabs().contains(tab))
        return false;
    setSelectedTab(tab);
    if (expand) {
        m_peek.dismiss();
        setIsExpanded(true);
    }
    return true;
}

void PanelNavigation::toggleExpanded()
{
    // Read before the peek is dismissed, so nothing the dismissal sets off can alter which way the
    // toggle goes.
    const bool expanded = m_isExpanded;
    m_peek.dismiss();
    setIsExpanded(!expanded);
}

void PanelNavigation::expand()
{
    m_peek.dismiss();
    setIsExpanded(true);
}

void PanelNavigation::collapse()
{
    m_peek.dismiss();
    setIsExpanded(false);
}

void PanelNavigation::openCompact()
{
    // Asked before expand() below dismisses the peek. The results of select() are ignored on
    // purpose of order: a disabled tab leaves the selection alone and the panel still expands.
    if (m_peek.shows()) {
        select(Tab::media, false);
    } else if (!m_panel.hud()) {
        // A HUD on screen says nothing about which tab the user wants: the selection stays.
        switch (m_compact.activity()) {
        case CompactActivity::media:
            select(Tab::media, false);
            break;
        case CompactActivity::calendar:
            select(Tab::calendar, false);
            break;
        case CompactActivity::timer:
            select(Tab::timer, false);
            break;
        case CompactActivity::clock:
            // The clock has no tab to select here, so the selection starts again from the layout's
            // default.
            reconcile(true);
            break;
        }
    }
    expand();
}

void PanelNavigation::setSelectedTab(Tab tab)
{
    publishIfChanged(this, m_selectedTab, tab, &PanelNavigation::selectedTabChanged);
}

void PanelNavigation::setIsExpanded(bool expanded)
{
    // Every expand or collapse is announced, also an unchanged one: the panel re-lays itself out.
    publishAlways(this, m_isExpanded, expanded, &PanelNavigation::isExpandedChanged);
}
