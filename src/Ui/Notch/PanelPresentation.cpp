/*
 * Decides what panel content may still be drawn during a fade. A mode or section identity is
 * compared with the current one, outgoing content is checked against what is still available, and
 * the result turns the fade's own opacity into the drawn one. Switching sections returns a new
 * presentation and leaves the old one as it was.
 */
#include "Ui/Notch/PanelPresentation.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

bool CompactMode::operator==(const CompactMode &other) const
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

// Must stay in step with operator==: two peek modes are equal whatever their activity and hud
// fields hold, so those fields are left out of the hash.
size_t qHash(const CompactMode &mode, size_t seed)
{
    switch (mode.kind) {
    case CompactMode::Case::activity:
        return qHashMulti(seed, 0, toString(mode.activity));
    case CompactMode::Case::hud:
        return qHashMulti(seed, 1, toString(mode.hud));
    case CompactMode::Case::peek:
        break;
    }
    return qHashMulti(seed, 2);
}

bool PanelPresentation::mayRetain(const PanelMode &outgoing) const
{
    // Expanded content passes as a whole here; its sections are checked one by one through
    // ExpandedSectionContext.
    if (outgoing.expanded) {
        return true;
    }
    const CompactMode &compact = outgoing.compact;
    switch (compact.kind) {
    case CompactMode::Case::activity:
        switch (compact.activity) {
        case CompactActivity::media:
            return mediaAvailable;
        case CompactActivity::calendar:
            return calendarAvailable && calendarDetailsVisible;
        case CompactActivity::timer:
            return timerAvailable;
        case CompactActivity::clock:
            return true;
        }
        return false;
    case CompactMode::Case::hud:
        return hud && *hud == compact.hud;
    case CompactMode::Case::peek:
        return mediaAvailable && peekEnabled;
    }
    return false;
}

double PanelPresentation::fadeOpacity(const PanelMode &contentMode, double opacity) const
{
    if (contentMode == mode) {
        return immediate ? 1.0 : opacity;
    }
    if (!mayRetain(contentMode)) {
        return 0;
    }
    return immediate ? 0.0 : opacity;
}

size_t qHash(const ExpandedSection &section, size_t seed)
{
    if (section.tab) {
        return qHashMulti(seed, 1, toString(*section.tab), section.duo);
    }
    return qHashMulti(seed, 0, section.duo);
}

size_t qHash(const ExpandedSectionIdentity &identity, size_t seed)
{
    return qHashMulti(seed, identity.section, identity.revision);
}

ExpandedSectionPresentation ExpandedSectionPresentation::targeting(const ExpandedSection &section) const
{
    if (section == active.section) {
        return *this;
    }
    ExpandedSectionPresentation next;
    // With calendar active at revision 3, targeting media gives media 4 with calendar 3 outgoing.
    // Targeting calendar again gives calendar 5 with media 4 outgoing, and calendar 3 is no longer
    // shown, although its section is the same.
    next.active = ExpandedSectionIdentity{section, active.revision + 1};
    next.outgoing = active;
    next.settled = false;
    return next;
}

bool ExpandedSectionPermissions::permits(const ExpandedSection &section, bool outgoing) const
{
    if (!section.tab) {
        return true;
    }
    // Shared by the calendar tab and the duo layout, so an outgoing duo disappears as a whole once
    // calendar details are hidden, even if media is still available.
    const bool calendar = calendarEnabled && (!outgoing || calendarDetailsVisible);
    switch (*section.tab) {
    case Tab::media: {
        const bool media = mediaEnabled && (!outgoing || mediaAvailable);
        return section.duo ? media && calendar : media;
    }
    case Tab::calendar:
        return calendar;
    case Tab::files:
        return filesEnabled;
    case Tab::timer:
        return timerEnabled;
    }
    return false;
}

bool ExpandedSectionContext::isShown(const ExpandedSectionIdentity &identity) const
{
    const bool present = isActive(identity) || (isOutgoing(identity) && !presentation.settled);
    return present && isPermitted(identity);
}

double ExpandedSectionContext::fadeOpacity(const ExpandedSectionIdentity &identity, double opacity) const
{
    if (!isShown(identity)) {
        return 0;
    }
    if (presentation.settled) {
        return isActive(identity) ? 1.0 : 0.0;
    }
    return opacity;
}
