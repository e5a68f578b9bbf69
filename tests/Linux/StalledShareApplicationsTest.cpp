#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "DesktopPeers.h"
#include "Platform/Linux/LinuxApplications.h"
#include "Platform/Linux/LinuxUrlOpener.h"
#include "StoppableShare.h"
#include "TestSupport/App/AppProcess.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

// The installed applications, launching one and opening a file, with an entry and a file on a
// share whose server was stopped: nothing waits on the share but what reads it, the other
// entries are offered, and what was left waiting answers once the share is back.

namespace {

class StalledShareApplicationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        TESSARYN_NEED_PEER_PROGRAM(StoppableShare::available(), "bindfs with FUSE");
        const QString share = m_root.filePath(QStringLiteral("share"));
        m_mount = m_root.filePath(QStringLiteral("mount"));
        m_folder = m_root.filePath(QStringLiteral("applications"));
        ASSERT_TRUE(QDir().mkpath(share));
        ASSERT_TRUE(QDir().mkpath(m_mount));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        PrivateFiles::writeFile(share + QStringLiteral("/report.txt"), "the report");
        PrivateFiles::writeFile(share + QStringLiteral("/shared.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Shared\nExec=tessaryn-no-such-program\n"
                                "Categories=Calendar;\n");
        PrivateFiles::writeFile(m_folder + QStringLiteral("/org.example.Agenda.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Agenda\nExec=agenda\nCategories=Calendar;\n");
        ASSERT_TRUE(
            QFile::link(m_mount + QStringLiteral("/shared.desktop"), m_folder + QStringLiteral("/shared.desktop")));
        ASSERT_TRUE(m_share.mount(share, m_mount));
    }

    // A queued call runs: the main thread is not held.
    static bool mainThreadTurns()
    {
        bool ran = false;
        QObject context;
        QMetaObject::invokeMethod(
            &context, [&ran] { ran = true; }, Qt::QueuedConnection);
        return AppProcess::waitUntil([&] { return ran; }, 10000);
    }

    static QStringList calendarNames(const LinuxApplications &applications)
    {
        QStringList names;
        for (const InstalledApplication &application :
             applications.calendarApplications().value_or(QList<InstalledApplication>{}))
            names.append(application.name);
        return names;
    }

    QTemporaryDir m_root;
    QString m_mount;
    QString m_folder;
    StoppableShare m_share;
};

} // namespace

TEST_F(StalledShareApplicationsTest, AnEntryOnAStoppedShareLeavesTheOthersOfferedAndJoinsOnceItAnswers)
{
    ASSERT_TRUE(m_share.stop());
    SystemClock clock;
    QtScheduler scheduler(clock);
    LinuxApplications applications({m_folder}, m_root.filePath(QStringLiteral("proc")));
    QElapsedTimer took;
    took.start();
    applications.watchFolders(scheduler);
    // The calendar in the normal folder is offered while the shared entry still waits.
    QStringList seen;
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            seen = calendarNames(applications);
            return seen.contains(QStringLiteral("Agenda"));
        },
        30000))
        << "offered: " << seen.join(QStringLiteral(", ")).toStdString();
    std::printf("calendar offered beside a stopped entry after %lld ms\n", static_cast<long long>(took.elapsed()));
    EXPECT_FALSE(seen.contains(QStringLiteral("Shared")));
    EXPECT_FALSE(m_share.wokenByWatchdog()) << "the list waited for the share";

    // The share answers again: its entry joins without a change to the folders.
    m_share.resume();
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            seen = calendarNames(applications);
            return seen == QStringList{QStringLiteral("Agenda"), QStringLiteral("Shared")};
        },
        30000))
        << "offered: " << seen.join(QStringLiteral(", ")).toStdString();
}

TEST_F(StalledShareApplicationsTest, AnEntryReadBeforeItsShareStoppedStaysOfferedWhenTheFoldersAreReadAgain)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    LinuxApplications applications({m_folder}, m_root.filePath(QStringLiteral("proc")));
    applications.watchFolders(scheduler);
    QStringList seen;
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            seen = calendarNames(applications);
            return seen == QStringList{QStringLiteral("Agenda"), QStringLiteral("Shared")};
        },
        30000))
        << "offered: " << seen.join(QStringLiteral(", ")).toStdString();

    // The share stops, then a change to the folder reads every entry again: the shared one, which
    // the user may have chosen, is still offered as it last read while it does not answer.
    ASSERT_TRUE(m_share.stop());
    PrivateFiles::writeFile(m_folder + QStringLiteral("/org.example.Diary.desktop"),
                            "[Desktop Entry]\nType=Application\nName=Diary\nExec=diary\nCategories=Calendar;\n");
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            seen = calendarNames(applications);
            return seen.contains(QStringLiteral("Diary"));
        },
        30000))
        << "offered: " << seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Shared")))
        << "offered: " << seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(m_share.wokenByWatchdog()) << "the list waited for the share";
    m_share.resume();
}

TEST_F(StalledShareApplicationsTest, LaunchingAnEntryOrOpeningAFileOnAStoppedShareAnswersOnceTheShareDoes)
{
    QList<QStringList> launched;
    LinuxUrlOpener opener(QStringLiteral("/usr/bin/xdg-open"), {}, [&](const QString &, const QStringList &arguments) {
        launched.append(arguments);
        return true;
    });
    LinuxApplications applications({m_folder}, m_root.filePath(QStringLiteral("proc")));
    ASSERT_TRUE(m_share.stop());

    std::optional<std::optional<QString>> launch;
    std::optional<bool> report;
    std::optional<bool> gone;
    const QUrl reportLink = QUrl::fromLocalFile(m_mount + QStringLiteral("/report.txt"));
    applications.openApplication(m_mount + QStringLiteral("/shared.desktop"),
                                 [&](std::optional<QString> error) { launch = error; });
    opener.openThen(reportLink, [&](bool opened) { report = opened; });
    opener.openThen(QUrl::fromLocalFile(m_mount + QStringLiteral("/gone.txt")), [&](bool opened) { gone = opened; });
    // "Show in Folder" opens the share itself.
    opener.reveal({reportLink});
    // Each call returned and the main thread goes on; none has answered, since none could know.
    ASSERT_TRUE(mainThreadTurns());
    EXPECT_FALSE(launch.has_value());
    EXPECT_FALSE(report.has_value());
    EXPECT_FALSE(gone.has_value());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(m_share.wokenByWatchdog()) << "a call waited for the share";

    m_share.resume();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return launch && report && gone && launched.size() == 2; }, 30000));
    ASSERT_TRUE(launch.has_value());
    // The entry was read once the share answered; its program is nowhere to be found.
    EXPECT_EQ(*launch, QStringLiteral("The application \"Shared\" could not be launched."));
    EXPECT_EQ(report, true);
    EXPECT_EQ(gone, false);
    EXPECT_TRUE(launched.contains(QStringList{reportLink.toString()}));
    EXPECT_TRUE(launched.contains(QStringList{QUrl::fromLocalFile(m_mount).toString()}));
}
