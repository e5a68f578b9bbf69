#include "Ui/Notch/NotchPresentation.h"

#include "Models/MivoPreferences.h"
#include "Store/MivoStore.h"
#include "Ui/Common/MivoNotchStyle.h"

NotchPresentation::NotchPresentation(const MivoStore &store) : m_store(store) { }

MivoCompactMode NotchPresentation::compactMode() const
{
    const CompactPresence &presence = m_store.compactPresence();
    if (presence.hud) {
        return MivoCompactMode::forHUD(presence.hud->kind);
    }
    if (presence.peek) {
        return MivoCompactMode::peek();
    }
    return MivoCompactMode::forActivity(presence.activity);
}

MivoPanelMode NotchPresentation::panelMode() const
{
    return m_store.isExpanded() ? MivoPanelMode::expandedMode() : MivoPanelMode::compactMode(compactMode());
}

bool NotchPresentation::showsDuo() const
{
    const MivoPreferences &p = m_store.preferences();
    return p.expandedLayoutChoice() == MivoExpandedLayout::duo && m_store.visibleTab() == MivoTab::media
        && p.enableMedia && p.enableCalendar;
}

bool NotchPresentation::reducesMotion() const { return m_store.reducesMotion(); }

MivoNotchMotion NotchPresentation::motionRules() const
{
    const std::optional<MivoHUD> &hud = m_store.compactPresence().hud;
    return MivoNotchMotion(m_store.preferences(), m_store.systemReducesMotion(), m_store.isExpanded(),
                           hud ? std::optional<HUDKind>(hud->kind) : std::nullopt);
}

MivoExpandedSectionPermissions NotchPresentation::expandedSectionPermissions() const
{
    const MivoPreferences &p = m_store.preferences();
    const CompactPresence &presence = m_store.compactPresence();
    MivoExpandedSectionPermissions permissions;
    permissions.mediaEnabled = p.enableMedia && !presence.system.locked;
    permissions.mediaAvailable = presence.media.available;
    permissions.calendarEnabled = p.enableCalendar && presence.calendarEnabled;
    permissions.calendarDetailsVisible = !presence.calendarDetailsHidden;
    permissions.filesEnabled = p.enableFileTray;
    permissions.timerEnabled = p.enableTimer;
    return permissions;
}

MivoExpandedSectionPresentation NotchPresentation::expandedSectionPresentation() const
{
    const MivoExpandedSection target{m_store.visibleTab(), showsDuo()};
    return MivoNotchMotion::sectionPresentation(m_lastExpandedSection, target, usesImmediateMotion(),
                                                expandedSectionPermissions());
}

MivoPanelPresentation NotchPresentation::panelPresentation() const
{
    const MivoPreferences &p = m_store.preferences();
    const CompactPresence &shown = m_store.compactPresence();
    const MivoPanelMode mode = panelMode();
    MivoPanelPresentation presentation;
    presentation.mode = mode;
    presentation.immediate = usesImmediateMotion() || (m_settled && *m_settled == mode);
    presentation.mediaAvailable = p.enableMedia && shown.media.available;
    presentation.timerAvailable = p.enableTimer && shown.timer.remaining > 0;
    presentation.calendarAvailable = p.enableCalendar && shown.event.has_value();
    presentation.calendarDetailsVisible = !shown.calendarDetailsHidden;
    presentation.peekEnabled = p.peekOnSongChange;
    if (shown.hud) {
        presentation.hud = shown.hud->kind;
    }
    return presentation;
}

MivoExpandedSectionContext NotchPresentation::expandedSectionContext() const
{
    return MivoExpandedSectionContext{expandedSectionPresentation(), expandedSectionPermissions(),
                                      m_store.isExpanded()};
}

QColor NotchPresentation::tint() const { return MivoNotchStyle::accent(m_store.preferences().accent); }

void NotchPresentation::follow()
{
    const MivoPanelMode mode = panelMode();
    const bool immediate = usesImmediateMotion();
    const MivoExpandedSectionPresentation section = expandedSectionPresentation();
    followSettledState(mode, immediate);
    if (!m_lastExpandedSection || *m_lastExpandedSection != section) {
        m_lastExpandedSection = section;
    }
}

void NotchPresentation::followSettledState(const MivoPanelMode &mode, bool immediate)
{
    if (m_lastImmediate && *m_lastImmediate != immediate && immediate) {
        m_settled = mode;
    }
    if (m_lastMode && *m_lastMode != mode) {
        m_settled = immediate ? std::optional(mode) : std::nullopt;
    }
    m_lastImmediate = immediate;
    m_lastMode = mode;
}
