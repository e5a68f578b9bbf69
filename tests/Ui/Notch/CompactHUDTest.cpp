/*
 * Checks the small HUD row in two ways: through its static rules and accessible name, and by
 * rendering it to an image and counting pixels in chosen areas. The gap passed in decides the
 * layout, and with it where the icon, texts and level bar are expected. Pixels with the accent's
 * tint mark the icon and the filled part of the bar, and ink of any colour shows where something
 * was drawn at all. The areas are worked out from the same margins the view uses, so a change to
 * its measures has to be followed here.
 */
#include "Ui/Notch/CompactHUD.h"

#include "TestSupport/NonFinite.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Common/NotchStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using ViewRendering::inkBounds;
using ViewRendering::inkCount;
using ViewRendering::renderOnPanel;
using ViewRendering::tintCount;

namespace {

// A blue accent: far in hue from the battery green and from the grey texts.
const QColor AccentBlue(10, 132, 255);

// A volume HUD with a subtitle that the expected names leave out: they read "Volume, 50%". With
// std::nullopt there is no level, and texts take the place of bar and percentage.
HUD volumeHUD(std::optional<double> value)
{
    HUD hud;
    hud.kind = HUDKind::volume;
    hud.title = QStringLiteral("Volume");
    hud.subtitle = QStringLiteral("MacBook Speakers");
    hud.symbol = QStringLiteral("speaker.wave.2.fill");
    hud.value = value;
    return hud;
}

// Accent-tinted pixels right of the continuous row's icon frame are the level fill alone: the
// title is white and the percentage grey.
QRect continuousFill(const QImage &image)
{
    // The column starts at x = 31 and runs to the right edge, 269 pixels in an image 300 wide. The
    // accent-coloured icon lies left of it and so is not taken for part of the bar.
    const QRect column(31, 0, image.width() - 31, image.height());
    QRect fill;
    for (int y = column.top(); y <= column.bottom(); ++y) {
        for (int x = column.left(); x <= column.right(); ++x) {
            // tintCount() gives a number, not a place, so it is asked pixel by pixel and the hits
            // are joined. Joining with a null rectangle gives the other one, so the first hit
            // needs no special case, and a row without accent returns a null rectangle.
            if (tintCount(image, QRect(x, y, 1, 1), AccentBlue) > 0)
                fill |= QRect(x, y, 1, 1);
        }
    }
    return fill;
}

} // namespace

// The fraction for the bar and the rounded percentage for the text come from the same value but
// are limited separately. For 0.125 the bar gets 0.125, while the text rounds 12.5 up to 13%.
TEST(CompactHUDTest, FractionAndPercentageRules)
{
    struct Case
    {
        double value;
        double fraction;
        int percentage;
        const char *text;
    };
    const Case cases[] = {
        {0.125, 0.125, 13, "13%"}, // a half rounds up; the bar keeps the unrounded fraction
        {0.124, 0.124, 12, "12%"}, {0.5, 0.5, 50, "50%"}, {0.005, 0.005, 1, "1%"},
        {0, 0, 0, "0%"},           {1, 1, 100, "100%"},   {1.7, 1, 100, "100%"}, // above 1: full
        {-0.2, 0, 0, "0%"},                                                      // negative, infinite and NaN: empty
        {-Inf, 0, 0, "0%"},        {Inf, 0, 0, "0%"},     {NaN, 0, 0, "0%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        // An exact comparison is right here: a value from 0 to 1 is passed through unchanged, and
        // the others become exactly 0 or 1. Infinity counts as unusable and not as very large, so
        // it gives 0.
        EXPECT_EQ(CompactHUD::fraction(c.value), c.fraction);
        EXPECT_EQ(CompactHUD::percentage(c.value), c.percentage);
        EXPECT_EQ(CompactHUD::percentageText(c.value), QString::fromLatin1(c.text));
    }
}

// The limit is strictly above zero and has no smallest width: 1e-9 already splits the row. NaN
// stays continuous, as a comparison with NaN is false.
TEST(CompactHUDTest, AnyPositiveGapSplitsTheRow)
{
    const struct
    {
        double gap;
        CompactHUD::Layout layout;
    } cases[] = {
        {0, CompactHUD::Layout::continuous},    {-0.0, CompactHUD::Layout::continuous},
        {-12, CompactHUD::Layout::continuous},  {NaN, CompactHUD::Layout::continuous},
        {-Inf, CompactHUD::Layout::continuous}, {1e-9, CompactHUD::Layout::split},
        {0.5, CompactHUD::Layout::split},       {185, CompactHUD::Layout::split},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap);
        EXPECT_EQ(CompactHUD::layoutFor(c.gap), c.layout);
        const CompactHUD view(volumeHUD(0.5), AccentBlue, c.gap);
        EXPECT_EQ(view.layout(), c.layout);
        EXPECT_GT(view.sizeHint().width(), 0);
    }
}

// Renders the row at a fixed size and checks three areas: the leading side, the gap and the
// trailing side.
TEST(CompactHUDTest, SplitLayoutKeepsTheCutOutClearAndPutsTheLevelOnTheRight)
{
    constexpr int Gap = 120;
    CompactHUD view(volumeHUD(0.5), AccentBlue, Gap);
    ASSERT_EQ(view.layout(), CompactHUD::Layout::split);

    // At its own size hint the gap sits in the middle with room on both sides.
    const QSize hint = view.sizeHint();
    // The gap, a margin of 8 on each side and at least 70 for each side's content: 120 + 16 + 140
    // = 276.
    EXPECT_GE(hint.width(), Gap + 2 * 8 + 2 * 70);
    EXPECT_GE(hint.height(), 11 + 4 + 4);

    const QSize size(400, 32);
    const QImage image = renderOnPanel(view, size);
    // (400 − 120 − 16) / 2 = 132 pixels for each side. The gap then covers x = 140 to 259, and the
    // trailing side starts at 268.
    const int side = (size.width() - Gap - 16) / 2;
    const QRect leading(0, 0, side, size.height());
    const QRect gap(side + 8, 0, Gap, size.height());
    const QRect trailing(size.width() - side, 0, side, size.height());

    EXPECT_EQ(inkCount(image, gap, 0), 0) << "nothing may be drawn over the camera housing";
    EXPECT_GT(tintCount(image, leading, AccentBlue), 0) << "the icon takes the accent";
    EXPECT_GT(inkCount(image, leading), 0);
    EXPECT_GT(inkCount(image, trailing), 0);

    // The icon hugs the leading edge; the value column hugs the trailing edge.
    EXPECT_LE(inkBounds(image, leading).left(), 2);
    EXPECT_GE(inkBounds(image, trailing).right(), size.width() - 2);

    // The bar is 70 wide at the trailing edge, filled from its leading end to the fraction.
    QRect accentFill;
    // Only the horizontal extent is wanted, so whole pixel columns are tested and each hit is
    // noted as one pixel at y = 0; the height of the result means nothing.
    for (int x = trailing.left(); x <= trailing.right(); ++x) {
        if (tintCount(image, QRect(x, 0, 1, size.height()), AccentBlue) > 0)
            accentFill |= QRect(x, 0, 1, 1);
    }
    EXPECT_NEAR(accentFill.left(), size.width() - 70, 1);
    // Half of the 70 pixels are filled, so the accent runs from about x = 330 over 35 pixels.
    EXPECT_NEAR(accentFill.width(), 35, 2);

    EXPECT_EQ(view.accessibleName(), QStringLiteral("Volume, 50%"));
}

// With no value both sides hold text, the title left and the subtitle right, so either could run
// into the gap if it were not cut short.
TEST(CompactHUDTest, SplitLayoutNeverReachesIntoTheGapWhenSpaceIsShort)
{
    HUD hud = volumeHUD(std::nullopt);
    hud.title = QStringLiteral("A title far too long to fit beside the notch cut-out");
    hud.subtitle = QStringLiteral("A subtitle that is just as long as the title beside it");
    CompactHUD view(hud, AccentBlue, 200);
    const QSize size(260, 32); // 22 points per side
    const QImage image = renderOnPanel(view, size);
    // (260 − 200 − 16) / 2 = 22 for the side plus the margin of 8 puts the start of the gap at x =
    // 30.
    EXPECT_EQ(inkCount(image, QRect(30, 0, 200, size.height()), 0), 0);
}

// Walks a HUD without a level through both layouts, first without and then with a subtitle. The
// same two views are kept and given the changed HUD, so setHUD() is tested as well.
TEST(CompactHUDTest, TextsWithoutAValueDifferBetweenLayouts)
{
    HUD hud = volumeHUD(std::nullopt);
    hud.kind = HUDKind::lock;
    hud.title = QStringLiteral("Locked");
    hud.symbol = QStringLiteral("lock.fill");

    // No subtitle: the split row shows the title on both sides, the continuous row once.
    hud.subtitle.clear();
    CompactHUD split(hud, AccentBlue, 120);
    EXPECT_EQ(split.accessibleName(), QStringLiteral("Locked, Locked"));
    const QImage splitImage = renderOnPanel(split, QSize(400, 32));
    // 132 is the width of one side at this size and gap, (400 − 120 − 16) / 2, so this looks at
    // the trailing side alone.
    EXPECT_GT(inkCount(splitImage, QRect(400 - 132, 0, 132, 32)), 0);

    CompactHUD continuous(hud, AccentBlue, 0);
    EXPECT_EQ(continuous.accessibleName(), QStringLiteral("Locked"));
    // Taken before the subtitle is set; it is the one-line picture the later image is measured
    // against.
    const QImage titleOnly = renderOnPanel(continuous, QSize(300, 40));

    // With a subtitle, split shows the subtitle on the right and continuous adds it under the title.
    hud.subtitle = QStringLiteral("Screen is locked");
    EXPECT_EQ(CompactHUD::splitFallbackText(hud), hud.subtitle);
    split.setHUD(hud);
    EXPECT_EQ(split.accessibleName(), QStringLiteral("Locked, Screen is locked"));
    continuous.setHUD(hud);
    EXPECT_EQ(continuous.accessibleName(), QStringLiteral("Locked, Screen is locked"));

    const QImage withSubtitle = renderOnPanel(continuous, QSize(300, 40));
    const QRect column(31, 0, 269, 40);
    // The 6 extra pixels tell a real second line from small differences in the height of the
    // letters.
    EXPECT_GT(inkBounds(withSubtitle, column).height(), inkBounds(titleOnly, column).height() + 6)
        << "a second line appears under the title";
    EXPECT_EQ(tintCount(withSubtitle, column, AccentBlue), 0) << "no level bar without a value";
}

// A HUD that has both a level and a subtitle normally drops the subtitle, but here it says which
// device is meant and is kept. Each layout is drawn with and without it, so the difference shows
// the added line.
TEST(CompactHUDTest, AnAccessorysBatteryHUDNamesTheAccessoryBesideItsLevel)
{
    HUD hud;
    hud.kind = HUDKind::bluetooth;
    hud.title = QStringLiteral("Low accessory battery");
    hud.subtitle = QStringLiteral("Headset \u00B7 Battery 8%");
    hud.symbol = QStringLiteral("battery.25percent");
    hud.value = 0.08;
    HUD unnamed = hud;
    unnamed.subtitle.clear();
    EXPECT_TRUE(CompactHUD::namesSubject(hud));
    EXPECT_FALSE(CompactHUD::namesSubject(unnamed));
    // This HUD has a subtitle too, so having one is not enough; the kind also counts.
    EXPECT_FALSE(CompactHUD::namesSubject(volumeHUD(0.5))) << "the volume HUD keeps its one line";

    // Split: the name under the title, left of the cut-out, which stays clear.
    constexpr int Gap = 120;
    const QSize size(400, 32);
    const int side = (size.width() - Gap - 16) / 2;
    const QRect leading(0, 0, side, size.height());
    CompactHUD split(hud, AccentBlue, Gap);
    EXPECT_EQ(split.accessibleName(), QStringLiteral("Low accessory battery, Headset \u00B7 Battery 8%, 8%"));
    // The second line must not make the row higher than the 32 points it is drawn in.
    EXPECT_LE(split.sizeHint().height(), size.height());
    const QImage named = renderOnPanel(split, size);
    CompactHUD splitUnnamed(unnamed, AccentBlue, Gap);
    const QImage plain = renderOnPanel(splitUnnamed, size);
    EXPECT_GT(inkBounds(named, leading).height(), inkBounds(plain, leading).height() + 6) << "a second line";
    EXPECT_EQ(inkCount(named, QRect(side + 8, 0, Gap, size.height()), 0), 0);

    // Continuous: the name under the level bar.
    const QRect column(31, 0, 269, 48);
    CompactHUD continuous(hud, AccentBlue, 0);
    CompactHUD continuousUnnamed(unnamed, AccentBlue, 0);
    const QImage namedRow = renderOnPanel(continuous, QSize(300, 48));
    const QImage plainRow = renderOnPanel(continuousUnnamed, QSize(300, 48));
    // Measured from the bottom of the accent fill, so the extra ink is known to lie below the bar
    // and not merely somewhere in the column. In the row without a name nothing follows the bar.
    EXPECT_GT(inkBounds(namedRow, column).bottom(), continuousFill(namedRow).bottom() + 6)
        << "the name is drawn below the bar";
    EXPECT_LE(inkBounds(plainRow, column).bottom(), continuousFill(plainRow).bottom() + 1);
}

// Measures the bar in the picture for ordinary, excessive, negative and NaN values.
TEST(CompactHUDTest, ContinuousLevelBarFollowsTheFraction)
{
    const QSize size(300, 36);
    const int column = size.width() - 31;
    const struct
    {
        double value;
        double filled; // share of the column the accent fill covers
        const char *name;
    } cases[] = {
        {0.125, 0.125, "Volume, 13%"}, {0.5, 0.5, "Volume, 50%"}, {1.4, 1.0, "Volume, 100%"},
        {-0.3, 0.0, "Volume, 0%"},     {NaN, 0.0, "Volume, 0%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        CompactHUD view(volumeHUD(c.value), AccentBlue, 0);
        EXPECT_EQ(view.accessibleName(), QString::fromLatin1(c.name));
        const QImage image = renderOnPanel(view, size);
        const QRect fill = continuousFill(image);
        // An empty bar needs its own branch: its fill is a null rectangle, whose left edge is 0
        // and would fail the check against 31.
        if (c.filled == 0) {
            EXPECT_TRUE(fill.isNull()) << "an empty bar has no accent";
        } else {
            ASSERT_FALSE(fill.isNull());
            EXPECT_NEAR(fill.left(), 31, 1);
            // The column is 269 wide, so 0.125 gives about 34 pixels and 0.5 about 135. The value
            // 1.4 is cut to 1 and fills all 269.
            EXPECT_NEAR(fill.width(), c.filled * column, 2);
            EXPECT_LE(fill.height(), 4) << "the bar is 3 points high";
        }
        // The track spans the whole column whatever the value.
        const QRect ink = inkBounds(image, QRect(31, 0, column, size.height()), 20);
        EXPECT_NEAR(ink.right(), size.width() - 1, 1);
    }
}

// The battery colour depends on both kind and layout. The static rule is checked first, then the
// pixels, to see that the drawing follows it.
TEST(CompactHUDTest, BatteryIconIsGreenOnlyInTheContinuousRow)
{
    HUD hud = volumeHUD(0.8);
    hud.kind = HUDKind::battery;
    hud.title = QStringLiteral("Battery");
    hud.symbol = QStringLiteral("battery.75percent");
    const QColor green = NotchStyle::systemGreen();

    EXPECT_EQ(CompactHUD::iconColor(HUDKind::battery, CompactHUD::Layout::continuous, AccentBlue), green);
    EXPECT_EQ(CompactHUD::iconColor(HUDKind::battery, CompactHUD::Layout::split, AccentBlue), AccentBlue);
    EXPECT_EQ(CompactHUD::iconColor(HUDKind::volume, CompactHUD::Layout::continuous, AccentBlue), AccentBlue);

    CompactHUD continuous(hud, AccentBlue, 0);
    const QImage row = renderOnPanel(continuous, QSize(300, 36));
    // Ends at x = 20, before the column at 31, so the accent-coloured level bar cannot spoil the
    // count of zero below.
    const QRect iconFrame(0, 0, 20, 36);
    EXPECT_GT(tintCount(row, iconFrame, green), 10);
    EXPECT_EQ(tintCount(row, iconFrame, AccentBlue), 0);

    CompactHUD split(hud, AccentBlue, 100);
    const QImage splitRow = renderOnPanel(split, QSize(360, 32));
    const QRect leadingIcon(0, 0, 16, 32);
    EXPECT_GT(tintCount(splitRow, leadingIcon, AccentBlue), 10);
    EXPECT_EQ(tintCount(splitRow, leadingIcon, green), 0);
}

// Changes the gap on a living view: layout and size hint have to follow at once, without a new
// widget.
TEST(CompactHUDTest, ChangesRelayoutAndAnInfiniteGapStaysBounded)
{
    CompactHUD view(volumeHUD(0.3), AccentBlue, 0);
    EXPECT_EQ(view.layout(), CompactHUD::Layout::continuous);
    view.setCenterGap(150);
    EXPECT_EQ(view.layout(), CompactHUD::Layout::split);
    EXPECT_GE(view.sizeHint().width(), 150 + 16);

    view.setCenterGap(Inf);
    EXPECT_EQ(view.layout(), CompactHUD::Layout::split);
    // An infinite number cannot be converted to int in C++, so the hint has to be limited first;
    // it stops at the largest size Qt allows for a widget.
    EXPECT_EQ(view.sizeHint().width(), QWIDGETSIZE_MAX);
    const QImage image = renderOnPanel(view, QSize(300, 32));
    EXPECT_EQ(inkCount(image, image.rect(), 0), 0) << "no room beside an infinite gap";
}
