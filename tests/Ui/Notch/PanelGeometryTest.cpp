/*
 * Checks how a screen description and the preferences become notch measurements, and how those
 * become panel frames. Panel coordinates have y growing upwards, so a frame's top edge is y plus
 * height, while window coordinates have y growing downwards; Space converts between the two. The
 * later tests build on the earlier results: requestedSize chooses a size, frame places it under
 * the top edge, and Space carries it to the window side.
 */
#include "Ui/Notch/PanelGeometry.h"

#include "Models/Preferences.h"
#include "Platform/Displays.h"
#include "TestSupport/Geometry.h"
#include "TestSupport/NonFinite.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Screen = PanelGeometry::Screen;

// A notched 1512 by 982 built-in display: auxiliary areas of 660 points each, top inset 38.
Screen notchedScreen(double left = 0, double bottom = 0, double scale = 2)
{
    Screen s;
    s.frame = QRectF(left, bottom, 1512, 982);
    s.backingScaleFactor = scale;
    s.safeAreaTopInset = 38;
    // Both areas lie in the 38-point band at the top, whose lower edge is 982 − 38 = 944. They
    // leave the gap from 660 to 852, which is the 192-point notch centred on 756.
    s.auxiliaryTopLeftArea = QRectF(left, bottom + 944, 660, 38);
    s.auxiliaryTopRightArea = QRectF(left + 852, bottom + 944, 660, 38);
    return s;
}

// Leaves the inset and both auxiliary areas at their defaults, so no hardware notch can be derived
// from it.
Screen plainScreen(QRectF frame, double scale = 1)
{
    Screen s;
    s.frame = frame;
    s.backingScaleFactor = scale;
    return s;
}

} // namespace

TEST(PanelGeometryTest, DetectsTheHardwareNotch)
{
    Preferences p;
    p.notchWidth = 300; // a hardware notch ignores the size preferences
    p.notchHeight = 50;
    const PanelGeometry g(notchedScreen(100, 0), p);
    EXPECT_DOUBLE_EQ(g.notchWidth, 192);
    EXPECT_DOUBLE_EQ(g.physicalNotchWidth, 192);
    EXPECT_DOUBLE_EQ(g.physicalNotchHeight, 38);
    EXPECT_DOUBLE_EQ(g.notchHeight, 38);
    EXPECT_TRUE(g.isAttached);
    // The centre is that of the gap between the areas, in global coordinates: the left area ends
    // at 760 and the gap is 192 wide, which gives 856.
    EXPECT_DOUBLE_EQ(g.centerX, 100 + 660 + 96);
    EXPECT_DOUBLE_EQ(g.scale, 2);
}

TEST(PanelGeometryTest, ScreensWithoutAHousingTakeTheNotchFromPreferences)
{
    const struct
    {
        const char *name;
        Screen screen;
        bool simulate;
        double notchWidth;
        double notchHeight;
        double expectedWidth;
        // In these cases the width comes from the preferences, with a floor of 80, and the height
        // from the inset if there is one, otherwise from the preferences, with a floor of 16.
        // Non-finite preferences fall back to 190 by 32.
        double expectedHeight;
    } cases[] = {
        {"external", plainScreen({0, 0, 1920, 1080}), false, 190, 32, 190, 32},
        {"external, simulated", plainScreen({0, 0, 1920, 1080}), true, 250, 40, 250, 40},
        {"floors of unnormalised values", plainScreen({0, 0, 1920, 1080}), false, 50, 10, 80, 16},
        {"non-finite preferences", plainScreen({0, 0, 1920, 1080}), false, NaN, Inf, 190, 32},
        // An inset alone is no notch, but it still sets the height.
        {"inset without areas",
         [] {
             Screen s = plainScreen({0, 0, 1920, 1080});
             s.safeAreaTopInset = 30;
             return s;
         }(),
         false, 190, 32, 190, 30},
        {"areas without inset",
         [] {
             Screen s = notchedScreen();
             // Without an inset the areas are not enough for a hardware notch, and the height
             // comes from the preference, 32 rather than 38.
             s.safeAreaTopInset = 0;
             return s;
         }(),
         false, 190, 32, 190, 32},
        {"one empty area",
         [] {
             Screen s = notchedScreen();
             // A zero-width area counts like a missing one, even though its left edge would still
             // mark a gap of 192.
             s.auxiliaryTopRightArea = QRectF(852, 944, 0, 38);
             return s;
         }(),
         false, 190, 32, 190, 38},
        {"missing area",
         [] {
             Screen s = notchedScreen();
             s.auxiliaryTopLeftArea.reset();
             return s;
         }(),
         false, 190, 32, 190, 38},
        {"areas leave no gap",
         [] {
             Screen s = notchedScreen();
             // The areas meet at 756, so the gap is zero and the width falls back to the
             // preference.
             s.auxiliaryTopLeftArea = QRectF(0, 944, 756, 38);
             s.auxiliaryTopRightArea = QRectF(756, 944, 756, 38);
             return s;
         }(),
         false, 190, 32, 190, 38},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences p;
        p.simulateNotch = c.simulate;
        p.notchWidth = c.notchWidth;
        p.notchHeight = c.notchHeight;
        const PanelGeometry g(c.screen, p);
        EXPECT_DOUBLE_EQ(g.physicalNotchWidth, 0);
        EXPECT_DOUBLE_EQ(g.physicalNotchHeight, 0);
        // Without a hardware notch, only the simulation preference attaches the panel to the top
        // edge.
        EXPECT_EQ(g.isAttached, c.simulate);
        EXPECT_DOUBLE_EQ(g.centerX, c.screen.frame.center().x());
        EXPECT_DOUBLE_EQ(g.notchWidth, c.expectedWidth);
        EXPECT_DOUBLE_EQ(g.notchHeight, c.expectedHeight);
    }
}

TEST(PanelGeometryTest, ScaleIsAtLeastOne)
{
    // Fractional scales above 1 are kept as they are, while smaller ones and NaN become 1, so that
    // snapping to device pixels has a usable step.
    for (const auto &[backing, expected] : {std::pair{2.0, 2.0}, {1.5, 1.5}, {0.5, 1.0}, {0.0, 1.0}, {NaN, 1.0}}) {
        SCOPED_TRACE(backing);
        EXPECT_DOUBLE_EQ(PanelGeometry(plainScreen({0, 0, 800, 600}, backing), Preferences()).scale, expected);
    }
}

TEST(PanelGeometryTest, FramesHangFromTheTopCentredOnTheNotch)
{
    const Preferences defaults;
    Preferences simulated;
    simulated.simulateNotch = true;
    const PanelGeometry notched(notchedScreen(), defaults);
    const PanelGeometry external(plainScreen({0, 0, 1920, 1080}), defaults);
    const PanelGeometry externalSimulated(plainScreen({0, 0, 1920, 1080}), simulated);
    // A screen to the right of the primary one and higher up, at scale 2.
    const PanelGeometry offset(plainScreen({1512, 102, 1000, 800}, 2), defaults);

    const struct
    {
        const char *name;
        // Refers to the geometries declared above rather than copying them, so those locals must
        // outlive the table.
        const PanelGeometry &geometry;
        double width;
        double height;
        QRectF expected;
    } cases[] = {
        {"notch size", notched, 192, 38, {660, 944, 192, 38}},
        {"expanded", notched, 440, 240, {536, 742, 440, 240}},
        // Unattached panels float 6 points below the top edge.
        {"external", external, 190, 32, {865, 1042, 190, 32}},
        {"external, simulated notch", externalSimulated, 190, 32, {865, 1048, 190, 32}},
        // Sizes rise to whole device pixels: 100.3 becomes 100.5 at scale 2; the left edge
        // 2012 − 50.25 lies exactly between two pixels and goes up to 1962; top 902 − 6.
        {"half points", offset, 100.3, 20.1, {1962, 875.5, 100.5, 20.5}},
        // A request wider than the screen gets exactly the screen's width from its left edge.
        {"too wide", notched, 5000, 38, {0, 944, 1512, 38}},
        {"too tall", notched, 192, 5000, {660, 0, 192, 982}},
        // Tiny and non-finite requests.
        {"tiny", notched, 0.2, -3, {755.5, 981, 1, 1}},
        {"not finite", notched, NaN, Inf, {660, 944, 192, 38}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // For the expanded case the left edge is 756 − 220 = 536 and the lower edge 982 − 240 =
        // 742. Sizes below one point rise to 1, and non-finite ones take the notch's size.
        expectRect(c.geometry.frame(c.width, c.height), c.expected);
    }
}

TEST(PanelGeometryTest, FrameSnapsTheCentreToDevicePixels)
{
    // Centre 500.2, width 100.5 at scale 2: 449.95 snaps to 450.
    PanelGeometry g(plainScreen({0, 0, 1000, 800}, 2), Preferences());
    // The frame is computed from the current field values on each call, so a test can change the
    // centre, scale or screen without building a new geometry.
    g.centerX = 500.2;
    const QRectF f = g.frame(100.3, 30);
    EXPECT_DOUBLE_EQ(f.width(), 100.5);
    EXPECT_DOUBLE_EQ(f.x(), 450);

    // Halves go away from zero: at scale 1 a left edge of 449.5 becomes 450 and one of
    // −550.5 becomes −551.
    g.scale = 1;
    g.centerX = 500;
    EXPECT_DOUBLE_EQ(g.frame(101, 30).x(), 450);
    g.centerX = -500;
    // The screen has to move along with the negative centre; on the old one, starting at 0, the
    // left edge would be held at 0 and the rounding would not show.
    g.screenFrame = QRectF(-1000, 0, 1000, 800);
    EXPECT_DOUBLE_EQ(g.frame(101, 30).x(), -551);

    // A notch near an edge keeps the frame on the screen.
    g.screenFrame = QRectF(0, 0, 1000, 800);
    g.centerX = 20;
    // Centred on 20, a width of 200 would start at −80, so it is moved to 0. Centred on 990 it
    // would start at 890 and end past 1000, so it is moved back to 800.
    EXPECT_DOUBLE_EQ(g.frame(200, 30).x(), 0);
    g.centerX = 990;
    EXPECT_DOUBLE_EQ(g.frame(200, 30).x(), 800);
}

TEST(PanelGeometryTest, FloatingTopEdgeIsSnapped)
{
    // A screen whose top sits between device pixels at scale 1.
    PanelGeometry g(plainScreen({0, 0.3, 1000, 800}), Preferences());
    // The 6-point gap below the top edge applies only to an unattached panel, and the expected
    // value depends on it.
    ASSERT_FALSE(g.isAttached);
    const QRectF f = g.frame(200, 30);
    EXPECT_DOUBLE_EQ(f.y() + f.height(), 794); // 800.3 − 6 snapped
}

TEST(PanelGeometryTest, RequestedSizeKeepsTheNotchAndTheIdleSliver)
{
    const PanelGeometry notched(notchedScreen(), Preferences());
    const struct
    {
        QSizeF desired;
        bool idle;
        // Each dimension is raised to at least the notch's own, so 100 by 20 becomes 192 by 38.
        // When idle, the width follows the same rule but the height drops to 3.
        QSizeF expected;
    } cases[] = {
        {{100, 20}, false, {192, 38}}, {{300, 60}, false, {300, 60}},  {{300, 60}, true, {300, 3}},
        {{0, 0}, true, {192, 3}},      {{NaN, NaN}, false, {192, 38}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.desired.width() << "x" << c.desired.height() << " idle " << c.idle);
        const QSizeF s = notched.requestedSize(c.desired, c.idle);
        EXPECT_DOUBLE_EQ(s.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(s.height(), c.expected.height());
    }
    // The sliver never exceeds the notch itself.
    PanelGeometry shallow = notched;
    shallow.notchHeight = 2;
    EXPECT_DOUBLE_EQ(shallow.requestedSize({300, 60}, true).height(), 2);
    // And it becomes a 3-point frame hanging from the top.
    const QSizeF idle = notched.requestedSize({192, 38}, true);
    expectRect(notched.frame(idle.width(), idle.height()), QRectF(660, 979, 192, 3));
}

TEST(PanelGeometryTest, GestureStripCoversTheCutoutAndForty)
{
    Preferences off;
    Preferences simulated;
    simulated.simulateNotch = true;
    simulated.notchHeight = 32;
    Preferences tallSimulated = simulated;
    tallSimulated.notchHeight = 50;
    // The strip is 40 points plus the taller of the hardware cutout and the simulated notch. The
    // preferred height counts only while simulation is on: 38 + 40 = 78 without it, and 50 + 40 =
    // 90 with a simulated 50 over a cutout of 38.
    EXPECT_DOUBLE_EQ(PanelGeometry::gestureStripHeight({0, 0}, off), 40);
    EXPECT_DOUBLE_EQ(PanelGeometry::gestureStripHeight({192, 38}, off), 78);
    EXPECT_DOUBLE_EQ(PanelGeometry::gestureStripHeight({0, 0}, simulated), 72);
    EXPECT_DOUBLE_EQ(PanelGeometry::gestureStripHeight({192, 38}, tallSimulated), 90);
    // A negative cutout height counts as zero, leaving the bare 40.
    EXPECT_DOUBLE_EQ(PanelGeometry::gestureStripHeight({NaN, -10}, off), 40);
}

TEST(PanelGeometryTest, ConvertsBetweenWindowAndPanelCoordinates)
{
    // Primary 1512 by 982 at Qt's origin; a second screen to its right whose top is 200
    // above the primary's.
    const PanelGeometry::Space space(QRectF(0, 0, 1512, 982));
    const QRectF secondaryQt(1512, -200, 1920, 1080);
    const QRectF secondaryPanel = space.fromWindowCoordinates(secondaryQt);
    // The flip is measured from the primary's lower edge: 982 − (−200 + 1080) = 102. The x
    // coordinate stays, because this primary starts at 0.
    expectRect(secondaryPanel, QRectF(1512, 102, 1920, 1080));
    expectRect(space.toWindowCoordinates(secondaryPanel), secondaryQt);
    // The primary's bottom left is the origin.
    expectRect(space.fromWindowCoordinates(QRectF(0, 0, 1512, 982)), QRectF(0, 0, 1512, 982));

    // A primary that is not at Qt's origin.
    const PanelGeometry::Space shifted(QRectF(-100, 50, 800, 600));
    const QRectF r(10, 20, 30, 40);
    // Here the primary's left edge is −100 and its lower edge 650, so x becomes 10 + 100 = 110 and
    // y becomes 650 − 60 = 590.
    expectRect(shifted.fromWindowCoordinates(r), QRectF(110, 590, 30, 40));
    expectRect(shifted.toWindowCoordinates(shifted.fromWindowCoordinates(r)), r);
}

TEST(PanelGeometryTest, PanelOnASecondaryDisplayHangsFromItsTopInWindowCoordinates)
{
    DisplayDescription primary;
    primary.frame = QRectF(0, 0, 1512, 982);
    DisplayDescription display;
    display.id = 7;
    display.frame = QRectF(1512, -200, 1920, 1080);
    display.scale = 2;
    display.safeAreaTopInset = 40;
    // The display's areas are given in window coordinates, like its frame, so their y is the
    // display's top, −200. They leave a gap from 2372 to 2572.
    display.auxiliaryTopLeftArea = QRectF(1512, -200, 860, 40);
    display.auxiliaryTopRightArea = QRectF(2572, -200, 860, 40);

    const PanelGeometry::Space space(primary.frame);
    // The display must be converted with the same space that later maps the frame back; otherwise
    // the two flips would not cancel.
    const PanelGeometry g(PanelGeometry::Screen::fromDisplay(display, space), Preferences());
    EXPECT_DOUBLE_EQ(g.physicalNotchWidth, 200);
    EXPECT_DOUBLE_EQ(g.physicalNotchHeight, 40);
    EXPECT_DOUBLE_EQ(g.centerX, 1512 + 960);
    const QRectF window = space.toWindowCoordinates(g.frame(400, 120));
    // The left edge is 2472 − 200 = 2272. The top matches the display's own top with no gap, since
    // a hardware notch attaches the panel.
    expectRect(window, QRectF(1512 + 760, -200, 400, 120));
}
