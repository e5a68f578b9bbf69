/*
 * Checks the value types that decide which piece of the panel is drawn, how opaque it is and
 * whether it takes input. Modes are compared first, then a presentation decides which outgoing
 * mode may stay during a fade. Expanded sections follow the same idea with a revision number that
 * tells successive showings apart. The last test joins section, permissions and expansion in one
 * context and changes it step by step, so each check there depends on the state left by the one
 * before.
 */
#include "Ui/Notch/MivoPanelPresentation.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

namespace {

using Mode = MivoCompactMode;

MivoPanelMode compact(MivoCompactMode mode) { return MivoPanelMode::compactMode(mode); }
MivoPanelMode activity(MivoCompactActivity a) { return compact(Mode::forActivity(a)); }
const MivoPanelMode Expanded = MivoPanelMode::expandedMode();

// Without the second argument this is a plain section; true asks for the duo variant of the same
// tab.
MivoExpandedSection section(std::optional<MivoTab> tab, bool duo = false) { return {tab, duo}; }

// The starting point for the cases below, which copy it and clear a single flag, so that a changed
// answer can be put down to that flag.
MivoExpandedSectionPermissions allowEverything() { return {true, true, true, true, true, true}; }

} // namespace

TEST(MivoPanelPresentationTest, ModesCompareTheirCaseAndPayloadOnly)
{
    // A payload left over from building the value does not tell two peeks apart.
    Mode a = Mode::peek();
    Mode b = Mode::peek();
    // Neither field belongs to a peek, so equality and hash must both skip them. If the hash
    // included them, equal modes could land in different buckets of a QSet and be stored twice.
    b.activity = MivoCompactActivity::media;
    b.hud = HUDKind::lock;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(Mode::forHUD(HUDKind::volume), Mode::forHUD(HUDKind::brightness));
    EXPECT_NE(Mode::forActivity(MivoCompactActivity::media), Mode::peek());
    // Activity media and HUD volume share the first payload index but are different modes.
    EXPECT_NE(Mode::forActivity(MivoCompactActivity::media), Mode::forHUD(HUDKind::volume));

    const QSet<Mode> modes{Mode::forActivity(MivoCompactActivity::clock), Mode::forHUD(HUDKind::lock), Mode::peek(),
                           Mode::forActivity(MivoCompactActivity::clock)};
    // Four values go in and the clock is there twice, so three remain.
    EXPECT_EQ(modes.size(), 3);

    // Two expanded modes are equal whatever their compact payload.
    MivoPanelMode expanded = Expanded;
    // The compact field is still there in an expanded mode but carries no meaning, just like the
    // unused payload of a peek.
    expanded.compact = Mode::peek();
    EXPECT_EQ(expanded, Expanded);
    EXPECT_NE(Expanded, activity(MivoCompactActivity::clock));
}

TEST(MivoPanelPresentationTest, DefaultIsTheClockWithNothingAvailable)
{
    const MivoPanelPresentation p;
    EXPECT_EQ(p.mode, activity(MivoCompactActivity::clock));
    // The flags are joined with "or", so a single one that starts out true fails the check.
    EXPECT_FALSE(p.immediate || p.mediaAvailable || p.timerAvailable || p.calendarAvailable || p.calendarDetailsVisible
                 || p.peekEnabled);
    EXPECT_FALSE(p.hud.has_value());
}

TEST(MivoPanelPresentationTest, RetentionOfOutgoingModes)
{
    struct Case
    {
        const char *name;
        // The mode that is fading out; the presentation beside it describes the state the panel
        // has already moved to.
        MivoPanelMode outgoing;
        MivoPanelPresentation presentation;
        bool expected;
    };
    // Each state is copied from an earlier one and adds one thing: peek is media plus the
    // preference, and calendar is the redacted calendar plus visible details. A pair of cases
    // therefore differs in just the condition under test.
    MivoPanelPresentation none;
    none.mode = Expanded;
    MivoPanelPresentation media = none;
    media.mediaAvailable = true;
    MivoPanelPresentation peek = media;
    peek.peekEnabled = true;
    MivoPanelPresentation calendarRedacted = none;
    calendarRedacted.calendarAvailable = true;
    MivoPanelPresentation calendar = calendarRedacted;
    calendar.calendarDetailsVisible = true;
    MivoPanelPresentation timer = none;
    timer.timerAvailable = true;
    MivoPanelPresentation volumeHUD = none;
    // The kind matters as well as the presence: with volume showing, an outgoing volume HUD may
    // stay, while an outgoing brightness HUD may not.
    volumeHUD.hud = HUDKind::volume;

    const Case cases[] = {
        {"expanded always", Expanded, none, true},
        {"clock always", activity(MivoCompactActivity::clock), none, true},
        {"media gone", activity(MivoCompactActivity::media), none, false},
        {"media available", activity(MivoCompactActivity::media), media, true},
        {"calendar redacted", activity(MivoCompactActivity::calendar), calendarRedacted, false},
        {"calendar visible", activity(MivoCompactActivity::calendar), calendar, true},
        {"timer run out", activity(MivoCompactActivity::timer), none, false},
        {"timer left", activity(MivoCompactActivity::timer), timer, true},
        {"HUD gone", compact(Mode::forHUD(HUDKind::volume)), none, false},
        {"HUD of the same kind", compact(Mode::forHUD(HUDKind::volume)), volumeHUD, true},
        {"HUD replaced by another kind", compact(Mode::forHUD(HUDKind::brightness)), volumeHUD, false},
        {"peek without the preference", compact(Mode::peek()), media, false},
        {"peek without media", compact(Mode::peek()), none, false},
        {"peek", compact(Mode::peek()), peek, true},
    };
    for (const Case &c : cases) {
        // The case name is printed on failure, since the loop would otherwise report the same
        // source position for each row.
        EXPECT_EQ(c.presentation.mayRetain(c.outgoing), c.expected) << c.name;
    }
}

TEST(MivoPanelPresentationTest, PanelFadeOpacities)
{
    MivoPanelPresentation p;
    // With the panel expanded, the clock and media modes below are both outgoing pieces. They
    // differ in that the clock may be retained without any condition, while media needs its
    // availability flag.
    p.mode = Expanded;
    p.mediaAvailable = false;
    const MivoPanelMode clock = activity(MivoCompactActivity::clock);
    const MivoPanelMode media = activity(MivoCompactActivity::media);

    // Animated: the current piece and a retained outgoing one follow the fade; media that went
    // away during the fade is gone at once.
    EXPECT_DOUBLE_EQ(p.fadeOpacity(Expanded, 0.3), 0.3);
    // The value passed in is the piece's own opacity at this moment, so a retained piece gets it
    // back unchanged instead of one minus it.
    EXPECT_DOUBLE_EQ(p.fadeOpacity(clock, 0.7), 0.7);
    // Media is unavailable, so mayRetain refuses it and the 0.7 is dropped for 0.
    EXPECT_DOUBLE_EQ(p.fadeOpacity(media, 0.7), 0);
    EXPECT_TRUE(p.acceptsInput(Expanded));
    // Still visible at 0.7, but a piece on its way out must not catch clicks meant for the one
    // replacing it.
    EXPECT_FALSE(p.acceptsInput(clock));

    // Immediate: final opacities whatever the transition's progress.
    p.immediate = true;
    EXPECT_DOUBLE_EQ(p.fadeOpacity(Expanded, 0.3), 1);
    // Retention no longer counts: the clock would be allowed to stay, yet an immediate change
    // leaves nothing outgoing to draw.
    EXPECT_DOUBLE_EQ(p.fadeOpacity(clock, 0.7), 0);
    EXPECT_DOUBLE_EQ(p.fadeOpacity(media, 0.7), 0);
}

TEST(MivoPanelPresentationTest, TargetingASectionAdvancesTheRevision)
{
    MivoExpandedSectionPresentation p;
    // The files section at revision 3 is still leaving while media at revision 4 is active, which
    // is the state halfway through a change of tabs.
    p.active = {section(MivoTab::media), 4};
    p.outgoing = MivoExpandedSectionIdentity{section(MivoTab::files), 3};
    p.settled = true;

    // The active section leaves everything as it is, outgoing and settled included.
    EXPECT_EQ(p.targeting(section(MivoTab::media)), p);

    // A different section moves the active identity, revision included, to outgoing and counts one
    // up: media 4 becomes outgoing and calendar gets 5. The result is a new value, and p is used
    // again below with its revision still at 4.
    const MivoExpandedSectionPresentation calendar = p.targeting(section(MivoTab::calendar));
    EXPECT_EQ(calendar.active, (MivoExpandedSectionIdentity{section(MivoTab::calendar), 5}));
    EXPECT_EQ(calendar.outgoing, (MivoExpandedSectionIdentity{section(MivoTab::media), 4}));
    // Has to be reset, because a settled presentation no longer shows its outgoing section and the
    // new fade would lose it.
    EXPECT_FALSE(calendar.settled);

    // Back to media before the fade ends: calendar fades out, media comes in under a new
    // revision, and the files section is neither active nor outgoing any more.
    const MivoExpandedSectionPresentation back = calendar.targeting(section(MivoTab::media));
    // Media was shown under 4 and now returns under 6, so a leftover piece from the first showing
    // is not taken for the new one.
    EXPECT_EQ(back.active, (MivoExpandedSectionIdentity{section(MivoTab::media), 6}));
    EXPECT_EQ(back.outgoing, (MivoExpandedSectionIdentity{section(MivoTab::calendar), 5}));

    // The duo flag counts as a change of section; two absent tabs are one section.
    EXPECT_EQ(p.targeting(section(MivoTab::media, true)).active.revision, 5u);
    MivoExpandedSectionPresentation empty;
    // No tab is what a default presentation already targets, so the revision does not advance.
    EXPECT_EQ(empty.targeting(section(std::nullopt)), empty);
}

TEST(MivoPanelPresentationTest, SectionPermissions)
{
    struct Case
    {
        const char *name;
        MivoExpandedSection section;
        MivoExpandedSectionPermissions permissions;
        // The answer of permits with false as its second argument, for a section that is coming in
        // or is active.
        bool incoming;
        // The answer with true, for a section fading out. In the cases below this is never more
        // generous than the incoming answer.
        bool outgoing;
    };
    MivoExpandedSectionPermissions mediaGone = allowEverything();
    mediaGone.mediaAvailable = false;
    MivoExpandedSectionPermissions locked = allowEverything();
    locked.mediaEnabled = false;
    // Hidden details and a disabled calendar differ: the first still lets a calendar or duo
    // section come in, the second refuses it in both directions.
    MivoExpandedSectionPermissions redacted = allowEverything();
    redacted.calendarDetailsVisible = false;
    MivoExpandedSectionPermissions calendarOff = allowEverything();
    calendarOff.calendarEnabled = false;
    // Default permissions. The cases that expect files and timer to be refused rely on those flags
    // starting out false.
    const MivoExpandedSectionPermissions nothing;

    const Case cases[] = {
        {"no tab is always permitted", section(std::nullopt), nothing, true, true},
        {"media", section(MivoTab::media), allowEverything(), true, true},
        {"media gone may come in, not stay", section(MivoTab::media), mediaGone, true, false},
        {"media while locked", section(MivoTab::media), locked, false, false},
        {"duo while locked", section(MivoTab::media, true), locked, false, false},
        {"duo with details redacted", section(MivoTab::media, true), redacted, true, false},
        {"duo with the calendar off", section(MivoTab::media, true), calendarOff, false, false},
        {"calendar redacted may come in, not stay", section(MivoTab::calendar), redacted, true, false},
        {"calendar off", section(MivoTab::calendar), calendarOff, false, false},
        {"files", section(MivoTab::files), allowEverything(), true, true},
        {"files off", section(MivoTab::files), nothing, false, false},
        {"timer", section(MivoTab::timer), allowEverything(), true, true},
        {"timer off", section(MivoTab::timer), nothing, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.permissions.permits(c.section, false), c.incoming) << c.name;
        EXPECT_EQ(c.permissions.permits(c.section, true), c.outgoing) << c.name;
    }
}

TEST(MivoPanelPresentationTest, SectionPiecesShowFadeAndTakeInput)
{
    // Revisions 3, 4 and 5 stand for three successive showings. Only 5 and 4 are placed in the
    // context below, so files at 3 plays a piece that has dropped out of both roles.
    const MivoExpandedSectionIdentity files{section(MivoTab::files), 3};
    const MivoExpandedSectionIdentity media{section(MivoTab::media), 4};
    const MivoExpandedSectionIdentity calendar{section(MivoTab::calendar), 5};

    MivoExpandedSectionContext context;
    context.presentation.active = calendar;
    context.presentation.outgoing = media;
    // Everything is allowed and the panel is expanded, so the first check sees the effect of the
    // roles alone; later steps take away one condition and put it back before the next.
    context.permissions = allowEverything();
    context.expanded = true;

    struct Expectation
    {
        const char *name;
        MivoExpandedSectionIdentity identity;
        bool shown;
        double opacity;
        // Interactive and input are separate answers: the first follows role and expansion, the
        // second also needs the section to be permitted.
        bool interactive;
        bool input;
    };
    // The context is captured by reference, so each call sees the changes made just before it and
    // needs no context passed in.
    const auto check = [&](const char *situation, std::initializer_list<Expectation> expectations) {
        for (const Expectation &e : expectations) {
            EXPECT_EQ(context.isShown(e.identity), e.shown) << situation << ": " << e.name;
            // While fading, a shown piece must give back exactly 0.4; an expected 1 means the fade
            // is over, and 0 that the piece is hidden.
            EXPECT_DOUBLE_EQ(context.fadeOpacity(e.identity, 0.4), e.opacity) << situation << ": " << e.name;
            EXPECT_EQ(context.isInteractive(e.identity), e.interactive) << situation << ": " << e.name;
            EXPECT_EQ(context.inputEnabled(e.identity), e.input) << situation << ": " << e.name;
        }
    };

    check("fading",
          {{"active", calendar, true, 0.4, true, true},
           {"outgoing", media, true, 0.4, false, false},
           {"older section", files, false, 0, false, false}});

    // Hits only the outgoing media: the calendar is active and does not depend on this flag.
    context.permissions.mediaAvailable = false;
    check("media went away", {{"outgoing media", media, false, 0, false, false}});
    context.permissions.mediaAvailable = true;

    // Once settled, the active piece is fully opaque whatever progress is passed in, and the
    // outgoing one is hidden although its identity is still stored.
    context.presentation.settled = true;
    check("settled", {{"active", calendar, true, 1, true, true}, {"outgoing", media, false, 0, false, false}});
    context.presentation.settled = false;

    // Collapsing: the active section stays drawn but takes nothing.
    context.expanded = false;
    check("collapsing", {{"active", calendar, true, 0.4, false, false}});
    context.expanded = true;

    // Redacted details: an incoming calendar stays, an outgoing one would go; the calendar
    // switched off takes the active piece's input away too.
    context.permissions.calendarDetailsVisible = false;
    // The active piece is judged as an incoming one, and the permission cases above let a redacted
    // calendar come in.
    check("redacted", {{"active", calendar, true, 0.4, true, true}});
    context.permissions.calendarEnabled = false;
    // The piece is hidden and gets no input, yet remains interactive, since it is still the active
    // one in an expanded panel. A caller that must respect permissions needs inputEnabled.
    check("calendar off", {{"active", calendar, false, 0, true, false}});
}
