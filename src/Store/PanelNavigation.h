#pragma once

#include "Models/Tab.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <optional>

class CompactActivityChoice;
class MediaPeek;
class PanelInputs;

// Which tab the expanded panel shows and whether the panel is expanded. The selection stays on a
// tab the preferences enable, falling back on the layout's default tab; every expand or collapse
// by the user ends a song-change peek, and opening the compact panel expands on the tab of what
// it shows. Main thread only.
class PanelNavigation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelNavigation)
public:
    // Reads the preferences and the HUD from `panel`; everything given must outlive the navigation.
    PanelNavigation(const PanelInputs &panel, MediaPeek &peek, const CompactActivityChoice &compact,
                    QObject *parent = nullptr);

    // Published.
    Tab selectedTab() const { return m_selectedTab; }
    bool isExpanded() const { return m_isExpanded; }

    // The tabs whose switches are on, in tab order.
    QList<Tab> enabledTabs() const;
    // The selected tab while it is enabled, else the layout's default tab, else the first
    // enabled tab; none with every tab off.
    std::optional<Tab> visibleTab() const;
    // Moves the selection onto an enabled tab: from the default tab with `resetToDefault`, else
    // from the one selected.
    void reconcile(bool resetToDefault);
    // Selects an enabled tab and, with `expand`, expands the panel. False for a disabled tab.
    bool select(Tab tab, bool expand);
    void toggleExpanded();
    void expand();
    void collapse();
    // Expands on the tab of what the compact panel shows.
    void openCompact();

Q_SIGNALS:
    void objectWillChange();
    void selectedTabChanged(Tab selectedTab);
    void isExpandedChanged(bool isExpanded);

private:
    Tab defaultTab() const;
    void setSelectedTab(Tab tab);
    void setIsExpanded(bool expanded);

    const PanelInputs &m_panel;
    MediaPeek &m_peek;
    const CompactActivityChoice &m_compact;
    Tab m_selectedTab = Tab::media;
    bool m_isExpanded = false;
};
