/*
 * Checks a compile-time table that pairs enum values with texts and converts both ways. The tests
 * share one table of three rows; a fourth enumerator, unlisted, has no row and covers values and
 * texts the table does not know.
 */
#include "Base/EnumText.h"

#include <gtest/gtest.h>

namespace {

enum class TestShade { light, dark, highContrast, unlisted };

constexpr auto TestShadeTexts = enumText<TestShade>(
    {{TestShade::light, u"light"}, {TestShade::dark, u"dark"}, {TestShade::highContrast, u"highContrast"}});

} // namespace

TEST(EnumTextTest, EveryListedValueRoundTripsThroughItsText)
{
    const struct
    {
        TestShade value;
        QString text;
    } cases[] = {
        {TestShade::light, QStringLiteral("light")},
        {TestShade::dark, QStringLiteral("dark")},
        {TestShade::highContrast, QStringLiteral("highContrast")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TestShadeTexts.toText(c.value), c.text);
        EXPECT_EQ(TestShadeTexts.fromText(c.text), c.value) << c.text.toStdString();
        // The text outlives any copy of it and compares as an ordinary string.
        const QString copy = TestShadeTexts.toText(c.value);
        EXPECT_EQ(copy.toUtf8(), c.text.toUtf8());
    }
}

TEST(EnumTextTest, TextsThatAreNoCaseReadAsNone)
{
    // Matching is exact: a difference in case, a space at either end, a shorter or longer word and
    // a trailing NUL character all fail. The name of the enumerator without a row fails as well,
    // since only the rows count.
    const QString unknown[] = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("Light"),
        QStringLiteral("DARK"),
        QStringLiteral("light "),
        QStringLiteral(" light"),
        QStringLiteral("lig"),
        QStringLiteral("lighter"),
        QStringLiteral("highcontrast"),
        QStringLiteral("unlisted"),
        QString(QStringLiteral("dark") + QChar(0)),
    };
    for (const QString &text : unknown) {
        EXPECT_EQ(TestShadeTexts.fromText(text), std::nullopt) << text.toStdString();
        // Starts at a value other than the enum's zero, so a failed read that reset the output
        // would show.
        TestShade kept = TestShade::dark;
        EXPECT_FALSE(TestShadeTexts.read(text, &kept)) << text.toStdString();
        EXPECT_EQ(kept, TestShade::dark);
    }
    TestShade read = TestShade::light;
    EXPECT_TRUE(TestShadeTexts.read(u"highContrast", &read));
    EXPECT_EQ(read, TestShade::highContrast);
}

TEST(EnumTextTest, AValueWithoutARowHasNoTextAndTheListsKeepTheRowOrder)
{
    EXPECT_TRUE(TestShadeTexts.toText(TestShade::unlisted).isEmpty());
    // 42 names no enumerator, but the cast is well defined because a scoped enum is stored as int
    // by default.
    EXPECT_TRUE(TestShadeTexts.toText(static_cast<TestShade>(42)).isEmpty());

    static_assert(TestShadeTexts.size() == 3);
    constexpr auto cases = TestShadeTexts.cases();
    static_assert(cases[0] == TestShade::light && cases[1] == TestShade::dark && cases[2] == TestShade::highContrast);
    const auto texts = TestShadeTexts.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], u"light");
    EXPECT_EQ(texts[1], u"dark");
    EXPECT_EQ(texts[2], u"highContrast");
}
