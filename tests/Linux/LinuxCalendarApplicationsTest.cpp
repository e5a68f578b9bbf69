/*
 * Writes four desktop entries into a temporary folder and checks which of them LinuxApplications
 * offers as calendar applications. Two qualify, and the other two each miss by one detail.
 */
#include "Platform/Linux/LinuxApplications.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// The calendar applications among the installed desktop entries, from a fixture folder.

namespace {

// Makes the parent folder and writes the file; a failure to open is recorded but does not stop the
// calling test.
void writeEntry(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(LinuxCalendarApplicationsTest, CalendarsAreTheEntriesOfThatCategoryOfferedByName)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("applications"));
    writeEntry(folder + QStringLiteral("/org.gnome.Calendar.desktop"),
               "[Desktop Entry]\nType=Application\nName=Calendar\nExec=gnome-calendar\n"
               "Categories=GNOME;GTK;Utility;Calendar;\n");
    // The category list ends without a semicolon, unlike the one above; the last item must count
    // either way.
    writeEntry(
        folder + QStringLiteral("/korganizer.desktop"),
        "[Desktop Entry]\nType=Application\nName=KOrganizer\nExec=korganizer\nCategories=Qt;KDE;Office;Calendar\n");
    // A helper that files itself under the category but is not offered by name, and an editor.
    writeEntry(folder + QStringLiteral("/alarm-notify.desktop"),
               "[Desktop Entry]\nType=Application\nName=Reminders\nExec=alarm-notify\nNoDisplay=true\n"
               "Categories=Calendar;\n");
    // CalendarTools merely begins with the category's name, so categories have to be compared as
    // whole items.
    writeEntry(folder + QStringLiteral("/editor.desktop"),
               "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\nCategories=Utility;CalendarTools;\n");
    const LinuxApplications applications({folder}, root.filePath(QStringLiteral("proc")));
    // The order is part of the check: Calendar comes before KOrganizer by name, whereas by
    // identifier korganizer would be first.
    EXPECT_EQ(applications.calendarApplications(),
              (QList<InstalledApplication>{{QStringLiteral("org.gnome.Calendar"), QStringLiteral("Calendar")},
                                           {QStringLiteral("korganizer"), QStringLiteral("KOrganizer")}}));
}
