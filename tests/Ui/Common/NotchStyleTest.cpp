/*
 * Checks the shared look of the interface: its palette, the shortening of labels, the accent
 * names, the text of durations and the parsing of calendar colours. The functions under test are
 * called directly with plain values, mostly row by row from a table, and need no widget. Much of
 * the weight lies on input that does not fit, such as overlong text, unknown names, numbers out of
 * range and malformed hex, each of which has a fixed fallback.
 */
#include "Ui/Common/NotchStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Takes the length from the view, so the units pass through unchanged, the halves of a surrogate
// pair included.
QString fromUtf16(std::u16string_view units)
{
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

void expectRgba(const QColor &colour, double red, double green, double blue, double alpha)
{
    // QColor stores its channels as 16-bit integers, so a fraction such as 0.065 comes back
    // slightly rounded and cannot be compared exactly.
    EXPECT_NEAR(colour.redF(), red, 1e-3);
    EXPECT_NEAR(colour.greenF(), green, 1e-3);
    EXPECT_NEAR(colour.blueF(), blue, 1e-3);
    EXPECT_NEAR(colour.alphaF(), alpha, 1e-3);
}

} // namespace

TEST(NotchStyleTest, PaletteIsWhiteAtItsOpacities)
{
    expectRgba(NotchStyle::secondary(), 1, 1, 1, 0.52);
    expectRgba(NotchStyle::tertiary(), 1, 1, 1, 0.3);
    expectRgba(NotchStyle::surface(), 1, 1, 1, 0.065);
    expectRgba(NotchStyle::secondaryNative(), 0.52, 0.52, 0.52, 1);
    // Built once and shared.
    EXPECT_EQ(&NotchStyle::secondary(), &NotchStyle::secondary());
}

TEST(NotchStyleTest, SecondaryNativeMatchesSecondaryOverBlack)
{
    const QColor over = NotchStyle::secondary();
    const QColor native = NotchStyle::secondaryNative();
    // White at alpha a over black is grey a.
    EXPECT_NEAR(over.alphaF() * over.redF(), native.redF(), 1e-3);
}

TEST(NotchStyleTest, MetadataLabelCutsAtTheLimit)
{
    const QChar ellipsis(0x2026);
    // The limit is first brought into 0...160 and counts only the kept text; the ellipsis comes on
    // top. "Hello" with limit 4 thus becomes five units long. Text that fits gets no ellipsis,
    // which is why the empty string stays empty even at limit 0.
    const struct
    {
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {QStringLiteral("Hello"), 5, QStringLiteral("Hello")},
        {QStringLiteral("Hello"), 4, QStringLiteral("Hell") + ellipsis},
        {QStringLiteral("Hello"), 0, QString(ellipsis)},
        {QString(), 0, QString()},
        {QString(), 160, QString()},
        {QStringLiteral("Hello"), -3, QString(ellipsis)}, // negative counts as 0
        {QString(200, QLatin1Char('a')), 500, QString(160, QLatin1Char('a')) + ellipsis},
        {QString(160, QLatin1Char('a')), 500, QString(160, QLatin1Char('a'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " units, limit " << c.limit);
        EXPECT_EQ(NotchStyle::metadataLabel(c.text, c.limit), c.expected);
    }
}

TEST(NotchStyleTest, MetadataLabelRepairsASplitSurrogatePair)
{
    // "ab" then U+1F600 (two units) then "c": a limit of 3 cuts the emoji in half.
    const QString text = fromUtf16(u"ab\U0001F600c");
    ASSERT_EQ(text.size(), 5);
    // The cut leaves the first half of the pair alone at the end. U+FFFD takes its place, so the
    // result is still three units plus the ellipsis.
    EXPECT_EQ(NotchStyle::metadataLabel(text, 3), fromUtf16(u"ab\uFFFD\u2026"));
    // A limit after the whole pair keeps it intact.
    EXPECT_EQ(NotchStyle::metadataLabel(text, 4), fromUtf16(u"ab\U0001F600\u2026"));
    // A text that fits is returned as it is.
    EXPECT_EQ(NotchStyle::metadataLabel(text, 5), text);
}

TEST(NotchStyleTest, AccentNamesIgnoreCase)
{
    const QColor purple = QColor::fromRgbF(0.73f, 0.61f, 1.0f);
    const QColor mint = QColor::fromRgbF(0.55f, 0.95f, 0.77f);
    // Names that are not recognised, the empty one included, fall back to mint.
    const struct
    {
        const char *name;
        QColor expected;
    } cases[] = {
        {"purple", purple},
        {"PuRPle", purple},
        {"blue", NotchStyle::systemCyan()},
        {"Pink", NotchStyle::systemPink()},
        {"ORANGE", NotchStyle::systemOrange()},
        {"white", QColor(Qt::white)},
        {"mint", mint},
        {"green", mint},
        {"", mint},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // rgba() brings both colours down to 8 bits a channel, so finer differences in how they
        // were built do not count.
        EXPECT_EQ(NotchStyle::accent(QString::fromLatin1(c.name)).rgba(), c.expected.rgba());
    }
    // Were the two equal, the "blue" row above would pass even if the name fell through to the
    // default.
    EXPECT_NE(NotchStyle::systemCyan().rgba(), mint.rgba());
}

TEST(NotchStyleTest, DurationTextRoundsUpAndSwitchesToHours)
{
    // Rounding up comes before the split into fields; otherwise 59.2 would read "0:60" instead of
    // "1:00". For 90061 the split is 25 × 3600 + 1 × 60 + 1. Negative zero counts as zero, not as
    // a negative value.
    const struct
    {
        double seconds;
        const char *expected;
    } cases[] = {
        {0, "0:00"},       {-0.0, "0:00"},      {0.001, "0:01"},       {59.2, "1:00"},
        {61, "1:01"},      {247, "4:07"},       {3599, "59:59"},       {3599.5, "1:00:00"},
        {3909, "1:05:09"}, {90061, "25:01:01"}, {360000, "100:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(NotchStyle::duration(c.seconds), QString::fromLatin1(c.expected));
    }
}

TEST(NotchStyleTest, DurationTextRefusesValuesItCannotShow)
{
    const QString dash(QChar(0x2014));
    // Doubles just below 2^62 are 512 apart, so the largest accepted value is 4611686018427387392.
    // That is 1281023894007607 hours and 2192 seconds over, or 36:32.
    const double twoTo62 = std::ldexp(1.0, 62);
    // NaN compares false with everything, so a plain range test for bad values would let it
    // through; it needs its own row.
    for (double v : {-1.0, -0.001, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), twoTo62, 1e300}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(NotchStyle::duration(v), dash);
    }
    // The largest double below the limit still formats, with hours unbounded.
    EXPECT_EQ(NotchStyle::duration(std::nextafter(twoTo62, 0.0)), QStringLiteral("1281023894007607:36:32"));
}

TEST(NotchStyleTest, CalendarColourParsesSixHexDigits)
{
    const QColor dodger(30, 144, 255);
    const QColor mint = NotchStyle::systemMint();
    // Characters that are neither letters nor digits are stripped from both ends, then exactly six
    // hex digits must remain, or the result is mint. "(#1E90FF);" loses two characters on each
    // side and parses. "#12 345" still has six characters after trimming, so the length alone does
    // not decide. Short and eight-digit forms are refused.
    const struct
    {
        QString text;
        QColor expected;
    } cases[] = {
        {QStringLiteral("#1E90FF"), dodger},
        {QStringLiteral("1e90ff"), dodger},
        {QStringLiteral("  #1E90FF \n"), dodger},
        {QStringLiteral("(#1E90FF);"), dodger},
        {QStringLiteral("#000000"), QColor(0, 0, 0)},
        {QStringLiteral("#FFF"), mint},
        {QStringLiteral("#12345678"), mint},
        {QStringLiteral("GG0000"), mint},
        {QStringLiteral("#12 345"), mint}, // inner characters are not trimmed
        {QString(), mint},
        {QStringLiteral("#"), mint},
        // A combining mark counts as alphanumeric, so it is not trimmed and spoils the digits.
        {fromUtf16(u"#1E90FF\u0301"), mint},
        // Non-ASCII digits are numbers but not hex digits.
        {fromUtf16(u"\u0661\u0662\u0663\u0664\u0665\u0666"), mint},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QColor colour = NotchStyle::calendarColor(c.text);
        EXPECT_EQ(colour.rgba(), c.expected.rgba());
        // The result must be opaque on the fallback path as well.
        EXPECT_EQ(colour.alpha(), 255);
    }
}
