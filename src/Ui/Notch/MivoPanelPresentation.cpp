/*
 * Holds the comparison, hashing and drawing rules for what the panel presents. For whole panel
 * modes, fadeOpacity() asks mayRetain() whether outgoing content may still show. For expanded
 * sections, targeting() produces the active and outgoing pair, permits() judges each by its role,
 * and the context combines both into visibility and opacity. All of it computes from plain values
 * and changes nothing.
 */
#include "Ui/Notch/MivoPanelPresentation.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

// Two volume HUD modes are equal even if their unused activity fields differ.
bool MivoCompactMode::operator==(const MivoCompactMode &other) const
{
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Case::activity:
        return activity == other.activity;
    case Case::hud:
        return hud == other.hud;
    case Case::peek:
        break;
    }
    return true;
}

// Must hash just what operator== compares; mixing in an unused payload would give equal modes
// different hashes.
size_t qHash(const MivoCompactMode &mode, size_t seed)
{
    switch (mode.kind) {
    case MivoCompactMode::Case::activity:
        return qHashMulti(seed, 0, toString(mode.activity));
    case MivoCompactMode::Case::hud:
        return qHashMulti(seed, 1, toString(mode.hud));
    case MivoCompactMode::Case::peek:
        break;
    }
    return qHashMulti(seed, 2);
}

bool MivoPanelPresentation::mayRetain(const MivoPanelMode &outgoing) const
{
    if (outgoing.expanded) {
        return true;
    }
    const MivoCompactMode &compact = outgoing.compact;
    switch (compact.kind) {
    case MivoCompactMode::Case::activity:
        switch (compact.activity) {
        case MivoCompactActivity::media:
            return mediaAvailable;
        case MivoCompactActivity::calendar:
            return calendarAvailable && calendarDetailsVisible;
        case MivoCompactActivity::timer:
            return timerAvailable;
        case MivoCompactActivity::clock:
            return true;
        }
        return false;
    case MivoCompactMode::Case::hud:
        // An outgoing HUD may stay only while the store's HUD is still of its kind. Once that is
        // gone or replaced by another kind, the old one disappears without finishing its fade.
        return hud && *hud == compact.hud;
    case MivoCompactMode::Case::peek:
        return mediaAvailable && peekEnabled;
    }
    return false;
}

double MivoPanelPresentation::fadeOpacity(const MivoPanelMode &contentMode, double opacity) const
{
    // Current content skips mayRetain(), so availability limits outgoing content alone. At a fade
    // opacity of 0.4, an outgoing media row is drawn at 0.4 while media is available and at 0 once
    // it isn't.
    if (contentMode == mode) {
        return immediate ? 1.0 : opacity;
    }
    if (!mayRetain(contentMode)) {
        return 0;
    }
    return immediate ? 0.0 : opacity;
}

size_t qHash(const MivoExpandedSection &section, size_t seed)
{
    // The leading 1 or 0 keeps a section with a tab apart from one without.
    if (section.tab) {
        return qHashMulti(seed, 1, toString(*section.tab), section.duo);
    }
    return qHashMulti(seed, 0, section.duo);
}

size_t qHash(const MivoExpandedSectionIdentity &identity, size_t seed)
{
    return qHashMulti(seed, identity.section, identity.revision);
}

// From media at revision 3, switching to calendar gives calendar 4 with media 3 outgoing;
// switching back gives media 5 with calendar 4 outgoing. Media 3 then matches neither, so its
// piece can't be mistaken for the new one. An earlier outgoing section is dropped, as one slot is
// kept.
MivoExpandedSectionPresentation MivoExpandedSectionPresentation::targeting(const MivoExpandedSection &section) const
{
    if (section == active.section) {
        return *this;
    }
    MivoExpandedSectionPresentation next;
    next.active = MivoExpandedSectionIdentity{section, active.revision + 1};
    next.outgoing = active;
    next.settled = false;
    return next;
}

bool MivoExpandedSectionPermissions::permits(const MivoExpandedSection &section, bool outgoing) const
{
    if (!section.tab) {
        return true;
    }
    // The details condition applies to outgoing sections only. With calendar enabled but its
    // details hidden, the section may be shown as active yet not while fading out; a duo section
    // follows the same rule for its calendar half.
    const bool calendar = calendarEnabled && (!outgoing || calendarDetailsVisible);
    switch (*section.tab) {
    case MivoTab::media: {
        const bool media = mediaEnabled && (!outgoing || mediaAvailable);
        return section.duo ? media && calendar : media;
    }
    case MivoTab::calendar:
        return calendar;
    case MivoTab::files:
        return filesEnabled;
    case MivoTab::timer:
        return timerEnabled;
    }
    return false;
}

bool MivoExpandedSectionContext::isShown(const MivoExpandedSectionIdentity &identity) const
{
    // Settling hides the outgoing piece even if the presentation still names it.
    const bool present = isActive(identity) || (isOutgoing(identity) && !presentation.settled);
    return present && isPermitted(identity);
}

double MivoExpandedSectionContext::fadeOpacity(const MivoExpandedSectionIdentity &identity, double opacity) const
{
    // Comes before the settled case, so a section without permission is drawn at 0 even when it is
    // active.
    if (!isShown(identity)) {
        return 0;
    }
    if (presentation.settled) {
        return isActive(identity) ? 1.0 : 0.0;
    }
    return opacity;
}
