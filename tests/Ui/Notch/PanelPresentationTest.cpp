/*
 * Pins down the rules that decide which pieces of the notch panel are drawn, how opaque they are
 * and which take input while one piece replaces another. The first half treats whole panel modes:
 * a presentation holds the current mode and is asked about any outgoing one. The second half
 * treats the sections of the expanded panel, where each change of section gets a higher revision
 * and permissions judge incoming and outgoing sections differently. The tests work on plain values
 * built in memory, with no widgets or timers, and pass the fade progress in as a number.
 */
#include "Ui/Notch/PanelPresentation.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

namespace {

using Mode = CompactMode;

PanelMode compact(CompactMode mode) { return PanelMode::compactMode(mode); }
PanelMode activity(CompactActivity a) { return compact(Mode::forActivity(a)); }
const PanelMode Expanded = PanelMode::expandedMode();

ExpandedSection section(std::optional<Tab> tab, bool duo = false) { return {tab, duo}; }

// Starts from full permission so that a test can switch off one flag and know that this flag alone
// caused the result.
ExpandedSectionPermissions allowEverything() { return {true, true, true, true, true, true}; }

} // namespace

TEST(PanelPresentationTest, ModesCompareTheirCaseAndPayloadOnly)
{
    // A payload left over from building the value does not tell two peeks apart.
    Mode a = Mode::peek();
    Mode b = Mode::peek();
    b.activity = CompactActivity::media;
    b.hud = HUDKind::lock;
    EXPECT_EQ(a, b);
    // Equal values must hash alike, or a QSet could hold two peeks that compare equal.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(Mode::forHUD(HUDKind::volume), Mode::forHUD(HUDKind::brightness));
    EXPECT_NE(Mode::forActivity(CompactActivity::media), Mode::peek());
    // Activity media and HUD volume share the first payload index but are different modes.
    EXPECT_NE(Mode::forActivity(CompactActivity::media), Mode::forHUD(HUDKind::volume));

    // Four entries with the clock given twice, so three must remain. The duplicate is dropped only
    // if equality and hash agree on it.
    const QSet<Mode> modes{Mode::forActivity(CompactActivity::clock), Mode::forHUD(HUDKind::lock), Mode::peek(),
                           Mode::forActivity(CompactActivity::clock)};
    EXPECT_EQ(modes.size(), 3);

    // Two expanded modes are equal whatever their compact payload.
    PanelMode expanded = Expanded;
    // Only the copy is changed. The compact payload has no meaning in an expanded mode, so it must
    // not make a difference.
    expanded.compact = Mode::peek();
    EXPECT_EQ(expanded, Expanded);
    EXPECT_NE(Expanded, activity(CompactActivity::clock));
}

TEST(PanelPresentationTest, DefaultIsTheClockWithNothingAvailable)
{
    const PanelPresentation p;
    EXPECT_EQ(p.mode, activity(CompactActivity::clock));
    EXPECT_FALSE(p.immediate || p.mediaAvailable || p.timerAvailable || p.calendarAvailable || p.calendarDetailsVisible
                 || p.peekEnabled);
    EXPECT_FALSE(p.hud.has_value());
}

TEST(PanelPresentationTest, RetentionOfOutgoingModes)
{
    // Each row asks whether a mode that is on its way out may stay on screen under the
    // presentation that is now current.
    struct Case
    {
        const char *name;
        PanelMode outgoing;
        PanelPresentation presentation;
        bool expected;
    };
    // The presentations build on one another by copying: peek inherits mediaAvailable from media,
    // and calendar inherits calendarAvailable from calendarRedacted. A change to an earlier one
    // therefore carries into the later ones.
    PanelPresentation none;
    none.mode = Expanded;
    PanelPresentation media = none;
    media.mediaAvailable = true;
    PanelPresentation peek = media;
    peek.peekEnabled = true;
    PanelPresentation calendarRedacted = none;
    calendarRedacted.calendarAvailable = true;
    PanelPresentation calendar = calendarRedacted;
    calendar.calendarDetailsVisible = true;
    PanelPresentation timer = none;
    timer.timerAvailable = true;
    PanelPresentation volumeHUD = none;
    volumeHUD.hud = HUDKind::volume;

    // Most refusals sit beside a permitted case that differs in one condition. Peek needs both
    // media and the preference, the calendar needs its details visible, and a HUD stays only while
    // the current HUD is of the same kind: an outgoing brightness HUD is refused when volume has
    // taken over.
    const Case cases[] = {
        {"expanded always", Expanded, none, true},
        {"clock always", activity(CompactActivity::clock), none, true},
        {"media gone", activity(CompactActivity::media), none, false},
        {"media available", activity(CompactActivity::media), media, true},
        {"calendar redacted", activity(CompactActivity::calendar), calendarRedacted, false},
        {"calendar visible", activity(CompactActivity::calendar), calendar, true},
        {"timer run out", activity(CompactActivity::timer), none, false},
        {"timer left", activity(CompactActivity::timer), timer, true},
        {"HUD gone", compact(Mode::forHUD(HUDKind::volume)), none, false},
        {"HUD of the same kind", compact(Mode::forHUD(HUDKind::volume)), volumeHUD, true},
        {"HUD replaced by another kind", compact(Mode::forHUD(HUDKind::brightness)), volumeHUD, false},
        {"peek without the preference", compact(Mode::peek()), media, false},
        {"peek without media", compact(Mode::peek()), none, false},
        {"peek", compact(Mode::peek()), peek, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.presentation.mayRetain(c.outgoing), c.expected) << c.name;
    }
}

TEST(PanelPresentationTest, PanelFadeOpacities)
{
    // The panel is expanded, so clock and media both count as outgoing here. The clock may always
    // be retained, media not without mediaAvailable.
    PanelPresentation p;
    p.mode = Expanded;
    p.mediaAvailable = false;
    const PanelMode clock = activity(CompactActivity::clock);
    const PanelMode media = activity(CompactActivity::media);

    // Animated: the current piece and a retained outgoing one follow the fade; media that went
    // away during the fade is gone at once.
    EXPECT_DOUBLE_EQ(p.fadeOpacity(Expanded, 0.3), 0.3);
    // The second argument is the fade's own opacity for that piece. It comes back unchanged for a
    // retained piece, 0.7 here, and is replaced by 0 for one that may not be retained.
    EXPECT_DOUBLE_EQ(p.fadeOpacity(clock, 0.7), 0.7);
    EXPECT_DOUBLE_EQ(p.fadeOpacity(media, 0.7), 0);
    // Input follows the current mode, not visibility: the clock is still drawn at 0.7 and yet
    // takes none.
    EXPECT_TRUE(p.acceptsInput(Expanded));
    EXPECT_FALSE(p.acceptsInput(clock));

    // Immediate: final opacities whatever the transition's progress.
    p.immediate = true;
    // The passed 0.3 and 0.7 are ignored: the current mode gets 1 and the others get 0, even the
    // clock that could be retained.
    EXPECT_DOUBLE_EQ(p.fadeOpacity(Expanded, 0.3), 1);
    EXPECT_DOUBLE_EQ(p.fadeOpacity(clock, 0.7), 0);
    EXPECT_DOUBLE_EQ(p.fadeOpacity(media, 0.7), 0);
}

TEST(PanelPresentationTest, TargetingASectionAdvancesTheRevision)
{
    // Begins in the middle of a history, media at revision 4 and files at 3, so that a dropped or
    // renumbered section shows up.
    ExpandedSectionPresentation p;
    p.active = {section(Tab::media), 4};
    p.outgoing = ExpandedSectionIdentity{section(Tab::files), 3};
    p.settled = true;

    // The active section leaves everything as it is, outgoing and settled included.
    EXPECT_EQ(p.targeting(section(Tab::media)), p);

    // Targeting returns a new value and leaves p alone, which later lines rely on. The active
    // revision goes from 4 to 5, media moves to outgoing with its own 4, and settled is cleared
    // because a new fade has begun.
    const ExpandedSectionPresentation calendar = p.targeting(section(Tab::calendar));
    EXPECT_EQ(calendar.active, (ExpandedSectionIdentity{section(Tab::calendar), 5}));
    EXPECT_EQ(calendar.outgoing, (ExpandedSectionIdentity{section(Tab::media), 4}));
    EXPECT_FALSE(calendar.settled);

    // Back to media before the fade ends: calendar fades out, media comes in under a new
    // revision, and the files section is neither active nor outgoing any more.
    const ExpandedSectionPresentation back = calendar.targeting(section(Tab::media));
    // Media returns as revision 6, not as its earlier 4, so the two appearances of the same tab
    // stay distinct identities.
    EXPECT_EQ(back.active, (ExpandedSectionIdentity{section(Tab::media), 6}));
    EXPECT_EQ(back.outgoing, (ExpandedSectionIdentity{section(Tab::calendar), 5}));

    // The duo flag counts as a change of section; two absent tabs are one section.
    EXPECT_EQ(p.targeting(section(Tab::media, true)).active.revision, 5u);
    ExpandedSectionPresentation empty;
    EXPECT_EQ(empty.targeting(section(std::nullopt)), empty);
}

TEST(PanelPresentationTest, SectionPermissions)
{
    // The two expected values match the second argument of permits: incoming is asked with false,
    // outgoing with true.
    struct Case
    {
        const char *name;
        ExpandedSection section;
        ExpandedSectionPermissions permissions;
        bool incoming;
        bool outgoing;
    };
    ExpandedSectionPermissions mediaGone = allowEverything();
    mediaGone.mediaAvailable = false;
    ExpandedSectionPermissions locked = allowEverything();
    locked.mediaEnabled = false;
    ExpandedSectionPermissions redacted = allowEverything();
    redacted.calendarDetailsVisible = false;
    ExpandedSectionPermissions calendarOff = allowEverything();
    calendarOff.calendarEnabled = false;
    // Default permissions refuse files and timer, while a section without a tab passes even with
    // these.
    const ExpandedSectionPermissions nothing;

    // The flags work on two levels. A feature switched off, mediaEnabled or calendarEnabled,
    // refuses a section both ways, while missing media or redacted details refuse only an outgoing
    // one. The duo section is bound by the calendar's flags as well as by media's.
    const Case cases[] = {
        {"no tab is always permitted", section(std::nullopt), nothing, true, true},
        {"media", section(Tab::media), allowEverything(), true, true},
        {"media gone may come in, not stay", section(Tab::media), mediaGone, true, false},
        {"media while locked", section(Tab::media), locked, false, false},
        {"duo while locked", section(Tab::media, true), locked, false, false},
        {"duo with details redacted", section(Tab::media, true), redacted, true, false},
        {"duo with the calendar off", section(Tab::media, true), calendarOff, false, false},
        {"calendar redacted may come in, not stay", section(Tab::calendar), redacted, true, false},
        {"calendar off", section(Tab::calendar), calendarOff, false, false},
        {"files", section(Tab::files), allowEverything(), true, true},
        {"files off", section(Tab::files), nothing, false, false},
        {"timer", section(Tab::timer), allowEverything(), true, true},
        {"timer off", section(Tab::timer), nothing, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.permissions.permits(c.section, false), c.incoming) << c.name;
        EXPECT_EQ(c.permissions.permits(c.section, true), c.outgoing) << c.name;
    }
}

TEST(PanelPresentationTest, SectionPiecesShowFadeAndTakeInput)
{
    // Revisions 3, 4 and 5 stand for a section already dropped, the outgoing one and the active
    // one.
    const ExpandedSectionIdentity files{section(Tab::files), 3};
    const ExpandedSectionIdentity media{section(Tab::media), 4};
    const ExpandedSectionIdentity calendar{section(Tab::calendar), 5};

    ExpandedSectionContext context;
    context.presentation.active = calendar;
    context.presentation.outgoing = media;
    context.permissions = allowEverything();
    context.expanded = true;

    // Interactive and input are kept apart because they can differ: the last check has an active
    // section that is interactive but gets no input, as its permission is gone.
    struct Expectation
    {
        const char *name;
        ExpandedSectionIdentity identity;
        bool shown;
        double opacity;
        bool interactive;
        bool input;
    };
    // The context is captured by reference, so each call judges the state as changed just before
    // it. Every opacity is asked for at a progress of 0.4.
    const auto check = [&](const char *situation, std::initializer_list<Expectation> expectations) {
        for (const Expectation &e : expectations) {
            EXPECT_EQ(context.isShown(e.identity), e.shown) << situation << ": " << e.name;
            EXPECT_DOUBLE_EQ(context.fadeOpacity(e.identity, 0.4), e.opacity) << situation << ": " << e.name;
            EXPECT_EQ(context.isInteractive(e.identity), e.interactive) << situation << ": " << e.name;
            EXPECT_EQ(context.inputEnabled(e.identity), e.input) << situation << ": " << e.name;
        }
    };

    check("fading",
          {{"active", calendar, true, 0.4, true, true},
           {"outgoing", media, true, 0.4, false, false},
           {"older section", files, false, 0, false, false}});

    context.permissions.mediaAvailable = false;
    check("media went away", {{"outgoing media", media, false, 0, false, false}});
    // Restored so that the next check shows the effect of settled alone, not of missing media.
    context.permissions.mediaAvailable = true;

    context.presentation.settled = true;
    // Once settled, the active piece is at 1 although the progress passed in is still 0.4, and the
    // outgoing one is no longer shown.
    check("settled", {{"active", calendar, true, 1, true, true}, {"outgoing", media, false, 0, false, false}});
    context.presentation.settled = false;

    // Collapsing: the active section stays drawn but takes nothing.
    context.expanded = false;
    check("collapsing", {{"active", calendar, true, 0.4, false, false}});
    context.expanded = true;

    // Redacted details: an incoming calendar stays, an outgoing one would go; the calendar
    // switched off takes the active piece's input away too.
    context.permissions.calendarDetailsVisible = false;
    check("redacted", {{"active", calendar, true, 0.4, true, true}});
    // The details stay redacted from the step before. Redaction alone left the active calendar
    // untouched, so the change seen here comes from calendarEnabled.
    context.permissions.calendarEnabled = false;
    check("calendar off", {{"active", calendar, false, 0, true, false}});
}
