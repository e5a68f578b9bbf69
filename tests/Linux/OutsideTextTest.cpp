#include "Platform/Linux/OutsideText.h"

#include <gtest/gtest.h>

// Texts other programs put on the bus, as they reach the panel.

TEST(OutsideTextTest, DisplayedTextLosesControlsAndStaysWithinItsBound)
{
    struct Case
    {
        QString input;
        qsizetype maximum;
        QString expected;
    };
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // one character, two UTF-16 units
    const Case cases[] = {
        {QStringLiteral("Blue in Green"), 1024, QStringLiteral("Blue in Green")},
        {QStringLiteral("Line\nbreak\ttab\x1b[31mred"), 1024, QStringLiteral("Linebreaktab[31mred")},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x85), 1024, QStringLiteral("ab")},
        {QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        // A surrogate pair is never cut in half at the bound, and a lone half is dropped.
        {QStringLiteral("abc") + clef, 4, QStringLiteral("abc")},
        {QStringLiteral("ab") + clef, 4, QStringLiteral("ab") + clef},
        {QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b"), 8, QStringLiteral("ab")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutsideText::displayed(c.input, c.maximum), c.expected) << c.input.toStdString();

    // A huge title costs the bound, not its length.
    EXPECT_EQ(OutsideText::displayed(QString(10'000'000, u'x'), 1024).size(), 1024);
}

TEST(OutsideTextTest, IdentifiersAreKeptWholeOrNotAtAll)
{
    EXPECT_EQ(OutsideText::identifier(QStringLiteral("/org/mpd/Tracks/42"), 64), QStringLiteral("/org/mpd/Tracks/42"));
    EXPECT_EQ(OutsideText::identifier(QString(65, u'a'), 64), QString());
    EXPECT_EQ(OutsideText::identifier(QStringLiteral("spoti\nfy"), 64), QString());
}
