#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "DesktopPeers.h"
#include "Platform/Linux/LinuxApplications.h"
#include "StoppableShare.h"
#include "TestSupport/App/AppProcess.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

// Launching an application whose entry lies on a share whose server was stopped: asked again and
// again, it is one launch; once it has waited a moment it is named with the share it waits for;
// left, it starts nothing when the share answers.

namespace {

class StalledShareLaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        TESSARYN_NEED_PEER_PROGRAM(StoppableShare::available(), "bindfs with FUSE");
        const QString share = m_root.filePath(QStringLiteral("share"));
        const QString mount = m_root.filePath(QStringLiteral("mount"));
        m_folder = m_root.filePath(QStringLiteral("applications"));
        m_launches = m_root.filePath(QStringLiteral("launches"));
        ASSERT_TRUE(QDir().mkpath(share));
        ASSERT_TRUE(QDir().mkpath(mount));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        for (const char *name : {"agenda", "planner"}) {
            PrivateFiles::writeFile(share + u'/' + QLatin1StringView(name) + QStringLiteral(".desktop"),
                                    "[Desktop Entry]\nType=Application\nName=" + QByteArray(name)
                                        + "\nExec=/bin/sh -c \"echo " + name + " >> '" + QFile::encodeName(m_launches)
                                        + "'\"\nCategories=Calendar;\n");
            ASSERT_TRUE(QFile::link(mount + u'/' + QLatin1StringView(name) + QStringLiteral(".desktop"),
                                    m_folder + u'/' + QLatin1StringView(name) + QStringLiteral(".desktop")));
        }
        ASSERT_TRUE(m_share.mount(share, mount));
    }

    QString entry(const char *name) const
    {
        return m_folder + u'/' + QLatin1StringView(name) + QStringLiteral(".desktop");
    }
    QStringList launches() const
    {
        return QString::fromUtf8(PrivateFiles::readFile(m_launches)).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_root;
    QString m_folder;
    QString m_launches;
    StoppableShare m_share;
};

} // namespace

TEST_F(StalledShareLaunchTest, RepeatedLaunchesWaitAsOneNamedForTheShareAndALeftOneStartsNothing)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    LinuxApplications applications({m_folder}, m_root.filePath(QStringLiteral("proc")));
    applications.watchFolders(scheduler);
    // Read while the share answers, as the user's session had them.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return applications.installed().size() == 2; }));
    ASSERT_TRUE(m_share.stop());

    QSignalSpy changed(&applications, &Applications::waitingLaunchesChanged);
    QList<std::optional<QString>> agendaAnswers;
    int plannerAnswers = 0;
    for (int click = 0; click < 3; ++click) {
        applications.openApplication(entry("agenda"),
                                     [&](std::optional<QString> error) { agendaAnswers.append(error); });
    }
    applications.openApplication(entry("planner"), [&](std::optional<QString>) { ++plannerAnswers; });
    // Both wait on the share, each once, named by the share's folder.
    const QList<WaitingLaunch> expected{{entry("agenda"), QStringLiteral("mount")},
                                        {entry("planner"), QStringLiteral("mount")}};
    EXPECT_TRUE(AppProcess::waitUntil([&] { return applications.waitingLaunches() == expected; }))
        << applications.waitingLaunches().size() << " waiting";
    EXPECT_TRUE(agendaAnswers.isEmpty());

    // The planner's wait is left: it starts nothing and answers no one.
    applications.stopWaitingToLaunch(entry("planner"));
    EXPECT_EQ(applications.waitingLaunches(), QList<WaitingLaunch>{expected.first()});
    EXPECT_FALSE(m_share.wokenByWatchdog()) << "a launch waited on the main thread";

    m_share.resume();
    // Three clicks, one launch, each click answered.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return agendaAnswers.size() == 3; })) << agendaAnswers.size();
    for (const std::optional<QString> &answer : agendaAnswers)
        EXPECT_EQ(answer, std::nullopt);
    EXPECT_TRUE(applications.waitingLaunches().isEmpty());
    EXPECT_GE(changed.count(), 3);
    // A launch asked now is one of its own: once it is in, the earlier ones made one.
    std::optional<std::optional<QString>> again;
    applications.openApplication(entry("agenda"), [&](std::optional<QString> error) { again = error; });
    QStringList seen;
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        seen = launches();
        return again.has_value() && seen.size() >= 2;
    }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("agenda"), QStringLiteral("agenda")}));
    EXPECT_EQ(plannerAnswers, 0);
}
