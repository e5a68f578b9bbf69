/*
 * Parses one text that mixes valid entries with malformed lines and checks what survives.
 */
#include "Platform/Linux/DesktopKeyFile.h"

#include <gtest/gtest.h>

TEST(DesktopKeyFileTest, ReadsGroupsKeysAndEscapesAndKeepsTheFirstOfARepeatedKey)
{
    const DesktopKeyFile file = DesktopKeyFile::parse(
        "Orphan=before any group\n[Desktop Entry]\r\n  Name = Two\\sWords\\n\\\\ \nName=Later\nList=a\\;b;c\n"
        "[Broken\nKey=in a broken group\n=no key\nno equals\n[Other]\nName=Other");
    EXPECT_EQ(file.value(QStringLiteral("Desktop Entry"), QStringLiteral("Name")), QStringLiteral("Two Words\n\\"));
    // The backslash stays in the raw value, so an escaped separator can still be told from a real
    // one.
    EXPECT_EQ(file.value(QStringLiteral("Desktop Entry"), QStringLiteral("List")), QStringLiteral("a\\;b;c"));
    // Keys below a broken header must not fall into the group before it.
    EXPECT_EQ(file.value(QStringLiteral("Desktop Entry"), QStringLiteral("Key")), QString());
    EXPECT_EQ(file.value(QStringLiteral("Other"), QStringLiteral("Name")), QStringLiteral("Other"));
    EXPECT_EQ(file.value(QStringLiteral("Missing"), QStringLiteral("Name")), QString());
}
