/*
 * Checks the curves, durations and delays that NotchMotion derives from the preferences, the
 * expanded state and the current HUD kind, and the cases where it gives no animation at all. The
 * section tests feed one presentation into the next call, so revisions, the outgoing section and
 * the settled flag are followed across changes. The last test covers how Animation turns overall
 * progress into a value.
 */
#include "Ui/Notch/NotchMotion.h"

#include "Models/Preferences.h"
#include "TestSupport/NonFinite.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// With a fast HUD the panel and the content both take 0.12 seconds, so there the durations cannot
// show that one motion was returned for the other; the curve has to.
constexpr auto Panel = Motion::timingFunction;
constexpr auto Content = Motion::contentFadeTimingFunction;

Preferences withSpeed(double animationSpeed)
{
    Preferences p;
    p.animationSpeed = animationSpeed;
    return p;
}

void expectAnimation(const std::optional<Animation> &actual, Motion::CubicBezier curve, double duration, double delay,
                     const char *name)
{
    // A failed ASSERT returns from this helper only, which keeps the empty optional from being
    // dereferenced while the calling test goes on to its next check.
    ASSERT_TRUE(actual.has_value()) << name;
    EXPECT_EQ(actual->curve, curve) << name;
    EXPECT_NEAR(actual->duration, duration, 1e-12) << name;
    EXPECT_NEAR(actual->delay, delay, 1e-12) << name;
}

} // namespace

TEST(NotchMotionTest, DurationsCapsAndDelaysFollowTheAnimationSpeed)
{
    // The times are 0.22 and 0.12 seconds divided by the speed, with the speed held to 0.25 to 2.
    // Speed 0.1 therefore gives 0.22 / 0.25 = 0.88, and speed 5 gives 0.22 / 2 = 0.11. NaN ends up
    // at the slow limit.
    struct Case
    {
        const char *name;
        double speed;
        double panel;
        double cap;
    };
    const Case cases[] = {
        {"speed 1", 1, 0.22, 0.12},     {"speed 0.5", 0.5, 0.44, 0.24}, {"speed 0.25", 0.25, 0.88, 0.48},
        {"speed 0.1", 0.1, 0.88, 0.48}, {"speed 2", 2, 0.11, 0.06},     {"speed 5", 5, 0.11, 0.06},
        {"speed NaN", NaN, 0.88, 0.48},
    };
    for (const Case &c : cases) {
        const NotchMotion collapsed(withSpeed(c.speed), false, false, std::nullopt);
        EXPECT_NEAR(NotchMotion::contentCap(c.speed), c.cap, 1e-12) << c.name;
        expectAnimation(collapsed.motion(), Panel, c.panel, 0, c.name);
        expectAnimation(collapsed.compactMotion(), Content, c.cap, 0, c.name);
        expectAnimation(collapsed.expandedSectionMotion(), Content, c.cap, 0, c.name);
        EXPECT_FALSE(collapsed.usesImmediateMotion()) << c.name;

        // The expanded content fades in over the last part of the panel motion and leaves as
        // compact content does; compact content uses the compact motion both ways.
        const ContentTransition expanded = collapsed.contentTransition(PanelMode::expandedMode());
        EXPECT_FALSE(expanded.identity) << c.name;
        // The delay makes both motions end together: at speed 1 the fade waits 0.22 - 0.12 = 0.10
        // seconds and finishes at 0.22 with the panel.
        expectAnimation(expanded.insertion, Content, c.cap, c.panel - c.cap, c.name);
        expectAnimation(expanded.removal, Content, c.cap, 0, c.name);
        const ContentTransition compact = collapsed.contentTransition(
            PanelMode::compactMode(CompactMode::forActivity(CompactActivity::clock)));
        expectAnimation(compact.insertion, Content, c.cap, 0, c.name);
        expectAnimation(compact.removal, Content, c.cap, 0, c.name);
    }
}

TEST(NotchMotionTest, HUDSpeedsWhileCollapsedOnly)
{
    // The HUD speed applies only with a HUD present and the panel collapsed. The other rows expect
    // the ordinary 0.22 seconds even where the preference says instant.
    struct Case
    {
        const char *name;
        const char *hudSpeed;
        bool expanded;
        bool hud;
        std::optional<double> panel; // none: no animation
        bool immediate;
    };
    const Case cases[] = {
        {"fast HUD", "fast", false, true, 0.12, false},
        {"smooth HUD", "smooth", false, true, 0.22, false},
        {"instant HUD", "instant", false, true, std::nullopt, true},
        {"instant speed without a HUD", "instant", false, false, 0.22, false},
        {"instant HUD over the expanded panel", "instant", true, true, 0.22, false},
        {"fast HUD over the expanded panel", "fast", true, true, 0.22, false},
    };
    for (const Case &c : cases) {
        Preferences p;
        p.hudSpeed = QString::fromLatin1(c.hudSpeed);
        // The volume kind keeps its default speed here, so hudSpeed decides the result.
        const NotchMotion m(p, false, c.expanded, c.hud ? std::optional(HUDKind::volume) : std::nullopt);
        EXPECT_EQ(m.usesImmediateMotion(), c.immediate) << c.name;
        if (c.panel) {
            expectAnimation(m.motion(), Panel, *c.panel, 0, c.name);
            // The content fade is capped at 0.12 seconds: a smooth HUD moves the panel for 0.22
            // but fades its content for 0.12.
            expectAnimation(m.compactMotion(), Content, std::min(*c.panel, 0.12), 0, c.name);
        } else {
            EXPECT_FALSE(m.motion().has_value()) << c.name;
            EXPECT_FALSE(m.compactMotion().has_value()) << c.name;
            // An instant HUD still cross-fades nothing: both sides change at once.
            const ContentTransition t = m.contentTransition(PanelMode::expandedMode());
            EXPECT_FALSE(t.insertion.has_value()) << c.name;
            EXPECT_FALSE(t.removal.has_value()) << c.name;
        }
    }

    // A kind with its own speed overrides the global one; "global" falls back to it.
    Preferences p;
    p.hudSpeed = QStringLiteral("smooth");
    p.volumeHUDSpeed = QStringLiteral("instant");
    EXPECT_TRUE(NotchMotion(p, false, false, HUDKind::volume).usesImmediateMotion());
    // Brightness has no speed of its own set here, so it takes the smooth global one although
    // volume is instant.
    EXPECT_FALSE(NotchMotion(p, false, false, HUDKind::brightness).usesImmediateMotion());
}

TEST(NotchMotionTest, ReducedMotionSwitchesEveryAnimationOff)
{
    for (const bool preference : {false, true}) {
        Preferences p;
        p.reduceMotion = preference;
        // Each pass turns on just one of the two sources, the preference or the constructor
        // argument, so either must be enough by itself.
        const NotchMotion m(p, !preference, false, std::nullopt);
        EXPECT_TRUE(m.reducesMotion());
        EXPECT_TRUE(m.usesImmediateMotion());
        EXPECT_FALSE(m.motion().has_value());
        EXPECT_FALSE(m.compactMotion().has_value());
        EXPECT_FALSE(m.expandedSectionMotion().has_value());
        // Reduced motion also marks the transition as identity, in addition to leaving both
        // animations empty.
        EXPECT_EQ(m.contentTransition(PanelMode::expandedMode()), (ContentTransition{true, {}, {}}));
        // Expanded or not, reduce motion is immediate.
        EXPECT_TRUE(NotchMotion(p, !preference, true, HUDKind::volume).usesImmediateMotion());
    }
}

TEST(NotchMotionTest, SectionPresentationRetargetsSettlesAndDropsForbiddenOutgoing)
{
    // Each presentation is computed from the previous one passed in, so the same earlier value can
    // serve as the start of several independent cases below.
    const ExpandedSection media{Tab::media, false};
    const ExpandedSection calendar{Tab::calendar, false};
    const ExpandedSectionPermissions all{true, true, true, true, true, true};

    // First display: the target at revision 0, not settled while motion animates.
    const auto first = NotchMotion::sectionPresentation(std::nullopt, media, false, all);
    EXPECT_EQ(first.active, (ExpandedSectionIdentity{media, 0}));
    EXPECT_FALSE(first.outgoing.has_value());
    EXPECT_FALSE(first.settled);

    const auto switched = NotchMotion::sectionPresentation(first, calendar, false, all);
    // The revision goes up by one with the change of section, while the outgoing entry keeps the
    // identity it had when active.
    EXPECT_EQ(switched.active, (ExpandedSectionIdentity{calendar, 1}));
    EXPECT_EQ(switched.outgoing, (ExpandedSectionIdentity{media, 0}));
    EXPECT_FALSE(switched.settled);

    // Media that went away during the fade is dropped; settled stays as it was.
    ExpandedSectionPermissions mediaGone = all;
    mediaGone.mediaAvailable = false;
    // Starts again from the first presentation, because media has to be the section being left for
    // its permission to matter.
    const auto dropped = NotchMotion::sectionPresentation(first, calendar, false, mediaGone);
    // Dropping the outgoing section does not undo the change, so the revision still advances.
    EXPECT_EQ(dropped.active.revision, 1u);
    EXPECT_FALSE(dropped.outgoing.has_value());
    EXPECT_FALSE(dropped.settled);

    // Locked: neither media nor duo may be outgoing.
    ExpandedSectionPermissions locked = all;
    // Media is still available here; the enabled flag alone is enough to keep it from being
    // outgoing.
    locked.mediaEnabled = false;
    EXPECT_FALSE(NotchMotion::sectionPresentation(first, calendar, false, locked).outgoing.has_value());

    // Immediate motion settles and drops the outgoing section, keeping the revision count.
    const auto immediate = NotchMotion::sectionPresentation(switched, media, true, all);
    // Media returns with revision 2, not its earlier 0, so its two appearances have different
    // identities.
    EXPECT_EQ(immediate.active, (ExpandedSectionIdentity{media, 2}));
    EXPECT_FALSE(immediate.outgoing.has_value());
    EXPECT_TRUE(immediate.settled);
    // Settled stays until the next change of section.
    EXPECT_TRUE(NotchMotion::sectionPresentation(immediate, media, false, all).settled);
    // Both calls ask for animated motion; only the one that changes the section clears the flag.
    EXPECT_FALSE(NotchMotion::sectionPresentation(immediate, calendar, false, all).settled);
}

TEST(AnimationTest, ProgressWaitsOutTheDelayThenFollowsTheCurve)
{
    // Lasts 0.2 seconds after a delay of 0.1. Progress is a fraction of the whole 0.3 seconds, so
    // 1/3 is the moment the delay ends and 2/3 is halfway through the curve.
    const Animation animation{Motion::contentFadeTimingFunction, 0.2, 0.1};
    EXPECT_DOUBLE_EQ(animation.progress(0), 0);
    EXPECT_DOUBLE_EQ(animation.progress(1.0 / 3.0), 0) << "still in the delay";
    const double midway = animation.progress(2.0 / 3.0);
    // Only the bounds are checked, since an eased value halfway through the time need not be one
    // half.
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 1);
    EXPECT_DOUBLE_EQ(animation.progress(1), 1);
    // Without a duration the value jumps once the delay is over.
    const Animation jump{Motion::contentFadeTimingFunction, 0, 0.1};
    // The delay is the whole length here, so 0.5 is 0.05 seconds in and still waiting. At 1 the
    // value must be exactly 1 even though there is no duration to divide by.
    EXPECT_DOUBLE_EQ(jump.progress(0.5), 0);
    EXPECT_DOUBLE_EQ(jump.progress(1), 1);
}
