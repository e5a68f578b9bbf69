/*
 * Checks how a requested size, weight and set of options turn into a QFont, and how a rounded
 * family is picked from a list of installed ones. The family lookup is tested alone with fixed
 * lists, while the font tests run against whatever the machine has installed and derive their
 * expected family from that same lookup.
 */
#include "Ui/Common/Font.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <limits>

namespace {

// One request to Font::system and the whole pixel size it should give: 22.5 rounds up to 23, while
// 0.2 would round to 0 and is raised to 1.
struct FontCase
{
    qreal pixelSize;
    QFont::Weight weight;
    Font::Options options;
    int expectedPixelSize;
};

} // namespace

TEST(FontTest, AppliesPixelSizeWeightAndOptionsTogether)
{
    using O = Font::Option;
    const FontCase cases[] = {
        {13, QFont::Normal, {}, 13},
        {10, QFont::DemiBold, {}, 10},
        {9, QFont::Medium, O::Rounded | O::MonospacedDigits, 9},
        {28, QFont::DemiBold, O::Rounded, 28},
        {30, QFont::ExtraLight, O::MonospacedDigits, 30},
        {7.36, QFont::Medium, {}, 7}, // fractional sizes round to whole pixels
        {22.5, QFont::Light, O::Rounded, 23},
        {0.2, QFont::Normal, {}, 1}, // never zero or negative
        {-4, QFont::Normal, {}, 1},
    };
    const QString uiFamily = QGuiApplication::font().family();
    // Empty when no rounded candidate is installed; the rounded cases then expect the
    // application's own family.
    const QString rounded = Font::roundedFamily(QFontDatabase::families());

    for (const FontCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.pixelSize << " weight " << int(c.weight) << " options "
                                        << int(c.options.toInt()));
        const QFont font = Font::system(c.pixelSize, c.weight, c.options);
        EXPECT_EQ(font.pixelSize(), c.expectedPixelSize);
        // QFont reports -1 points when its size was set in pixels.
        EXPECT_EQ(font.pointSize(), -1); // logical pixels, never points
        EXPECT_EQ(font.weight(), c.weight);
        if (c.options.testFlag(Font::Option::MonospacedDigits)) {
            EXPECT_TRUE(Font::hasUniformDigits(font));
        }
        // With monospaced digits alone the family is left unchecked and only the equal digit
        // widths count; combined with Rounded, the rounded choice must still hold.
        if (c.options.testFlag(Font::Option::Rounded)) {
            EXPECT_EQ(font.family(), rounded.isEmpty() ? uiFamily : rounded);
        } else if (!c.options.testFlag(Font::Option::MonospacedDigits)) {
            EXPECT_EQ(font.family(), uiFamily);
        }
    }
}

TEST(FontTest, NonFiniteSizeFallsBackToOnePixel)
{
    EXPECT_EQ(Font::system(std::numeric_limits<qreal>::quiet_NaN()).pixelSize(), 1);
    // Infinity gives the smallest size, not a very large one, so non-finite input is handled apart
    // from ordinary large sizes.
    EXPECT_EQ(Font::system(std::numeric_limits<qreal>::infinity()).pixelSize(), 1);
}

TEST(FontTest, RoundedFamilyFollowsPreferenceOrder)
{
    const struct
    {
        QStringList installed;
        QString expected;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")}, QString()},
        {{QStringLiteral("DejaVu Sans"), QStringLiteral("Quicksand")}, QStringLiteral("Quicksand")},
        // The earlier candidate wins, whatever order the system lists families in.
        {{QStringLiteral("Comfortaa"), QStringLiteral("Nunito")}, QStringLiteral("Nunito")},
        // Families are matched without regard to case; the installed spelling is returned.
        {{QStringLiteral("varela round")}, QStringLiteral("varela round")},
        // A family that merely contains a candidate's name is not that family.
        {{QStringLiteral("Nunito Sans")}, QString()},
    };
    // The joined list names the failing case; for the first case it is blank.
    for (const auto &c : cases)
        EXPECT_EQ(Font::roundedFamily(c.installed), c.expected) << qPrintable(c.installed.join(u','));
}

TEST(FontTest, FixedPitchFontHasUniformDigits)
{
    // A fixed-pitch font gives its digits equal advances by design, so it serves as a known
    // positive for the digit check.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(14);
    EXPECT_TRUE(Font::hasUniformDigits(fixed));
}
