#pragma once

#include "Models/MivoCompactActivity.h"
#include "Models/MivoHUD.h"
#include "Models/MivoTab.h"

#include <QtCore/QtGlobal>

#include <cstddef>
#include <optional>

// What the notch panel presents, as plain values the root view hands to its content, and the
// rules by which content that is fading out may still be drawn and which piece takes input.
// Outgoing content must never show what is no longer allowed (media that went away, calendar
// details that were redacted, a switched-off section) and never takes clicks or focus.

// What the collapsed panel shows: an activity row, a HUD of one kind, or the song-change peek.
struct MivoCompactMode
{
    enum class Case { activity, hud, peek };

    Case kind = Case::activity;
    MivoCompactActivity activity = MivoCompactActivity::clock; // meaningful for activity only
    HUDKind hud = HUDKind::volume;                             // meaningful for hud only

    static MivoCompactMode forActivity(MivoCompactActivity activity) { return {Case::activity, activity, {}}; }
    static MivoCompactMode forHUD(HUDKind kind) { return {Case::hud, {}, kind}; }
    static MivoCompactMode peek() { return {Case::peek, {}, {}}; }

    // The case and its payload; the payload of the other cases does not count.
    bool operator==(const MivoCompactMode &other) const;
};
// The case number (activity 0, hud 1, peek 2), then the payload's raw text.
size_t qHash(const MivoCompactMode &mode, size_t seed = 0);

// What the panel shows as a whole.
struct MivoPanelMode
{
    bool expanded = false;
    MivoCompactMode compact; // meaningful while collapsed only

    static MivoPanelMode expandedMode() { return {true, {}}; }
    static MivoPanelMode compactMode(MivoCompactMode mode) { return {false, mode}; }

    bool operator==(const MivoPanelMode &other) const
    {
        return expanded == other.expanded && (expanded || compact == other.compact);
    }
};

// The panel presentation handed to every piece of panel content. The default is what content
// sees where no root view has set one: the clock, nothing available, no HUD.
struct MivoPanelPresentation
{
    MivoPanelMode mode = MivoPanelMode::compactMode(MivoCompactMode::forActivity(MivoCompactActivity::clock));
    bool immediate = false; // opacities snap to their final values
    bool mediaAvailable = false;
    bool timerAvailable = false;
    bool calendarAvailable = false;
    bool calendarDetailsVisible = false;
    bool peekEnabled = false;
    std::optional<HUDKind> hud;

    // Whether content of a mode that is no longer current may still be drawn while it fades.
    bool mayRetain(const MivoPanelMode &outgoing) const;
    // The opacity a piece of content of contentMode is drawn at, given the fade's own opacity.
    double fadeOpacity(const MivoPanelMode &contentMode, double opacity) const;
    // Only current content hit-tests and is seen by assistive technologies.
    bool acceptsInput(const MivoPanelMode &contentMode) const { return contentMode == mode; }

    bool operator==(const MivoPanelPresentation &) const = default;
};

// One section of the expanded panel; no tab when every tab is switched off.
struct MivoExpandedSection
{
    std::optional<MivoTab> tab;
    bool duo = false; // media laid out with the calendar beside it

    bool operator==(const MivoExpandedSection &) const = default;
};
size_t qHash(const MivoExpandedSection &section, size_t seed = 0);

// A section and the showing it belongs to, so an outgoing and an incoming copy of one section
// are different pieces.
struct MivoExpandedSectionIdentity
{
    MivoExpandedSection section;
    quint64 revision = 0;

    bool operator==(const MivoExpandedSectionIdentity &) const = default;
};
size_t qHash(const MivoExpandedSectionIdentity &identity, size_t seed = 0);

struct MivoExpandedSectionPresentation
{
    MivoExpandedSectionIdentity active;
    std::optional<MivoExpandedSectionIdentity> outgoing;
    bool settled = false; // no section transition runs; outgoing content is hidden at once

    // The presentation after switching to section: unchanged for the active section, else the
    // new section under the next revision with the old active one fading out.
    MivoExpandedSectionPresentation targeting(const MivoExpandedSection &section) const;

    bool operator==(const MivoExpandedSectionPresentation &) const = default;
};

// Which sections may be drawn.
struct MivoExpandedSectionPermissions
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
    bool permits(const MivoExpandedSection &section, bool outgoing) const;

    bool operator==(const MivoExpandedSectionPermissions &) const = default;
};

// The expanded section context handed to the expanded content, with the rules for one piece of
// section content identified by its identity.
struct MivoExpandedSectionContext
{
    MivoExpandedSectionPresentation presentation;
    MivoExpandedSectionPermissions permissions;
    bool expanded = false;

    bool isActive(const MivoExpandedSectionIdentity &identity) const { return identity == presentation.active; }
    bool isOutgoing(const MivoExpandedSectionIdentity &identity) const
    {
        return presentation.outgoing && *presentation.outgoing == identity;
    }
    // Permitted as active (incoming) or, when not active, as outgoing.
    bool isPermitted(const MivoExpandedSectionIdentity &identity) const
    {
        return permissions.permits(identity.section, !isActive(identity));
    }
    // The section container: shown while active, or outgoing during a running transition, and
    // permitted.
    bool isShown(const MivoExpandedSectionIdentity &identity) const;
    // The container takes input only for the active piece of an expanded panel.
    bool isInteractive(const MivoExpandedSectionIdentity &identity) const { return isActive(identity) && expanded; }
    // The section fade's drawn opacity, given the fade's own opacity.
    double fadeOpacity(const MivoExpandedSectionIdentity &identity, double opacity) const;
    // The input gate: the active piece of an expanded panel whose section is permitted.
    bool inputEnabled(const MivoExpandedSectionIdentity &identity) const
    {
        return isActive(identity) && expanded && permissions.permits(identity.section, false);
    }

    bool operator==(const MivoExpandedSectionContext &) const = default;
};
