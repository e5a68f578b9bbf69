/*
 * Checks the calls that decide whether the lock screen widgets show and where they sit on a
 * screen. widgetFrame takes a layout, a screen rectangle and a scale and gives an optional frame,
 * which is empty where there is no room; the tests compare it with frames worked out by hand.
 * showsWidgets starts from a state in which everything holds and is then given one broken
 * condition at a time, while hasSectionContent starts from all sections off. The tests share no
 * state, so they can run in any order.
 */
#include "Ui/LockScreen/LockScreenRules.h"

#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "TestSupport/NonFinite.h"
#include "TestSupport/Ui/LockScreenPreferences.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// ASSERT_TRUE leaves only this helper, before an empty optional would be dereferenced; the calling
// test goes on. A failure is reported at a line in here, so callers that loop add a SCOPED_TRACE
// to name the case.
void expectRect(const std::optional<QRectF> &frame, double x, double y, double w, double h)
{
    ASSERT_TRUE(frame.has_value());
    EXPECT_DOUBLE_EQ(frame->x(), x);
    EXPECT_DOUBLE_EQ(frame->y(), y);
    EXPECT_DOUBLE_EQ(frame->width(), w);
    EXPECT_DOUBLE_EQ(frame->height(), h);
}

SystemState lockedState()
{
    SystemState state;
    state.lockStateKnown = true;
    state.isLocked = true;
    return state;
}

// Together with lockedState() and lockScreenShowingPreferences() this must make showsWidgets true,
// or the refusals tested below would prove nothing. Designated initialisers have to keep the order
// in which Presence declares its fields.
LockScreenRules::Presence presentPresence()
{
    return {.started = true,
            .sessionActive = true,
            .currentSessionActive = true,
            .screensAsleep = false,
            .windowsAboveLockScreen = true};
}

} // namespace

// x is (1512 - 460) / 2 = 526. The centre lies at 0.55 of the height, so the top is 540.1 - 125 =
// 415.1 and the bottom 665.1. Edges are rounded outward: the top down to 415, the bottom up to
// 665.5 at scale 2 or 666 at scale 1.
TEST(LockScreenRulesTest, LaptopScreenAtScaleTwoGivesThePixelAlignedWidget)
{
    // The widget of 460 x 250 lands at y 415.1; aligned to half points it grows to 250.5 tall.
    expectRect(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 1512, 982), 2), 526, 415, 460, 250.5);
    // At scale 1 the same widget aligns to whole points.
    expectRect(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 1512, 982), 1), 526, 415, 460, 251);
    // A screen to the right of and above the first keeps the same position within itself.
    expectRect(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(1512, 982, 1512, 982), 2), 1512 + 526, 982 + 415,
               460, 250.5);
}

// The capped height fills the band exactly, which leaves 216 as the only y that fits.
TEST(LockScreenRulesTest, ShortScreenCapsTheHeightToTheBandAndPinsItToTheBottom)
{
    // Band from 216 (0.36 x 600) to 456 (600 - 144): 240 tall; centred at 330 the widget would
    // start at 210, below the band.
    expectRect(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 1024, 600), 1), 282, 216, 460, 240);
}

TEST(LockScreenRulesTest, RequestedSizesAndPositionAreClamped)
{
    // Sizes are held to 320 ... 560 by 180 ... 280 and the centre to 0.45 ... 0.65 of the height.
    // A value that is not finite takes the default instead of a limit: an infinite height gives
    // 250, not 280, at y 660 - 125 = 535.
    const QRectF screen(0, 0, 2000, 1200); // band 432 ... 912
    const struct
    {
        const char *name;
        LockScreenLayout layout;
        double x, y, w, h;
    } cases[] = {
        {"too small", {100, 50, 0.55}, 840, 570, 320, 180},
        {"too large", {900, 900, 0.55}, 720, 520, 560, 280},
        {"not finite", {NaN, Inf, NaN}, 770, 535, 460, 250},
        {"centre too low", {460, 250, 0.1}, 770, 432, 460, 250},             // 0.45 x 1200 = 540 -> 415, then the band
        {"centre too high", {460, 250, 0.95}, 770, 655, 460, 250},           // 0.65 x 1200 = 780 -> 655
        {"centre above the band top", {460, 280, 0.65}, 770, 632, 460, 280}, // 640 would end above 912
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(LockScreenRules::widgetFrame(c.layout, screen, 1), c.x, c.y, c.w, c.h);
    }
}

TEST(LockScreenRulesTest, ScreensWithoutRoomGetNoWidget)
{
    // Narrower than 384 points leaves less than 320 for the widget.
    EXPECT_FALSE(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 383, 982), 2));
    // The limit is inclusive: 384 - 64 = 320, the least width a widget may have.
    EXPECT_TRUE(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 384, 982), 2));
    // The band of a 480-point screen: 180 ... 364.8, 184.8 tall: enough.
    EXPECT_TRUE(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 800, 480), 1));
    // 440 points: 180 ... 334.4, 154.4 tall: too short.
    EXPECT_FALSE(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 800, 440), 1));
    // A screen without a size gets no frame, and neither does one with a single number that is not
    // finite, even if only its origin is affected.
    EXPECT_FALSE(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(), 1));
    EXPECT_FALSE(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, NaN, 982), 1));
    EXPECT_FALSE(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(NaN, 0, 1512, 982), 1));
    EXPECT_FALSE(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 1512, Inf), 1));
}

TEST(LockScreenRulesTest, BadScaleFactorsCountAsOne)
{
    // 0.5 belongs here although it is positive and finite: steps of two points would give a top of
    // 414 and a height of 252.
    for (double scale : {0.0, -2.0, 0.5, NaN, Inf}) {
        SCOPED_TRACE(scale);
        expectRect(LockScreenRules::widgetFrame(LockScreenLayout(), QRectF(0, 0, 1512, 982), scale), 526, 415, 460,
                   251);
    }
}

TEST(LockScreenRulesTest, WidgetsShowOnlyWhenEveryConditionHolds)
{
    EXPECT_TRUE(LockScreenRules::showsWidgets(presentPresence(), lockScreenShowingPreferences(), lockedState()));

    const struct
    {
        const char *name;
        // Lambdas without captures convert to this plain function pointer, so each row can change
        // whichever of the three inputs it needs.
        void (*change)(LockScreenRules::Presence &, Preferences &, SystemState &);
    } cases[] = {
        {"desktop covers every window while locked", [](auto &p, auto &, auto &) { p.windowsAboveLockScreen = false; }},
        {"not started", [](auto &p, auto &, auto &) { p.started = false; }},
        {"session resigned", [](auto &p, auto &, auto &) { p.sessionActive = false; }},
        {"session not on console now", [](auto &p, auto &, auto &) { p.currentSessionActive = false; }},
        {"displays asleep", [](auto &p, auto &, auto &) { p.screensAsleep = true; }},
        {"private interfaces off", [](auto &, auto &prefs, auto &) { prefs.enablePrivateAPIs = false; }},
        {"lock screen off", [](auto &, auto &prefs, auto &) { prefs.showOnLockScreen = false; }},
        {"lock state unknown", [](auto &, auto &, auto &s) { s.lockStateKnown = false; }},
        {"unlocked", [](auto &, auto &, auto &s) { s.isLocked = false; }},
        {"every section off",
         [](auto &, auto &prefs, auto &) {
             prefs.enableMedia = prefs.enableCalendar = prefs.enableWeather = false;
             prefs.enableBattery = prefs.enableFocus = prefs.enableBluetooth = false;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case keep one change from reaching the next, so every refusal has
        // a single cause.
        LockScreenRules::Presence presence = presentPresence();
        Preferences preferences = lockScreenShowingPreferences();
        SystemState state = lockedState();
        c.change(presence, preferences, state);
        EXPECT_FALSE(LockScreenRules::showsWidgets(presence, preferences, state));
    }
}

TEST(LockScreenRulesTest, AnyOneSectionIsEnoughContent)
{
    bool Preferences::*const switches[] = {&Preferences::enableMedia,   &Preferences::enableCalendar,
                                           &Preferences::enableWeather, &Preferences::enableBattery,
                                           &Preferences::enableFocus,   &Preferences::enableBluetooth};
    // The switches are cleared one by one, so the result does not rest on the defaults of
    // Preferences.
    Preferences none;
    for (auto field : switches)
        none.*field = false;
    EXPECT_FALSE(LockScreenRules::hasSectionContent(none));
    for (auto field : switches) {
        Preferences one = none;
        one.*field = true;
        EXPECT_TRUE(LockScreenRules::hasSectionContent(one));
    }
}
