/*
 * Checks which characters Text::fromOutside() drops from a string and where it cuts a long one.
 */
#include "Base/Text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TextTest, OutsideTextLosesControlsAndDirectionalFormattingButKeepsWhiteSpaceAndMarks)
{
    struct Case
    {
        QString given;
        QString kept;
    };
    // The second row covers the controls below U+0020, DEL and the range U+0080 to U+009F. Its
    // literal needs the _s form, which takes the length from the literal and so keeps what follows
    // the embedded NUL.
    const QList<Case> cases{
        {QStringLiteral("Plain title"), QStringLiteral("Plain title")},
        {u"A\u0000B\u0007C\u001BD\u007FE\u0085F\u009FG"_s, QStringLiteral("ABCDEFG")},
        {QStringLiteral("line one\nline two\tcol\r"), QStringLiteral("line one\nline two\tcol\r")},
        // Embeddings, overrides and isolates; the marks LRM, RLM and ALM stay.
        {u"\u202Egnp.exe\u202C \u202A\u202B\u202D\u2066\u2067\u2068\u2069x"_s, u"gnp.exe x"_s},
        {u"a\u200Eb\u200Fc\u061Cd"_s, u"a\u200Eb\u200Fc\u061Cd"_s},
        {u"caf\u00E9 \U0001F3B5 \u65E5\u672C"_s, u"caf\u00E9 \U0001F3B5 \u65E5\u672C"_s},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text::fromOutside(c.given), c.kept) << c.given.toStdString();
}

TEST(TextTest, OutsideTextIsBoundedWithoutSplittingASurrogatePair)
{
    const qsizetype limit = Text::MaximumOutsideLength;
    const QString huge(1024 * 1024, u'x');
    EXPECT_TRUE(Text::fromOutside(huge) == QString(limit, u'x'));

    // A pair that would straddle the limit is left out whole.
    const QString note = u"\U0001F3B5"_s;
    // The note takes two UTF-16 units and would end one past the limit. It is dropped whole, and
    // the "tail" after it must not move up to fill the free unit.
    const QString straddling = QString(limit - 1, u'a') + note + QStringLiteral("tail");
    const QString kept = Text::fromOutside(straddling);
    EXPECT_TRUE(kept == QString(limit - 1, u'a'));
    // Here limit - 2 letters and the two units fill the bound exactly, so the note stays and just
    // the tail is cut.
    const QString fitting = QString(limit - 2, u'a') + note + QStringLiteral("tail");
    EXPECT_TRUE(Text::fromOutside(fitting) == QString(limit - 2, u'a') + note);

    // What is dropped does not count against the bound.
    const QString padded = QString(limit, QChar(u'\u0001')) + QStringLiteral("visible");
    EXPECT_EQ(Text::fromOutside(padded), QStringLiteral("visible"));
}
