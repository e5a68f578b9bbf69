#include "Base/MountTable.h"
#include "Services/Activities/TrayLanes.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <future>
#include <optional>

// The lanes place a job by the file its path leads to once links are resolved: a link in a
// local folder into another mount waits on that mount's worker, and is named by it.

namespace {

QStringList mountTable()
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    return MountTable::mountPoints(mounts.readAll());
}

// A mount besides the one that holds `folder`, standing for the share: one of the kernel's own
// when it is there (looking into them never waits), any other otherwise.
std::optional<QString> otherMount(const QStringList &points, const QString &folder)
{
    const QString home = MountTable::mountOf(points, folder);
    for (const QString &wanted : {QStringLiteral("/proc"), QStringLiteral("/dev"), QStringLiteral("/sys")}) {
        if (points.contains(wanted) && wanted != home)
            return wanted;
    }
    for (const QString &point : points) {
        if (point != u"/" && point != home && MountTable::mountOf(points, point + QStringLiteral("/f")) == point)
            return point;
    }
    return std::nullopt;
}

// The mount a run's one job was given, once the run is done.
QString placedOn(TrayLanes &lanes, const QString &path)
{
    auto mount = std::make_shared<QString>();
    bool done = false;
    lanes.run(
        {{path, [mount](const TrayLanes::Lane &lane) { *mount = lane.mount; }}}, [&] { done = true; },
        [](TrayLanes::Leaving, const std::vector<bool> &) {});
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("(never ran)");
    return *mount;
}

class TrayLanesLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_folder = QDir(m_root.path()).canonicalPath();
        m_points = mountTable();
        const std::optional<QString> share = otherMount(m_points, m_folder);
        if (!share)
            GTEST_SKIP() << "no mount besides the one of the test's folder";
        m_share = *share;
        m_local = MountTable::mountOf(m_points, m_folder);
    }

    QString path(const QString &name) const { return m_folder + u'/' + name; }

    QTemporaryDir m_root;
    QString m_folder;
    QStringList m_points;
    QString m_share;
    QString m_local;
};

} // namespace

TEST_F(TrayLanesLinksTest, AJobRunsOnTheMountItsPathLeadsToOnceLinksAreResolved)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sub"))));
    QFile plain(path(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString intoShare = m_share + QStringLiteral("/tessaryn-report.txt");
    ASSERT_TRUE(QFile::link(intoShare, path(QStringLiteral("to-share"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("to-share"), path(QStringLiteral("chain"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../to-share"), path(QStringLiteral("sub/up"))));
    ASSERT_TRUE(QFile::link(m_share, path(QStringLiteral("folder-link"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop-b"), path(QStringLiteral("loop-a"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop-a"), path(QStringLiteral("loop-b"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("missing/none")), path(QStringLiteral("dangling"))));

    VirtualTime time;
    TrayLanes lanes(time);
    const struct
    {
        const char *what;
        QString path;
        QString mount;
    } cases[] = {
        {"a plain file", path(QStringLiteral("plain.txt")), m_local},
        {"a link into the other mount", path(QStringLiteral("to-share")), m_share},
        {"a link to that link", path(QStringLiteral("chain")), m_share},
        {"a relative link that goes up a folder", path(QStringLiteral("sub/up")), m_share},
        {"a file under a link to a folder", path(QStringLiteral("folder-link/tessaryn-report.txt")), m_share},
        {"a step up after a link, taken from where the link led", path(QStringLiteral("to-share/../plain.txt")),
         m_share},
        {"a spelling that goes up out of the folder", path(QStringLiteral("sub/../plain.txt")), m_local},
        {"links in a loop, taken as spelled", path(QStringLiteral("loop-a")), m_local},
        {"a link to nothing", path(QStringLiteral("dangling")), m_local},
        {"the other mount itself", m_share + QStringLiteral("/tessaryn-report.txt"), m_share},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placedOn(lanes, c.path), c.mount) << c.path.toStdString();
    }
}

TEST_F(TrayLanesLinksTest, ALinkIntoAMountThatDoesNotAnswerWaitsThereAndIsNamedByIt)
{
    const QString link = path(QStringLiteral("to-share"));
    ASSERT_TRUE(QFile::link(m_share + QStringLiteral("/tessaryn-report.txt"), link));
    const QString local = path(QStringLiteral("local.txt"));

    VirtualTime time;
    TrayLanes lanes(time);
    // The other mount's worker is held, as a call into a share that stopped answering holds it.
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    lanes.run(
        {{m_share + QStringLiteral("/held.txt"), [answered](const TrayLanes::Lane &) { answered.wait(); }}}, [] {},
        [](TrayLanes::Leaving, const std::vector<bool> &) {});

    // A run with the link and a local file: the local file is checked, the link waits.
    auto mounts = std::make_shared<std::vector<QString>>(2);
    bool done = false;
    std::optional<std::pair<TrayLanes::Leaving, std::vector<bool>>> left;
    QList<QStringList> heard;
    const quint64 run = lanes.run(
        {{link, [mounts](const TrayLanes::Lane &lane) { (*mounts)[0] = lane.mount; }},
         {local, [mounts](const TrayLanes::Lane &lane) { (*mounts)[1] = lane.mount; }}},
        [&] { done = true; },
        [&](TrayLanes::Leaving how, const std::vector<bool> &finished) { left = std::pair(how, finished); },
        [&](const QStringList &shares) { heard.append(shares); });
    // Another run's local file goes ahead of it.
    EXPECT_EQ(placedOn(lanes, local), m_local) << "a local file waited for the other mount";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(*mounts)[1].isEmpty(); }, 10000));
    EXPECT_EQ((*mounts)[1], m_local);
    EXPECT_TRUE(heard.isEmpty()) << "a short wait is not worth a word";

    // Once the wait is noticed, it is the other mount that is named, to the run and to all.
    time.advance(TrayLanes::WaitNotice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 10000));
    EXPECT_EQ(heard.constLast(), QStringList{MountTable::displayName(m_share)});
    EXPECT_EQ(lanes.waitingFor(), QStringList{MountTable::displayName(m_share)});

    // Stopping the wait leaves the run, saying which of its jobs had run.
    lanes.stopWaiting();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->first, TrayLanes::Leaving::stoppedWaiting);
    EXPECT_EQ(left->second, (std::vector<bool>{false, true}));
    EXPECT_FALSE(done);
    EXPECT_TRUE(lanes.waitingFor().isEmpty());
    lanes.leave(run);

    // Let go, the link's job runs where its file is.
    answer.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(*mounts)[0].isEmpty(); }, 10000));
    EXPECT_EQ((*mounts)[0], m_share);
}
