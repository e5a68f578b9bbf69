#pragma once

#include "Models/CompactActivity.h"
#include "Models/HUD.h"
#include "Models/Tab.h"

#include <QtCore/QtGlobal>

#include <cstddef>
#include <optional>

// What the notch panel presents, as plain values the root view hands to its content, and the
// rules by which content that is fading out may still be drawn and which piece takes input.
// Outgoing content must never show what is no longer allowed (media that went away, calendar
// details that were redacted, a switched-off section) and never takes clicks or focus.

// What the collapsed panel shows: an activity row, a HUD of one kind, or the song-change peek.
struct CompactMode
{
    enum class Case { activity, hud, peek };

    Case kind = Case::activity;
    CompactActivity activity = CompactActivity::clock; // meaningful for activity only
    HUDKind hud = HUDKind::volume;                     // meaningful for hud only

    static CompactMode forActivity(CompactActivity activity) { return {Case::activity, activity, {}}; }
    static CompactMode forHUD(HUDKind kind) { return {Case::hud, {}, kind}; }
    static CompactMode peek() { return {Case::peek, {}, {}}; }

    // The case and its payload; the payload of the other cases does not count.
    bool operator==(const CompactMode &other) const;
};
// The case number (activity 0, hud 1, peek 2), then the payload's raw text.
size_t qHash(const CompactMode &mode, size_t seed = 0);

// What the panel shows as a whole.
struct PanelMode
{
    bool expanded = false;
    CompactMode compact; // meaningful while collapsed only

    static PanelMode expandedMode() { return {true, {}}; }
    static PanelMode compactMode(CompactMode mode) { return {false, mode}; }

    bool operator==(const PanelMode &other) const
    {
        return expanded == other.expanded && (expanded || compact == other.compact);
    }
};

// The panel presentation handed to every piece of panel content. The default is what content
// sees where no root view has set one: the clock, nothing available, no HUD.
struct PanelPresentation
{
    PanelMode mode = PanelMode::compactMode(CompactMode::forActivity(CompactActivity::clock));
    bool immediate = false; // opacities snap to their final values
    bool mediaAvailable = false;
    bool timerAvailable = false;
    bool calendarAvailable = false;
    bool calendarDetailsVisible = false;
    bool peekEnabled = false;
    std::optional<HUDKind> hud;

    // Whether content of a mode that is no longer current may still be drawn while it fades.
    bool mayRetain(const PanelMode &outgoing) const;
    // The opacity a piece of content of contentMode is drawn at, given the fade's own opacity.
    double fadeOpacity(const PanelMode &contentMode, double opacity) const;
    // Only current content hit-tests and is seen by assistive technologies.
    bool acceptsInput(const PanelMode &contentMode) const { return contentMode == mode; }

    bool operator==(const PanelPresentation &) const = default;
};

// One section of the expanded panel; no tab when every tab is switched off.
struct ExpandedSection
{
    std::optional<Tab> tab;
    bool duo = false; // media laid out with the calendar beside it

    bool operator==(const ExpandedSection &) const = default;
};
size_t qHash(const ExpandedSection &section, size_t seed = 0);

// A section and the showing it belongs to, so an outgoing and an incoming copy of one section
// are different pieces.
struct ExpandedSectionIdentity
{
    ExpandedSection section;
    quint64 revision = 0;

    bool operator==(const ExpandedSectionIdentity &) const = default;
};
size_t qHash(const ExpandedSectionIdentity &identity, size_t seed = 0);

struct ExpandedSectionPresentation
{
    ExpandedSectionIdentity active;
    std::optional<ExpandedSectionIdentity> outgoing;
    bool settled = false; // no section transition runs; outgoing content is hidden at once

    // The presentation after switching to section: unchanged for the active section, else the
    // new section under the next revision with the old active one fading out.
    ExpandedSectionPresentation targeting(const ExpandedSection &section) const;

    bool operator==(const ExpandedSectionPresentation &) const = default;
};

// Which sections may be drawn.
struct ExpandedSectionPermissions
{
    bool mediaEnabled = false;
    bool mediaAvailable = false;
    bool calendarEnabled = false;
    bool calendarDetailsVisible = false;
    bool filesEnabled = false;
    bool timerEnabled = false;

    // An incoming or active section needs its feature switched on; an outgoing media section
    // also needs media still available, an outgoing calendar (or duo) section the details still
    // visible.
    bool permits(const ExpandedSection &section, bool outgoing) const;

    bool operator==(const ExpandedSectionPermissions &) const = default;
};

// The expanded section context handed to the expanded content, with the rules for one piece of
// section content identified by its identity.
struct ExpandedSectionContext
{
    ExpandedSectionPresentation presentation;
    ExpandedSectionPermissions permissions;
    bool expanded = false;

    bool isActive(const ExpandedSectionIdentity &identity) const { return identity == presentation.active; }
    bool isOutgoing(const ExpandedSectionIdentity &identity) const
    {
        return presentation.outgoing && *presentation.outgoing == identity;
    }
    // Permitted as active (incoming) or, when not active, as outgoing.
    bool isPermitted(const ExpandedSectionIdentity &identity) const
    {
        return permissions.permits(identity.section, !isActive(identity));
    }
    // The section container: shown while active, or outgoing during a running transition, and
    // permitted.
    bool isShown(const ExpandedSectionIdentity &identity) const;
    // The container takes input only for the active piece of an expanded panel.
    bool isInteractive(const ExpandedSectionIdentity &identity) const { return isActive(identity) && expanded; }
    // The section fade's drawn opacity, given the fade's own opacity.
    double fadeOpacity(const ExpandedSectionIdentity &identity, double opacity) const;
    // The input gate: the active piece of an expanded panel whose section is permitted.
    bool inputEnabled(const ExpandedSectionIdentity &identity) const
    {
        return isActive(identity) && expanded && permissions.permits(identity.section, false);
    }

    bool operator==(const ExpandedSectionContext &) const = default;
};
