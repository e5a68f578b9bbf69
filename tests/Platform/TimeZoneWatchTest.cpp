/*
 * Drives a zone watcher over a temporary folder laid out like the system's, with a callback that
 * gives the zone name, so the test controls both the file events and the answer to each look-up.
 */
#include "Platform/TimeZoneWatch.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

bool writeZoneFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(TimeZoneWatchTest, TellsOfANewZoneOnceAndOfNothingElse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString timezone = QDir(folder.path()).filePath(QStringLiteral("timezone"));
    const QString localtime = QDir(folder.path()).filePath(QStringLiteral("localtime"));
    ASSERT_TRUE(writeZoneFile(timezone, "Europe/Berlin\n"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"), localtime));
    QByteArray zone = "Europe/Berlin";
    // The callback reads zone by reference. Each step below sets zone before it touches a file, or
    // a look-up could still find the old name and send no notice.
    TimeZoneWatch watch(folder.path(), [&zone] { return zone; });
    EXPECT_EQ(watch.zoneName(), QByteArray("Europe/Berlin"));
    QSignalSpy changed(&watch, &TimeZoneWatch::changed);

    // Another file of the folder changes: one look-up, no notice.
    ASSERT_TRUE(writeZoneFile(QDir(folder.path()).filePath(QStringLiteral("hostname")), "desk\n"));
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 0);

    // The name rewritten in place.
    zone = "Asia/Tokyo";
    ASSERT_TRUE(writeZoneFile(timezone, "Asia/Tokyo\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 5000));
    EXPECT_EQ(watch.zoneName(), QByteArray("Asia/Tokyo"));

    // The zone's link replaced by a new one, as the system's settings do it.
    zone = "America/New_York";
    const QString next = localtime + QStringLiteral(".new");
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo/America/New_York"), next));
    // std::rename replaces the existing link in one step, whereas QFile::rename refuses a target
    // that exists.
    ASSERT_EQ(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(localtime).constData()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 5000));
    // Creating the .new link already changes the folder, so one switch can cause several look-ups.
    // qWaitFor returns at the second notice, and this wait leaves time for a wrong third.
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 2) << "one change, one notice";
}
