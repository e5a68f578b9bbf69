#include "DesktopHostAppTest.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

// The built program on the desktop host with a file of its tray and an application entry on a
// share that stops answering: a folder mounted through FUSE (bindfs, without attribute caching),
// whose server is then stopped (SIGSTOP), as an NFS, SMB or sshfs share is when its server goes
// away. Every file-system call that reaches the mount waits until the server comes back; the
// program starts, opens the Files tab, takes a hand-off and quits all the same, its control
// server answering throughout, and the tray file stays as it was.

namespace {

class StalledShareAppTest : public DesktopHostAppTest
{
protected:
    void SetUp() override
    {
        DesktopHostAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        TESSARYN_NEED_PEER_PROGRAM(!bindfs.isEmpty() && QFile::exists(QStringLiteral("/dev/fuse")), "bindfs with FUSE");
        m_share = m_root.path() + QStringLiteral("/share");
        m_mount = m_root.path() + QStringLiteral("/mount");
        ASSERT_TRUE(QDir().mkpath(m_share));
        ASSERT_TRUE(QDir().mkpath(m_mount));
        // As the mount table spells it, read while nothing is mounted there.
        m_mountPoint = QDir(m_mount).canonicalPath();
        PrivateFiles::writeFile(m_share + QStringLiteral("/report.txt"), "the report");
        PrivateFiles::writeFile(m_share + QStringLiteral("/shared.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Shared\nExec=shared\nCategories=Calendar;\n");
        // In the foreground, so that its process id is the server's; nothing cached, so that every
        // call reaches the server.
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start(bindfs,
                       {QStringLiteral("-f"), QStringLiteral("-o"),
                        QStringLiteral("attr_timeout=0,entry_timeout=0,negative_timeout=0"), m_share, m_mount});
        ASSERT_TRUE(m_server.waitForStarted(5000));
        ASSERT_TRUE(AppProcess::waitUntil([&] { return mounted(); }, 10000)) << "bindfs did not mount the share";
    }

    void TearDown() override
    {
        // The program first (it may wait on the mount), then the server woken and ended by its id,
        // and the mount let go of even if something still uses it.
        if (m_session && m_session->process().isRunning()) {
            m_session->process().sendSignal(SIGKILL);
            m_session->process().waitForFinished(5000);
        }
        if (m_server.state() != QProcess::NotRunning) {
            const auto pid = pid_t(m_server.processId());
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGTERM);
            if (!m_server.waitForFinished(5000)) {
                ::kill(pid, SIGKILL);
                m_server.waitForFinished(5000);
            }
        }
        if (mounted())
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount});
        DesktopHostAppTest::TearDown();
    }

    bool mounted() const
    {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        return mounts.open(QIODevice::ReadOnly)
            && mounts.readAll().contains(QByteArray(' ' + QFile::encodeName(m_mountPoint) + ' '));
    }

    // The server is stopped: every call into the mount waits from now on.
    ::testing::AssertionResult stopServer()
    {
        const auto pid = pid_t(m_server.processId());
        if (::kill(pid, SIGSTOP) != 0)
            return ::testing::AssertionFailure() << "bindfs could not be stopped";
        const bool stopped = AppProcess::waitUntil(
            [&] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray line = stat.readAll();
                return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
            },
            5000);
        return stopped ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "bindfs never stopped";
    }

    // /state answered; the bound is generous, a program held by the mount never answers at all.
    ::testing::AssertionResult answers(const char *when)
    {
        QElapsedTimer took;
        took.start();
        const QJsonObject state = m_session->state();
        std::printf("/state %s: %lld ms\n", when, static_cast<long long>(took.elapsed()));
        if (state.isEmpty())
            return ::testing::AssertionFailure() << "/state went unanswered " << when;
        return ::testing::AssertionSuccess();
    }

    QString m_share;
    QString m_mount;
    QString m_mountPoint;
    QProcess m_server;
};

} // namespace

TEST_F(StalledShareAppTest, ATrayFileAndAnApplicationEntryOnAStoppedShareHoldNothingUp)
{
    const QString report = m_mount + QStringLiteral("/report.txt");
    // A first run turns the tray on and puts the shared file in it while the share answers.
    ASSERT_TRUE(startOnDesktopHost());
    const LoopbackClient::Reply on = m_session->command(
        QStringLiteral("preferences"),
        {{QStringLiteral("values"), QJsonObject{{QStringLiteral("enableFileTray"), true}}}});
    ASSERT_EQ(on.status, 200) << on.body.toStdString();
    const LoopbackClient::Reply added = m_session->command(QStringLiteral("files.add"),
                                                           {{QStringLiteral("paths"), QJsonArray{report}}});
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    ASSERT_TRUE(m_session->process().sendSignal(SIGTERM));
    ASSERT_TRUE(m_session->process().waitForFinished(20000));
    const QString trayPath = m_session->dataDirectory() + QStringLiteral("/activity-tray.json");
    const QByteArray tray = PrivateFiles::readFile(trayPath);
    ASSERT_TRUE(tray.contains("report.txt")) << tray.toStdString();

    // An application entry of the user's that leads into the share.
    const QString applications = m_root.path() + QStringLiteral("/data/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(
        QFile::link(m_mount + QStringLiteral("/shared.desktop"), applications + QStringLiteral("/shared.desktop")));
    ASSERT_TRUE(stopServer());

    // The next start comes up and answers.
    ASSERT_TRUE(startOnDesktopHost());
    EXPECT_TRUE(answers("after the start"));

    // The Files tab opens on the shared file's row.
    const LoopbackClient::Reply tab = m_session->command(QStringLiteral("selectTab"),
                                                         {{QStringLiteral("tab"), QStringLiteral("files")}});
    EXPECT_EQ(tab.status, 200) << tab.body.toStdString();
    EXPECT_TRUE(answers("with the Files tab open"));

    // A second start hands a file over and ends; the running copy goes on answering.
    const QString handed = m_root.path() + QStringLiteral("/handed.txt");
    PrivateFiles::writeFile(handed, "handed over");
    AppProcess second(m_root.path());
    second.environment() = m_session->process().environment();
    ASSERT_TRUE(second.run({handed}, 30000)) << "the hand-off did not end";
    EXPECT_EQ(second.exitCode(), 0) << second.standardError().toStdString();
    EXPECT_TRUE(answers("after the hand-off"));

    // Quit ends it, however long the mount keeps its workers.
    QElapsedTimer quit;
    quit.start();
    ASSERT_TRUE(m_session->process().sendSignal(SIGTERM));
    ASSERT_TRUE(m_session->process().waitForFinished(20000)) << "quit waited on the mount";
    std::printf("quit: %lld ms\n", static_cast<long long>(quit.elapsed()));
    EXPECT_EQ(m_session->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_session->process().exitCode(), 0);
    // Nothing of the tray is lost (the handed file joins it once the share answers again).
    const QJsonArray before = QJsonDocument::fromJson(tray).array();
    const QJsonArray after = QJsonDocument::fromJson(PrivateFiles::readFile(trayPath)).array();
    ASSERT_FALSE(before.isEmpty());
    for (const QJsonValue &entry : before)
        EXPECT_TRUE(after.contains(entry)) << QJsonDocument(entry.toObject()).toJson().toStdString();
}
