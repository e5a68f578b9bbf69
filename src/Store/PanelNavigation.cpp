#include "Store/PanelNavigation.h"

#include "Base/Published.h"
#include "Models/MivoPreferences.h"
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

QList<MivoTab> PanelNavigation::enabledTabs() const
{
    const MivoPreferences &preferences = m_panel.preferences();
    QList<MivoTab> tabs;
    if (preferences.enableMedia)
        tabs.append(MivoTab::media);
    if (preferences.enableCalendar)
        tabs.append(MivoTab::calendar);
    if (preferences.enableFileTray)
        tabs.append(MivoTab::files);
    if (preferences.enableTimer)
        tabs.append(MivoTab::timer);
    return tabs;
}

MivoTab PanelNavigation::defaultTab() const
{
    return m_panel.preferences().expandedLayoutChoice() == MivoExpandedLayout::calendar ? MivoTab::calendar
                                                                                        : MivoTab::media;
}

void PanelNavigation::reconcile(bool resetToDefault)
{
    const QList<MivoTab> enabled = enabledTabs();
    const MivoTab fallback = defaultTab();
    const MivoTab wanted = resetToDefault ? fallback : m_selectedTab;
    MivoTab target = wanted;
    if (!enabled.contains(wanted))
        target = enabled.contains(fallback) || enabled.isEmpty() ? fallback : enabled.first();
    setSelectedTab(target);
}

std::optional<MivoTab> PanelNavigation::visibleTab() const
{
    const QList<MivoTab> enabled = enabledTabs();
    if (enabled.contains(m_selectedTab))
        return m_selectedTab;
    if (enabled.contains(defaultTab()))
        return defaultTab();
    if (!enabled.isEmpty())
        return enabled.first();
    return std::nullopt;
}

bool PanelNavigation::select(MivoTab tab, bool expand)
{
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
    if (m_peek.shows()) {
        select(MivoTab::media, false);
    } else if (!m_panel.hud()) {
        // A HUD on screen says nothing about which tab the user wants: the selection stays.
        switch (m_compact.activity()) {
        case MivoCompactActivity::media:
            select(MivoTab::media, false);
            break;
        case MivoCompactActivity::calendar:
            select(MivoTab::calendar, false);
            break;
        case MivoCompactActivity::timer:
            select(MivoTab::timer, false);
            break;
        case MivoCompactActivity::clock:
            reconcile(true);
            break;
        }
    }
    expand();
}

void PanelNavigation::setSelectedTab(MivoTab tab)
{
    publishIfChanged(this, m_selectedTab, tab, &PanelNavigation::selectedTabChanged);
}

void PanelNavigation::setIsExpanded(bool expanded)
{
    // Every expand or collapse is announced, also an unchanged one: the panel re-lays itself out.
    publishAlways(this, m_isExpanded, expanded, &PanelNavigation::isExpandedChanged);
}
