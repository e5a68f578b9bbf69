/*
 * Runs the program as a separate process and judges it by exit code, standard error and the files
 * it leaves behind. The fixture gives a test a temporary root with a private data directory;
 * startFirst launches a copy that takes the lock there, and further launches on the same directory
 * meet that copy. Hand-offs go through a socket inside the data directory, so its presence shows
 * that the first copy is ready. The tests with a control port use a ControlSession, which starts
 * the program and asks it for its state.
 */
#include "App/Handoff.h"
#include "TestSupport/App/AppProcess.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/LoopbackPorts.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>

// The built program, started from outside as a user or a desktop would start it.

namespace {

class TessarynAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no program is started
        // on an invalid root.
        ASSERT_TRUE(m_root.isValid());
        m_data = m_root.path() + QStringLiteral("/private");
        // The mode matters: a directory that others can read is refused at launch, as a test below
        // shows with 0755.
        PrivateFiles::makeDirectory(m_data, 0700);
    }

    // Prepares a launch without starting it. The data directory is a parameter so that a test can
    // pass a malformed value or a directory other than m_data.
    std::unique_ptr<AppProcess> app(const QString &dataDirectory)
    {
        auto process = std::make_unique<AppProcess>(m_root.path());
        process->setDataDirectory(dataDirectory);
        return process;
    }

    // A first copy that holds the data directory; it is ready for hand-offs once its socket exists.
    std::unique_ptr<AppProcess> startFirst(const QStringList &arguments = {QStringLiteral("--no-onboarding")})
    {
        auto first = app(m_data);
        EXPECT_TRUE(first->start(arguments));
        // The wait also ends when the process has exited, so a failed start is reported at once
        // with its standard error. The checks here are EXPECT because ASSERT returns without a
        // value and cannot be used in a function that returns one.
        EXPECT_TRUE(AppProcess::waitUntil([&] { return PrivateFiles::exists(socketPath()) || !first->isRunning(); }));
        EXPECT_TRUE(first->isRunning()) << first->standardError().toStdString();
        return first;
    }

    QString socketPath() const { return m_data + u'/' + Handoff::socketFileName(); }

    QTemporaryDir m_root;
    QString m_data;
};

// A text that ends in a newline gives an empty last element, so five printed lines come back as
// six.
QStringList lines(const QByteArray &text) { return QString::fromUtf8(text).split(u'\n'); }

} // namespace

TEST_F(TessarynAppTest, ASecondLaunchThatTheFirstDoesNotAnswerReportsTheLockAndLeavesTheFirstRunning)
{
    auto first = startFirst();

    // A copy that answers brings itself forward (ControlServerAppTest); a stopped one never
    // answers, and the second launch reports the lock it holds once its wait is over.
    ASSERT_TRUE(first->sendSignal(SIGSTOP));
    auto second = app(m_data);
    // The result is kept and checked after SIGCONT, because a failed ASSERT here would leave the
    // test with the first process still stopped.
    const bool finished = second->run();
    first->sendSignal(SIGCONT);
    ASSERT_TRUE(finished);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second->exitCode(), 0);
    EXPECT_EQ(
        QString::fromUtf8(second->standardError()),
        QStringLiteral("Tessaryn could not start.\n"
                       "The data-directory lock could not be acquired. Another instance may be using this directory.\n"
                       "The file couldn’t be locked.\n"
                       "Data directory: ")
            + m_data
            + QStringLiteral(
                "\nQuit the other copy using this directory, or select a different private data directory.\n"));
    EXPECT_TRUE(second->standardOutput().isEmpty());

    // The failed second launch must leave the running copy's process and socket alone and cause no
    // output from it.
    EXPECT_TRUE(first->isRunning());
    EXPECT_TRUE(PrivateFiles::exists(socketPath()));
    EXPECT_TRUE(first->standardError().isEmpty()) << first->standardError().toStdString();
}

TEST_F(TessarynAppTest, AMalformedOverrideOpensNoDataDirectory)
{
    // An empty value, two relative paths and a "~name" form are refused alike, with the same five
    // lines.
    for (const QString &value :
         {QString(), QStringLiteral("relative/data"), QStringLiteral("./data"), QStringLiteral("~nobody-here/data")}) {
        SCOPED_TRACE(value.toStdString());
        auto launch = app(value);
        ASSERT_TRUE(launch->run());
        EXPECT_NE(launch->exitCode(), 0);
        const QStringList got = lines(launch->standardError());
        // Five lines and the empty piece after the last newline. The size is asserted first
        // because at() must not be given an index out of range.
        ASSERT_EQ(got.size(), 6) << launch->standardError().toStdString();
        EXPECT_EQ(got.at(0), QStringLiteral("Tessaryn could not start."));
        EXPECT_EQ(got.at(1), QStringLiteral("TESSARYN_DATA_DIR must be an absolute local directory path."));
        EXPECT_EQ(got.at(2), QStringLiteral("The file couldn’t be saved because the file name is invalid."));
        EXPECT_EQ(got.at(3), QStringLiteral("No data directory was opened."));
        EXPECT_EQ(
            got.at(4),
            QStringLiteral("Set TESSARYN_DATA_DIR to a new absolute private directory, or remove that override."));
        EXPECT_EQ(got.at(5), QString());
    }
    // Nothing was made relative to the working directory or in the default location.
    EXPECT_FALSE(PrivateFiles::exists(m_root.path() + QStringLiteral("/relative")));
    EXPECT_FALSE(PrivateFiles::exists(m_root.path() + QStringLiteral("/data/Tessaryn Development")));
}

TEST_F(TessarynAppTest, ADirectoryOthersCanReadIsRefusedAndLeftAsItWas)
{
    const QString open = m_root.path() + QStringLiteral("/shared");
    // Others may read and enter this directory, but the owner alone may write to it; that is
    // already too open for private data.
    PrivateFiles::makeDirectory(open, 0755);
    auto launch = app(open);
    ASSERT_TRUE(launch->run());
    EXPECT_NE(launch->exitCode(), 0);
    const QStringList got = lines(launch->standardError());
    ASSERT_EQ(got.size(), 6) << launch->standardError().toStdString();
    EXPECT_EQ(got.at(1), QStringLiteral("The data directory or its lock could not be opened safely."));
    EXPECT_EQ(got.at(2), QStringLiteral("The data folder or a folder above it can be changed by another user."));
    EXPECT_EQ(got.at(3), QStringLiteral("Data directory: ") + open);
    EXPECT_EQ(got.at(4),
              QStringLiteral("Check its owner, permissions, and file type, or select a new private data "
                             "directory. Tessaryn did not change existing permissions."));
    // Refusing must not repair: the mode stays 0755, and the directory stays empty, without even a
    // lock file.
    EXPECT_EQ(PrivateFiles::modeOf(open), mode_t(0755));
    EXPECT_TRUE(PrivateFiles::entries(open).isEmpty());
}

TEST_F(TessarynAppTest, SigtermEndsCleanlyAndTheDirectoryCanBeUsedAgain)
{
    // Both rounds use the same directory, so the SIGINT round also shows that a copy can start
    // where one ended by SIGTERM has been.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        auto first = startFirst();
        ASSERT_TRUE(first->sendSignal(signal));
        ASSERT_TRUE(first->waitForFinished());
        // A process killed by the signal itself would count as a crash in QProcess; a normal exit
        // with code 0 shows that the program handled the signal and shut down by itself.
        EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first->exitCode(), 0);
        EXPECT_TRUE(first->standardError().isEmpty()) << first->standardError().toStdString();
        // Only the lock file stays: no temporary file, no socket.
        EXPECT_EQ(PrivateFiles::entries(m_data), QStringList{QStringLiteral("instance.lock")});
    }
    auto again = startFirst();
    EXPECT_TRUE(again->isRunning());
}

TEST_F(TessarynAppTest, ALaunchAtRestWithDefaultSettingsWritesNothingToStandardError)
{
    // Default settings: the first launch also opens the settings window.
    auto first = startFirst({});
    // Leaves time for warnings that come after the socket exists, such as those from building the
    // window. The output is compared after the process has ended, so the shutdown is covered too.
    QTest::qWait(500);
    ASSERT_TRUE(first->isRunning());
    ASSERT_TRUE(first->sendSignal(SIGTERM));
    ASSERT_TRUE(first->waitForFinished());
    EXPECT_EQ(first->exitCode(), 0);
    // Qt writes its warnings (and any of ours) to standard error.
    EXPECT_EQ(first->standardError().toStdString(), std::string());
}

TEST_F(TessarynAppTest, SigtermRemovesTheControlDescriptor)
{
    // The session's data directory is m_data; it is ready once the descriptor names its port.
    ControlSession session(m_root.path());
    ASSERT_TRUE(session.start()) << session.startFailure().toStdString();
    const QString descriptor = m_data + QStringLiteral("/control.json");
    // The descriptor is readable and writable by its owner alone. This has to be checked while the
    // program runs, since the shutdown below removes the file.
    EXPECT_EQ(PrivateFiles::modeOf(descriptor), mode_t(0600));

    AppProcess &first = session.process();
    ASSERT_TRUE(first.sendSignal(SIGTERM));
    ASSERT_TRUE(first.waitForFinished());
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // Comparing the whole listing covers the descriptor and the hand-off socket at once: the lock
    // file is the one entry that may remain.
    EXPECT_EQ(PrivateFiles::entries(m_data), QStringList{QStringLiteral("instance.lock")});
}

TEST_F(TessarynAppTest, AControlPortAnotherProcessHoldsIsReportedAndTheSessionStartsAgainOnAnother)
{
    // Another process listens on the port offered first.
    QTcpServer occupant;
    // The server stays open until the test ends, so the port cannot become free between two
    // attempts.
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, LoopbackPorts::pick()));
    const quint16 taken = occupant.serverPort();

    struct Case
    {
        const char *name;
        bool onlyTheTakenPort;
    };
    for (const Case &c : {Case{"a free port next", false}, Case{"the taken port every time", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        ControlSession session(root.path());
        QList<quint16> offered;
        // The first offer is the taken port in both cases. Later offers are a freshly picked port
        // in the first case and the taken one again in the second, and the list records what the
        // session asked for.
        session.choosePortsWith([&] {
            offered.append(offered.isEmpty() || c.onlyTheTakenPort ? taken : LoopbackPorts::pick());
            return offered.back();
        });
        // Kept rather than asserted at once, because the message checked next is expected whether
        // or not the session came up in the end.
        const bool started = session.start();
        // The program said why it had no controls on the taken port.
        EXPECT_TRUE(
            session.process().standardError().contains("Development controls are unavailable: Address already in use"))
            << session.process().standardError().toStdString();
        if (!c.onlyTheTakenPort) {
            ASSERT_TRUE(started) << session.startFailure().toStdString();
            // Two offers mean one refused start and one that worked. More would mean that the
            // session had given up a port that was free.
            ASSERT_EQ(offered.size(), 2);
            EXPECT_EQ(offered.front(), taken);
            EXPECT_EQ(session.port(), offered.back());
            EXPECT_NE(session.port(), taken);
            EXPECT_FALSE(session.state().isEmpty()) << "no answer on port " << session.port();
            continue;
        }
        // A bounded number of starts, each of them reported, and no program left running.
        EXPECT_FALSE(started);
        // Port 0 stands for no port after the session has given up.
        EXPECT_EQ(session.port(), 0);
        // The session stops after five starts. The failure text must name the port and the reason
        // for all five, so both phrases are counted rather than just looked for.
        EXPECT_EQ(offered.size(), 5);
        const QString failure = session.startFailure();
        EXPECT_EQ(failure.count(QStringLiteral("port %1: ").arg(taken)), 5) << failure.toStdString();
        EXPECT_EQ(failure.count(QStringLiteral("Address already in use")), 5) << failure.toStdString();
        EXPECT_FALSE(session.process().isRunning());
    }
    // The occupant was never disturbed.
    EXPECT_TRUE(occupant.isListening());
    EXPECT_EQ(occupant.serverPort(), taken);
}

TEST_F(TessarynAppTest, ALaunchWithALinkHandsItToTheRunningCopy)
{
    auto first = startFirst();
    // The token is a marker that is easy to search for, so the check at the end can tell whether
    // the link's secret reached the running copy's standard error.
    const QString link = QStringLiteral("tessaryn://notify?token=S3CRET-TOKEN&title=Hello&body=World");

    auto second = app(m_data);
    ASSERT_TRUE(second->run({link}));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    // Exit code 0 with nothing on standard error sets a delivered hand-off apart from the lock
    // failure, which also happens while another copy holds the directory.
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->standardError().isEmpty()) << second->standardError().toStdString();
    EXPECT_TRUE(first->isRunning());
    EXPECT_FALSE(first->standardError().contains("S3CRET-TOKEN"));
}

TEST_F(TessarynAppTest, AnOversizedLinkIsReportedAsItselfWhileTheRestIsHandedOver)
{
    auto first = startFirst();
    // The 70,000 letters in the title make this link too long to hand over, while the rest of it
    // is an ordinary link.
    const QString huge = QStringLiteral("tessaryn://notify?token=S3CRET-TOKEN&title=") + QString(70'000, u'a');
    const QString file = m_root.path() + QStringLiteral("/notes.txt");
    PrivateFiles::writeFile(file, "notes");

    auto second = app(m_data);
    ASSERT_TRUE(second->run({file, huge}));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    // The launch ends with 1 although the notes file was an acceptable item, so a caller learns
    // that something was left out.
    EXPECT_EQ(second->exitCode(), 1);
    // The exact comparison rules out a lock report next to the message about the link, and also
    // any echo of the link with its token.
    EXPECT_EQ(second->standardError(), (Handoff::oversizedLinkText() + u'\n').toUtf8());
    EXPECT_TRUE(first->isRunning());
}

TEST_F(TessarynAppTest, WithoutARunningCopyToTakeThemFilesAndLinksStillReportTheLock)
{
    // The socket is gone (the running copy is shutting down): the launch keeps the lock-failure path.
    auto first = startFirst();
    // Removing the name leaves the first copy running and holding its lock, but a new launch has
    // no path by which to connect to it.
    ASSERT_EQ(::unlink(QFile::encodeName(socketPath()).constData()), 0);
    auto second = app(m_data);
    ASSERT_TRUE(second->run({QStringLiteral("tessaryn://notify?token=S3CRET-TOKEN&title=a&body=b")}));
    EXPECT_NE(second->exitCode(), 0);
    EXPECT_TRUE(second->standardError().startsWith("Tessaryn could not start.\nThe data-directory lock"));
    // The link could not be delivered, and the failure report must not quote it, because standard
    // error may end up in a log.
    EXPECT_FALSE(second->standardError().contains("S3CRET-TOKEN"));
}

TEST_F(TessarynAppTest, AMistypedOptionStartsNoPanelAndTheToolkitsPlatformNeedsNoDisplayVariable)
{
    // Where a start would go on (an off-screen platform), a mistyped option ends it at once.
    for (const QString &option : {QStringLiteral("--verison"), QStringLiteral("-h"), QStringLiteral("-v")}) {
        SCOPED_TRACE(option.toStdString());
        auto launch = app(m_data);
        ASSERT_TRUE(launch->run({option}));
        // A usage error has its own exit code, 2, apart from the 1 used for an oversized link.
        EXPECT_EQ(launch->exitCode(), 2);
        EXPECT_TRUE(launch->standardOutput().isEmpty());
        EXPECT_TRUE(launch->standardError().startsWith(
            QByteArray("tessaryn: unknown option \"" + option.toUtf8() + "\"\nUsage:")))
            << launch->standardError().toStdString();
        // Even the lock file would show up here, so an empty directory means that the launch ended
        // before it took the lock.
        EXPECT_TRUE(PrivateFiles::entries(m_data).isEmpty()) << "a panel started";
    }

    // No display variable at all, the platform chosen on the command line: the panel starts and
    // answers.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    // The environment has to be changed before start. With the variable gone, the platform can
    // come only from Qt's own "-platform" option, which must pass the check for unknown options
    // although it has a single dash like the refused "-h" and "-v".
    session.process().environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
    ASSERT_TRUE(session.start({QStringLiteral("-platform"), QStringLiteral("offscreen")}))
        << session.process().standardError().toStdString();
    EXPECT_FALSE(session.state().isEmpty());
    EXPECT_TRUE(session.process().isRunning());
}
