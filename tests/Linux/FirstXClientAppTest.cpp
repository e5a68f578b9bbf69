#include "DesktopPeers.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "X11TestDisplay.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// The built program as the first and only client of an X server, as a kiosk's session or a bare
// xinit starts it. Such a server resets once its last client leaves, refusing connections while it
// does; started with "-terminate" it ends instead, so a start that leaves it without a client for
// a moment fails every time rather than now and then.

TEST(FirstXClientAppTest, TheProgramComesUpOnAServerThatEndsWithItsLastClientAndEndsItOnlyByQuitting)
{
    TESSARYN_NEED_PEER_PROGRAM(X11TestServer::available(), "Xvfb");
    X11TestServer server;
    QString why;
    ASSERT_TRUE(server.startWithoutClients(&why, QStringLiteral("1280x800x24"), {QStringLiteral("-terminate")}))
        << why.toStdString();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    SeenOnFailure seen;
    seen.watchProgram([&session] { return &session; }, {QStringLiteral("nativeWindows")});
    QProcessEnvironment &environment = session.process().environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), server.display());

    ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
    EXPECT_TRUE(server.isRunning()) << "the program's start left the server without a client";
    // Its panel is a window on that server.
    EXPECT_FALSE(session.state().value(QStringLiteral("nativeWindows")).toArray().isEmpty());

    // Quitting takes the last client away: the server ends, so it was one that would have ended
    // at any moment without a client during the start.
    ASSERT_TRUE(session.process().sendSignal(SIGTERM));
    ASSERT_TRUE(session.process().waitForFinished(20000));
    EXPECT_EQ(session.process().exitCode(), 0);
    EXPECT_TRUE(server.waitForEnd(20000)) << "the server runs on without clients";
}
