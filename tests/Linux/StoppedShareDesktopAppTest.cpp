/*
 * Puts the stopped-share fixture on an X desktop, where a test can read the panel from the screen
 * and send the program commands. SetUp() starts the display and window manager but not the
 * program; startOnDisplay() does that and then creates m_screen. noteOpens() has to run before it,
 * since the PATH it prepares reaches the program only through the environment at start. Commands
 * go out through run(), which checks the reply, or sendCommand(), which hands back the client
 * instead.
 */
#include "StoppedShareDesktopAppTest.h"

#include "ScreenText.h"
#include "TestSupport/PrivateFiles.h"
#include "X11TestDesktop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

void StoppedShareDesktopAppTest::SetUp()
{
    StoppedShareAppTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    TESSARYN_NEED_X11_DESKTOP();
    TESSARYN_NEED_PEER_PROGRAM(ScreenText::available(), "Tesseract");
    ASSERT_TRUE(X11TestDesktop::start(m_server, m_windowManager, m_desktop, QStringLiteral("1280x800x24"), m_seen));
    // Asked at the time of a failure, when the program may not have started or may be gone
    // already; null then stands for no session.
    m_seen.watchProgram(
        [this] { return m_session && m_session->process().isRunning() ? m_session.get() : nullptr; },
        {QStringLiteral("expanded"), QStringLiteral("tab"), QStringLiteral("files"), QStringLiteral("errors")});
}

void StoppedShareDesktopAppTest::noteOpens()
{
    const QString bin = m_root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    m_opened = m_root.filePath(QStringLiteral("opened"));
    // Stands in for the real xdg-open: each call appends its first argument as a line to m_opened
    // and opens nothing.
    PrivateFiles::writeFile(bin + QStringLiteral("/xdg-open"),
                            "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(m_opened) + "'\n");
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The first match in PATH wins, so the script's folder goes in front while the rest of the
    // system's programs stay reachable.
    m_path = bin + u':' + QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
}

::testing::AssertionResult
StoppedShareDesktopAppTest::startOnDisplay(const std::function<void(QProcessEnvironment &)> &prepare)
{
    const ::testing::AssertionResult started = startOnDesktopHost({}, {}, [&](QProcessEnvironment &environment) {
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!m_path.isEmpty())
            environment.insert(QStringLiteral("PATH"), m_path);
        // Runs last, so a test can override the values set above.
        if (prepare)
            prepare(environment);
    });
    // Needs the running session, so m_screen stays unset when the start failed.
    if (started)
        m_screen = std::make_unique<PanelOnScreen>(
            *m_desktop, *m_session,
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()));
    return started;
}

// A failed assertion here returns from run() only; the calling test goes on unless it checks for
// the failure.
void StoppedShareDesktopAppTest::run(const QString &action, const QJsonObject &parameters)
{
    const LoopbackClient::Reply reply = m_session->command(action, parameters);
    ASSERT_EQ(reply.status, 200) << action.toStdString() << ": " << reply.describe();
}

// Returns without reading a reply, so a test can go on while the program is still busy with the
// command. The caller owns the client, and gets it even if sending failed.
std::unique_ptr<LoopbackClient> StoppedShareDesktopAppTest::sendCommand(const QString &action,
                                                                        const QJsonObject &parameters)
{
    QJsonObject body = parameters;
    body.insert(QStringLiteral("action"), action);
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    auto client = std::make_unique<LoopbackClient>(m_session->port(), [] { QCoreApplication::processEvents(); });
    // Content-Length counts the bytes of the encoded JSON, not its characters.
    EXPECT_TRUE(client->send("POST /command HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_session->port())
                             + "\r\nX-Tessaryn-Token: " + m_session->token().toLatin1()
                             + "\r\nContent-Type: application/json\r\nContent-Length: "
                             + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes));
    return client;
}
