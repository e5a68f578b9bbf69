#include "DesktopPeers.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "X11TestDisplay.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The built program launched on an X display without a session bus, as over ssh -X, in a kiosk or
// from a test harness: it starts no bus daemon (libdbus's X11 autolaunch) that would outlive it.

namespace {

// This user's bus daemons that dbus-launch started for an autolaunching client.
QSet<qint64> autolaunchedDaemons()
{
    QSet<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        struct stat status = {};
        if (!number || ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &status) != 0
            || status.st_uid != ::getuid())
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = file.readAll().split('\0');
        if (!arguments.isEmpty() && QFileInfo(QFile::decodeName(arguments.first())).fileName() == u"dbus-daemon"
            && arguments.contains("--syslog-only") && arguments.contains("--session"))
            found.insert(pid);
    }
    return found;
}

// Ends the daemons left behind, by their ids; what was found.
QSet<qint64> endNew(const QSet<qint64> &before)
{
    const QSet<qint64> left = autolaunchedDaemons() - before;
    for (qint64 pid : left)
        ::kill(pid_t(pid), SIGTERM);
    return left;
}

} // namespace

TEST(SessionBusLaunchAppTest, ALaunchOnAnXDisplayWithoutASessionBusLeavesNoBusDaemonBehind)
{
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("dbus-launch"));
    if (!X11TestServer::available() || launcher.isEmpty()) {
        const char *why = "Xvfb or dbus-launch (dbus-x11) is missing (scripts/install-deps)";
        if (DesktopPeers::required())
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    X11TestServer server;
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QSet<qint64> before = autolaunchedDaemons();

    {
        ControlSession session(root.filePath(QStringLiteral("app")));
        SeenOnFailure seen;
        seen.watchProgram([&session] { return &session; }, {QStringLiteral("hostBackend")});
        QProcessEnvironment &environment = session.process().environment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), server.display());
        environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("linux"));
        ASSERT_TRUE(session.start({QStringLiteral("--no-onboarding")}))
            << session.process().standardError().toStdString();
        EXPECT_FALSE(session.state().isEmpty());
        // The tray, the platform theme and the accessibility bridge reach for a bus as they start.
        QTest::qWait(1500);
        ASSERT_TRUE(session.process().sendSignal(SIGTERM));
        ASSERT_TRUE(session.process().waitForFinished(20000));
    }
    // A daemon forks away from its launcher; give it a moment to show.
    QTest::qWait(500);
    const QSet<qint64> left = endNew(before);
    EXPECT_TRUE(left.isEmpty()) << left.size() << " bus daemon(s) left behind";

    // The same display and environment do start one for a client that asks libdbus for the session
    // bus, so the count above could have seen one.
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("HOME"), root.path());
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                  QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                  QStringLiteral("org.freedesktop.DBus.GetId")});
    ASSERT_TRUE(client.waitForFinished(20000));
    // The daemon forks away from its launcher: it shows once it has.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(autolaunchedDaemons() - before).isEmpty(); }, 20000))
        << "the autolaunch the check looks for did not happen";
    endNew(before);
}
