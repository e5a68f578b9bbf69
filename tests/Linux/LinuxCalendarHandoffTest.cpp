/*
 * Checks which application a link is said to open and where opening it leads, using a temporary
 * mimeapps.list and one installed entry. The handoff sits on top of a LinuxUrlOpener and a
 * LinuxApplications: calendar links start the installed default calendar, other links pass to the
 * opener. The same objects are kept while the list file goes from absent to a missing application
 * to an installed one, so each answer has to reflect the file as it is then.
 */
#include "Platform/Linux/LinuxCalendarHandoff.h"

#include "Platform/Linux/LinuxApplications.h"
#include "Platform/Linux/LinuxUrlOpener.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// The panel's "open in the system calendar" links reach the user's calendar application: the
// desktop entry that is the default handler of text/calendar.

namespace {

void writeHandoffFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(LinuxCalendarHandoffTest, SystemCalendarLinksOpenTheDefaultCalendarApplication)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString applications = root.filePath(QStringLiteral("applications"));
    const QString marker = root.filePath(QStringLiteral("calendar-opened"));
    // This calendar's program is touch, so the marker file appearing proves that the entry's
    // command was run.
    writeHandoffFile(applications + QStringLiteral("/org.example.Calendar.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Calendar\nExec=/usr/bin/touch " + marker.toUtf8() + "\n");
    const QString mimeApps = root.filePath(QStringLiteral("mimeapps.list"));
    QStringList forwarded;
    // The launcher is replaced by one that records its arguments and reports success, so xdg-open
    // is never started.
    LinuxUrlOpener links(QStringLiteral("/usr/bin/xdg-open"), {mimeApps},
                         [&](const QString &, const QStringList &arguments) {
                             forwarded.append(arguments);
                             return true;
                         });
    LinuxApplications installed({applications}, root.filePath(QStringLiteral("proc")));
    LinuxCalendarHandoff handoff(links, installed);
    const QUrl day(QStringLiteral("calshow:819014400.0"));

    // No calendar application chosen: the system calendar counts as missing.
    EXPECT_EQ(handoff.applicationIdentifierForURL(day), std::nullopt);
    EXPECT_FALSE(handoff.open(day));
    // Chosen, but not installed: missing as well.
    writeHandoffFile(mimeApps, "[Default Applications]\ntext/calendar=org.example.Gone.desktop\n");
    EXPECT_EQ(handoff.applicationIdentifierForURL(day), std::nullopt);
    EXPECT_FALSE(handoff.open(QUrl(QStringLiteral("ical://"))));

    // Replaces the whole file, so the entry for the missing application is gone.
    writeHandoffFile(mimeApps,
                     "[Default Applications]\ntext/calendar=org.example.Calendar.desktop\n"
                     "x-scheme-handler/https=org.example.Browser.desktop\n");
    // The answer is this fixed identifier, not that of the entry which will open; the upper-case
    // link shows that the scheme's case does not matter.
    for (const QUrl &link : {day, QUrl(QStringLiteral("ical://")), QUrl(QStringLiteral("CALSHOW:1.0"))})
        EXPECT_EQ(handoff.applicationIdentifierForURL(link), QStringLiteral("com.apple.iCal"))
            << link.toString().toStdString();
    EXPECT_TRUE(handoff.open(day));
    // touch runs as a process of its own, so the marker can appear after open() has returned.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return QFile::exists(marker); }, 10000));
    // The calendar links never reach xdg-open; every other link does, unchanged.
    EXPECT_TRUE(forwarded.isEmpty());
    const QUrl meeting(QStringLiteral("https://meet.example.com/abc"));
    // Here the default handler's own identifier is answered, without its ".desktop" ending,
    // although no such entry is installed.
    EXPECT_EQ(handoff.applicationIdentifierForURL(meeting), QStringLiteral("org.example.Browser"));
    EXPECT_TRUE(handoff.open(meeting));
    EXPECT_EQ(forwarded, QStringList{meeting.toString()});
}
