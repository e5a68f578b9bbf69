/*
 * Checks BatteryMark from two sides: its static functions, which turn a percentage and a charging
 * flag into symbol, colour and texts, and the widget that draws them. The first test runs a table
 * through the functions and then builds a mark from the same reading, so that the two cannot drift
 * apart unnoticed. The second renders marks and counts tinted pixels by region, since the colour
 * and the place of the text show only in the picture.
 */
#include "Ui/System/BatteryMark.h"

#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Common/NotchStyle.h"

#include <gtest/gtest.h>

#include <limits>

using ViewRendering::inkCount;
using ViewRendering::renderOnPanel;
using ViewRendering::tintCount;

TEST(BatteryMarkTest, GlyphColourAndTextsFollowTheReading)
{
    const QColor green = NotchStyle::systemGreen();
    const QColor orange = NotchStyle::systemOrange();
    const QColor secondary = NotchStyle::secondary();
    // The readings come in pairs on either side of a step: the symbol changes after 10, 35, 60 and
    // 85, the colour after 20. Hence 11, 20 and 21 share battery.25percent, while 20 is orange and
    // 21 secondary.
    const struct
    {
        int percent;
        bool charging;
        const char *symbol;
        QColor color;
        const char *percentText;
        const char *label;
        const char *help;
    } cases[] = {
        {20, false, "battery.25percent", orange, "20%", "Battery 20 percent", "Battery: 20%"},
        {21, false, "battery.25percent", secondary, "21%", "Battery 21 percent", "Battery: 21%"},
        {10, false, "battery.0percent", orange, "10%", "Battery 10 percent", "Battery: 10%"},
        {11, false, "battery.25percent", orange, "11%", "Battery 11 percent", "Battery: 11%"},
        {35, false, "battery.25percent", secondary, "35%", "Battery 35 percent", "Battery: 35%"},
        {36, false, "battery.50percent", secondary, "36%", "Battery 36 percent", "Battery: 36%"},
        {60, false, "battery.50percent", secondary, "60%", "Battery 60 percent", "Battery: 60%"},
        {61, false, "battery.75percent", secondary, "61%", "Battery 61 percent", "Battery: 61%"},
        {85, false, "battery.75percent", secondary, "85%", "Battery 85 percent", "Battery: 85%"},
        {86, false, "battery.100percent", secondary, "86%", "Battery 86 percent", "Battery: 86%"},
        // Charging wins at every level.
        {5, true, "battery.100percent.bolt", green, "5%", "Battery 5 percent, charging", "Battery: 5% \u00b7 Charging"},
        {64, true, "battery.100percent.bolt", green, "64%", "Battery 64 percent, charging",
         "Battery: 64% \u00b7 Charging"},
        // The shown percentage is limited; label and help report the reading as it came.
        {120, false, "battery.100percent", secondary, "100%", "Battery 120 percent", "Battery: 120%"},
        {-5, false, "battery.0percent", orange, "0%", "Battery -5 percent", "Battery: -5%"},
        {std::numeric_limits<int>::min(), false, "battery.0percent", orange, "0%", "Battery -2147483648 percent",
         "Battery: -2147483648%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << (c.charging ? " charging" : ""));
        EXPECT_EQ(BatteryMark::symbolName(c.percent, c.charging), QString::fromLatin1(c.symbol));
        EXPECT_EQ(BatteryMark::color(c.percent, c.charging), c.color);
        EXPECT_EQ(BatteryMark::percentText(c.percent), QString::fromLatin1(c.percentText));
        EXPECT_EQ(BatteryMark::accessibleLabel(c.percent, c.charging), QString::fromLatin1(c.label));
        // The middle dot takes two bytes in a UTF-8 literal, and reading them as Latin-1 would
        // give two characters.
        EXPECT_EQ(BatteryMark::helpText(c.percent, c.charging), QString::fromUtf8(c.help));

        const BatteryMark mark(c.percent, c.charging, true);
        EXPECT_EQ(mark.accessibleName(), QString::fromLatin1(c.label));
        EXPECT_EQ(mark.toolTip(), QString::fromUtf8(c.help));
    }
}

TEST(BatteryMarkTest, DrawsInItsColourWithThePercentageOnlyWhenAsked)
{
    BatteryMark low(15, false, true);
    BatteryMark lowGlyphOnly(15, false, false);
    EXPECT_GT(low.sizeHint().width(), lowGlyphOnly.sizeHint().width() + 4) << "the percentage sits before the glyph";
    EXPECT_EQ(lowGlyphOnly.sizeHint().width(), 13);

    const QImage withText = renderOnPanel(low, low.sizeHint());
    // The glyph takes the last 13 pixels with a gap of 4 before it. For a mark 45 wide the text
    // area would cover x 0 to 27 and the glyph begin at 32.
    const QRect textArea(0, 0, low.sizeHint().width() - 13 - 4, low.sizeHint().height());
    const QRect glyphArea(low.sizeHint().width() - 13, 0, 13, low.sizeHint().height());
    EXPECT_GT(tintCount(withText, textArea, NotchStyle::systemOrange()), 5) << "the text shares the row's colour";
    EXPECT_GT(tintCount(withText, glyphArea, NotchStyle::systemOrange()), 5);

    // At 15 percent the mark would be orange off the charger, so the count of no orange pixels
    // below shows that charging decides the colour.
    BatteryMark charging(15, true, false);
    const QImage green = renderOnPanel(charging, charging.sizeHint());
    EXPECT_GT(tintCount(green, green.rect(), NotchStyle::systemGreen()), 5);
    EXPECT_EQ(tintCount(green, green.rect(), NotchStyle::systemOrange()), 0);

    // The secondary tone is grey: ink without any tint.
    BatteryMark normal(70, false, false);
    const QImage grey = renderOnPanel(normal, normal.sizeHint());
    // Ink is checked first, because an empty picture would pass both tint checks as well.
    EXPECT_GT(inkCount(grey, grey.rect()), 5);
    EXPECT_EQ(tintCount(grey, grey.rect(), NotchStyle::systemOrange()), 0);
    EXPECT_EQ(tintCount(grey, grey.rect(), NotchStyle::systemGreen()), 0);

    // A new reading updates the texts read out and shown on hover.
    normal.setContent(70, true, false);
    // The percentage stays at 70, so the changed texts come from the charging flag alone.
    EXPECT_EQ(normal.accessibleName(), QStringLiteral("Battery 70 percent, charging"));
    EXPECT_EQ(normal.toolTip(), QStringLiteral("Battery: 70% \u00b7 Charging"));
}
