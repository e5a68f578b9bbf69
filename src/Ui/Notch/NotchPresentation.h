#pragma once

#include "Ui/Notch/NotchMotion.h"
#include "Ui/Notch/PanelPresentation.h"

#include <QtGui/QColor>

#include <optional>

class Store;

// What one notch panel presents for the store's state now: the compact mode (HUD, peek or
// activity) or the expanded section, the motion rules that move between them, and which
// presentation is known to be settled on screen. The view asks it on every refresh and follows
// the answer; it keeps only the little history the motion rules need.
//
// Main thread only. The store must outlive it.
class NotchPresentation final
{
public:
    explicit NotchPresentation(const Store &store);

    // The HUD, else the peek, else the store's compact activity.
    CompactMode compactMode() const;
    PanelMode panelMode() const;
    // The duo layout: "duo" preference, the media tab visible, media and calendar on.
    bool showsDuo() const;
    // The motion rules for the store's state now.
    NotchMotion motionRules() const;
    bool usesImmediateMotion() const { return motionRules().usesImmediateMotion(); }
    bool reducesMotion() const;
    ExpandedSectionPermissions expandedSectionPermissions() const;
    ExpandedSectionPresentation expandedSectionPresentation() const;
    PanelPresentation panelPresentation() const;
    ExpandedSectionContext expandedSectionContext() const;
    // The accent that tints the content.
    QColor tint() const;

    // The panel mode known to be on screen without a running transition.
    const std::optional<PanelMode> &settled() const { return m_settled; }
    const std::optional<ExpandedSectionPresentation> &lastExpandedSection() const { return m_lastExpandedSection; }
    // Takes in the presentation the view is about to show.
    void follow();

private:
    void followSettledState(const PanelMode &mode, bool immediate);

    const Store &m_store;
    std::optional<PanelMode> m_settled;
    std::optional<ExpandedSectionPresentation> m_lastExpandedSection;
    std::optional<PanelMode> m_lastMode;
    std::optional<bool> m_lastImmediate;
};
