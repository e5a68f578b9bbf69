#include "Platform/Linux/OutsideText.h"

#include <gtest/gtest.h>

// Identifiers other programs put on the bus are kept exactly or not at all: cleaning one would
// send back or match a different identifier.
TEST(OutsideTextTest, IdentifiersAreKeptWholeOrNotAtAll)
{
    struct Case
    {
        QString input;
        QString expected;
    };
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    const Case cases[] = {
        {QStringLiteral("/org/mpd/Tracks/42"), QStringLiteral("/org/mpd/Tracks/42")},
        {QStringLiteral("file:///music/") + clef + QStringLiteral(".png"),
         QStringLiteral("file:///music/") + clef + QStringLiteral(".png")},
        {QString(64, u'a'), QString(64, u'a')},
        {QString(65, u'a'), QString()},
        {QStringLiteral("spoti\nfy"), QString()},
        {QStringLiteral("spoti\tfy"), QString()},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), QString()},
        {QStringLiteral("a\x1b[2Jb"), QString()},
        // A direction override would make a different name look like the expected one.
        {QStringLiteral("vlc") + QChar(0x202E), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OutsideText::identifier(c.input, 64), c.expected) << c.input.toStdString();
}
