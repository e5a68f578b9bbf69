/*
 * Turns the store's state into the mode, section and motion a panel draws, working each answer out
 * afresh from the store when asked. The only state kept is the history written by follow(): the
 * settled mode, the last section, and the last mode and immediacy. panelPresentation() and
 * expandedSectionPresentation() judge the current state against that history, so the same store
 * state can give a different answer before and after follow().
 */
#include "Ui/Notch/NotchPresentation.h"

#include "Models/Preferences.h"
#include "Store/Store.h"
#include "Ui/Common/NotchStyle.h"

NotchPresentation::NotchPresentation(const Store &store) : m_store(store) { }

CompactMode NotchPresentation::compactMode() const
{
    const CompactPresence &presence = m_store.compactPresence();
    if (presence.hud) {
        return CompactMode::forHUD(presence.hud->kind);
    }
    if (presence.peek) {
        return CompactMode::peek();
    }
    return CompactMode::forActivity(presence.activity);
}

PanelMode NotchPresentation::panelMode() const
{
    // While expanded, the HUD, peek and activity stay out of the mode, so a HUD arriving then is
    // no mode change to followSettledState().
    return m_store.isExpanded() ? PanelMode::expandedMode() : PanelMode::compactMode(compactMode());
}

bool NotchPresentation::showsDuo() const
{
    const Preferences &p = m_store.preferences();
    return p.expandedLayoutChoice() == ExpandedLayout::duo && m_store.visibleTab() == Tab::media && p.enableMedia
        && p.enableCalendar;
}

bool NotchPresentation::reducesMotion() const { return m_store.reducesMotion(); }

NotchMotion NotchPresentation::motionRules() const
{
    const std::optional<HUD> &hud = m_store.compactPresence().hud;
    // Only the HUD's kind goes in, so two HUDs of one kind get the same rules.
    return NotchMotion(m_store.preferences(), m_store.systemReducesMotion(), m_store.isExpanded(),
                       hud ? std::optional<HUDKind>(hud->kind) : std::nullopt);
}

ExpandedSectionPermissions NotchPresentation::expandedSectionPermissions() const
{
    const Preferences &p = m_store.preferences();
    const CompactPresence &presence = m_store.compactPresence();
    ExpandedSectionPermissions permissions;
    // A locked system turns media off here whatever the preference says.
    permissions.mediaEnabled = p.enableMedia && !presence.system.locked;
    permissions.mediaAvailable = presence.media.available;
    permissions.calendarEnabled = p.enableCalendar && presence.calendarEnabled;
    permissions.calendarDetailsVisible = !presence.calendarDetailsHidden;
    permissions.filesEnabled = p.enableFileTray;
    permissions.timerEnabled = p.enableTimer;
    return permissions;
}

ExpandedSectionPresentation NotchPresentation::expandedSectionPresentation() const
{
    // The duo flag is part of the target, so turning the calendar off on the media tab can change
    // the section although the tab stays.
    const ExpandedSection target{m_store.visibleTab(), showsDuo()};
    return NotchMotion::sectionPresentation(m_lastExpandedSection, target, usesImmediateMotion(),
                                            expandedSectionPermissions());
}

PanelPresentation NotchPresentation::panelPresentation() const
{
    const Preferences &p = m_store.preferences();
    const CompactPresence &shown = m_store.compactPresence();
    const PanelMode mode = panelMode();
    PanelPresentation presentation;
    presentation.mode = mode;
    // A mode already settled is shown at once even when the motion rules would animate; a
    // different mode still gets its transition.
    presentation.immediate = usesImmediateMotion() || (m_settled && *m_settled == mode);
    presentation.mediaAvailable = p.enableMedia && shown.media.available;
    // A timer with nothing remaining counts as absent.
    presentation.timerAvailable = p.enableTimer && shown.timer.remaining > 0;
    presentation.calendarAvailable = p.enableCalendar && shown.event.has_value();
    presentation.calendarDetailsVisible = !shown.calendarDetailsHidden;
    presentation.peekEnabled = p.peekOnSongChange;
    if (shown.hud) {
        presentation.hud = shown.hud->kind;
    }
    return presentation;
}

ExpandedSectionContext NotchPresentation::expandedSectionContext() const
{
    return ExpandedSectionContext{expandedSectionPresentation(), expandedSectionPermissions(), m_store.isExpanded()};
}

QColor NotchPresentation::tint() const { return NotchStyle::accent(m_store.preferences().accent); }

void NotchPresentation::follow()
{
    const PanelMode mode = panelMode();
    const bool immediate = usesImmediateMotion();
    // Worked out before m_lastExpandedSection is replaced below, because it is derived from the
    // section shown before.
    const ExpandedSectionPresentation section = expandedSectionPresentation();
    followSettledState(mode, immediate);
    if (!m_lastExpandedSection || *m_lastExpandedSection != section) {
        m_lastExpandedSection = section;
    }
}

void NotchPresentation::followSettledState(const PanelMode &mode, bool immediate)
{
    // Immediate motion coming on settles the current mode, even halfway through a transition.
    // Going off changes nothing here, so a settled mode stays settled.
    if (m_lastImmediate && *m_lastImmediate != immediate && immediate) {
        m_settled = mode;
    }
    // An animated mode change clears the settled mode, since a transition now runs; an immediate
    // one settles the new mode. The first call has no last mode to compare with and settles
    // nothing.
    if (m_lastMode && *m_lastMode != mode) {
        m_settled = immediate ? std::optional(mode) : std::nullopt;
    }
    m_lastImmediate = immediate;
    m_lastMode = mode;
}
