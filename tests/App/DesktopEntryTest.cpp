/*
 * Holds the desktop entry named by TESSARYN_DESKTOP_FILE to the values BundleInfo reports for the
 * build, so neither can change without the other.
 */
#include "Base/BundleInfo.h"

#include <QtCore/QFile>
#include <QtCore/QMap>

#include <gtest/gtest.h>

namespace {

// Reads only the [Desktop Entry] group, since other groups may reuse its keys. A line is cut at
// its first '=', so a value may hold further ones, and a repeated key keeps its last value.
QMap<QString, QString> desktopEntry()
{
    QFile file(QStringLiteral(TESSARYN_DESKTOP_FILE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << TESSARYN_DESKTOP_FILE;
    QMap<QString, QString> entry;
    bool inGroup = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inGroup = line == QLatin1StringView("[Desktop Entry]");
        else if (inGroup && line.contains(u'='))
            entry.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return entry;
}

} // namespace

TEST(DesktopEntry, RegistersEveryLinkSchemeOfTheBundleAndPassesLinksOn)
{
    const auto entry = desktopEntry();
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The icon theme's name of the application icon, which the install puts in hicolor.
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), BundleInfo::fromBuild().bundleIdentifier());
    // %U hands every file and link to the program as arguments.
    EXPECT_TRUE(entry.value(QStringLiteral("Exec")).endsWith(QStringLiteral(" %U")));

    const QStringList schemes = BundleInfo::fromBuild().urlSchemes();
    ASSERT_FALSE(schemes.isEmpty());
    // The prefix "x-scheme-handler/" is 17 characters long, so mid(17) leaves the bare scheme. The
    // lists are compared in order, so MimeType must name the schemes in the bundle's order.
    QStringList registered;
    for (const QString &type : entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts)) {
        if (type.startsWith(QStringLiteral("x-scheme-handler/")))
            registered.append(type.mid(17));
    }
    EXPECT_EQ(registered, schemes);
}
