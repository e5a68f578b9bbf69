#include "DesktopHostAppTest.h"
#include "TestSupport/App/ControlSession.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

// The built program on the desktop host while the system services it follows restart: logind,
// UPower and BlueZ (python3-dbusmock templates on a private system bus) each end and come back
// once, and the program takes each up again on its own.

namespace {

class PeerRestartAppTest : public PrivateSystemBusAppTest
{
protected:
    // A template's stand-in, by its name or by a file of its own under tests/fixtures.
    QProcess *start(const QString &templateName, const QString &busName)
    {
        const QString file = Fixtures::path(QStringLiteral("dbus/") + templateName + QStringLiteral(".py"));
        return m_peers->startMock(m_systemBus->address, QFile::exists(file) ? file : templateName, busName, true);
    }

    bool live(const QString &name) { return service(name).value(QStringLiteral("live")).toBool(); }
};

} // namespace

TEST_F(PeerRestartAppTest, EachSystemServiceIsTakenUpAgainAfterItRestarts)
{
    struct Peer
    {
        const char *templateName;
        const char *busName;
        const char *service; // its entry in the host's services
        QProcess *process = nullptr;
    };
    // logind's with this user's session, which it knows again when it restarts.
    Peer peers[] = {{"logind_session", "org.freedesktop.login1", "session"},
                    {"upower", "org.freedesktop.UPower", "power"},
                    {"bluez5", "org.bluez", "bluetooth"}};
    for (Peer &peer : peers) {
        peer.process = start(QLatin1StringView(peer.templateName), QLatin1StringView(peer.busName));
        ASSERT_NE(peer.process, nullptr) << peer.templateName;
    }
    ASSERT_TRUE(startOnDesktopHost({QStringLiteral("disabled:"), m_systemBus->address, QStringLiteral("c1")}));
    for (const Peer &peer : peers)
        ASSERT_TRUE(AppProcess::waitUntil([&] { return live(QLatin1StringView(peer.service)); }, 15000))
            << peer.service;

    for (Peer &peer : peers) {
        m_peers->killProcess(peer.process);
        EXPECT_TRUE(AppProcess::waitUntil([&] { return !live(QLatin1StringView(peer.service)); }, 10000))
            << peer.service << " still counts as live after its service ended";
        peer.process = start(QLatin1StringView(peer.templateName), QLatin1StringView(peer.busName));
        ASSERT_NE(peer.process, nullptr) << peer.templateName;
        EXPECT_TRUE(AppProcess::waitUntil([&] { return live(QLatin1StringView(peer.service)); }, 10000))
            << peer.service << " was not taken up again after its service came back";
    }
    EXPECT_TRUE(m_session->process().isRunning());
}
