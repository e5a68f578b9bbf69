#include "Services/Activities/TrayLanes.h"

#include "Base/MountTable.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QFile>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

TEST(TrayLanesTest, AFileIsPlacedOnTheDeepestMountThatHoldsItsPath)
{
    // Two lines as the kernel writes them, the second a share whose folder name has a space and
    // a line feed; then lines that are not of that form.
    const QByteArray table = "22 1 0:21 / / rw,relatime - ext4 /dev/sda1 rw\n"
                             "60 22 0:50 / /media/my\\040share\\012x rw - fuse.bindfs /srv/share rw\n"
                             "61 22 0:51 / /mnt rw - tmpfs tmpfs rw\n"
                             "62 61 0:52 / /mnt/share rw - nfs server:/ rw\n"
                             "no separator here at all\n"
                             "63 22 0:53 / relative rw - tmpfs tmpfs rw\n";
    const QStringList points = MountTable::mountPoints(table);
    EXPECT_EQ(points,
              (QStringList{QStringLiteral("/"), QStringLiteral("/media/my share\nx"), QStringLiteral("/mnt"),
                           QStringLiteral("/mnt/share")}));
    const struct
    {
        const char *path;
        const char *mount;
    } cases[] = {
        {"/home/user/a.txt", "/"},
        {"/mnt/share/report.txt", "/mnt/share"},
        {"/mnt/share", "/mnt/share"},
        {"/mnt/shared/report.txt", "/mnt"},
        {"/mnt/share/../a.txt", "/mnt"},
        {"/media/my share\nx/a", "/media/my share\nx"},
        {"", "/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MountTable::mountOf(points, QString::fromUtf8(c.path)), QString::fromUtf8(c.mount));
    }
    EXPECT_EQ(MountTable::displayName(QStringLiteral("/media/my share\nx")), QStringLiteral("my share x"));
    EXPECT_EQ(MountTable::displayName(QStringLiteral("/mnt/share")), QStringLiteral("share"));
    EXPECT_EQ(MountTable::displayName(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(TrayLanesTest, AJobThatWaitsOnOneMountHoldsUpNoOtherAndItsWaitCanBeLeft)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(mounts.open(QIODevice::ReadOnly));
    const QStringList points = MountTable::mountPoints(mounts.readAll());
    // A mount besides the root to stand for the share; any will do, the jobs touch nothing.
    QString share;
    for (const QString &point : points) {
        if (point != u"/" && MountTable::mountOf(points, point + QStringLiteral("/f")) == point) {
            share = point;
            break;
        }
    }
    if (share.isEmpty())
        GTEST_SKIP() << "no mount besides the root";
    const QString local = QStringLiteral("/tessaryn-lanes-test/a.txt");
    ASSERT_NE(MountTable::mountOf(points, local), share);

    VirtualTime time;
    TrayLanes lanes(time);
    QStringList announced;
    QObject::connect(&lanes, &TrayLanes::waitingForChanged, &lanes,
                     [&](const QStringList &shares) { announced = shares; });
    // The share's job waits until the test lets it go, as a call into a stopped share does.
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    auto held = std::make_shared<std::atomic<bool>>(false);
    bool heldDone = false;
    bool heldLeft = false;
    lanes.run(
        {{share + QStringLiteral("/report.txt"),
          [answered, held](const TrayLanes::Lane &) {
              answered.wait();
              *held = true;
          }}},
        [&] { heldDone = true; }, [&](TrayLanes::Leaving, const std::vector<bool> &) { heldLeft = true; });
    // Another file's run, later, ends first.
    QString placedOn;
    bool localDone = false;
    lanes.run(
        {{local, [&placedOn](const TrayLanes::Lane &lane) { placedOn = lane.mount; }}}, [&] { localDone = true; },
        [](TrayLanes::Leaving, const std::vector<bool> &) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return localDone; }, 10000)) << "the local file waited for the share";
    EXPECT_EQ(placedOn, MountTable::mountOf(points, local));
    EXPECT_FALSE(heldDone);
    EXPECT_TRUE(lanes.isRunning());
    EXPECT_TRUE(lanes.waitingFor().isEmpty()) << "a short wait is not worth a word";

    time.advance(TrayLanes::WaitNotice);
    EXPECT_EQ(lanes.waitingFor(), QStringList{MountTable::displayName(share)});
    EXPECT_EQ(announced, lanes.waitingFor());

    // Leaving the wait drops the run at once; its job, answered later, reaches nothing.
    lanes.stopWaiting();
    EXPECT_TRUE(heldLeft);
    EXPECT_FALSE(lanes.isRunning());
    EXPECT_TRUE(lanes.waitingFor().isEmpty());
    EXPECT_TRUE(announced.isEmpty());
    answer.set_value();

    // The share's lane takes new work again, behind the job let go: once this run ends, the
    // first one's end has been heard too.
    bool again = false;
    lanes.run(
        {{share + QStringLiteral("/report.txt"), [](const TrayLanes::Lane &) {}}}, [&] { again = true; },
        [](TrayLanes::Leaving, const std::vector<bool> &) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return again; }, 10000));
    EXPECT_TRUE(held->load());
    EXPECT_FALSE(heldDone);
}
