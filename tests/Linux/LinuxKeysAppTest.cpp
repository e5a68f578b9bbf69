#include "DesktopHostAppTest.h"
#include "SoundServer.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "X11TestDisplay.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

// The built program on the desktop host with an X display of the test's own: the volume key
// pressed on that display's keyboard, checked from outside through the control server.

namespace {

class LinuxKeysAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_PEER_PROGRAM(X11TestServer::available(), "Xvfb");
        ASSERT_TRUE(m_root.isValid());
        QString why;
        ASSERT_TRUE(m_server.start(&why)) << why.toStdString();
        m_keyboard = std::make_unique<X11TestClient>(m_server.display());
        ASSERT_TRUE(m_keyboard->isConnected());
        // A sound server of the test's own, so the key's volume step lands on an output no other
        // test reads, from a level the step can raise.
        ASSERT_TRUE(m_sound.startPrivate());
        bool set = false;
        m_sound.pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("50%")},
                      &set);
        ASSERT_TRUE(set);

        m_session = std::make_unique<ControlSession>(m_root.path());
        m_seen.watchProgram([this] { return m_session.get(); },
                            {QStringLiteral("hud"), QStringLiteral("system"), QStringLiteral("hostBackend")});
        QProcessEnvironment &environment = m_session->process().environment();
        // No bus: the keys come from the X server alone.
        environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("linux"));
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("PULSE_SERVER"), m_sound.address());
        ASSERT_TRUE(DesktopHostApp::start(*m_session));
    }

    QJsonObject keysService() { return DesktopHostApp::service(*m_session, QStringLiteral("keys")); }
    bool grabbed() { return keysService().value(QStringLiteral("live")).toBool(); }
    void replaceSystemHUDs(bool on)
    {
        const auto reply = m_session->command(
            QStringLiteral("preferences"),
            {{QStringLiteral("values"), QJsonObject{{QStringLiteral("replaceSystemHUDs"), on}}}});
        ASSERT_EQ(reply.status, 200) << reply.describe();
    }

    QTemporaryDir m_root;
    SoundServer m_sound;
    X11TestServer m_server;
    std::unique_ptr<X11TestClient> m_keyboard;
    std::unique_ptr<ControlSession> m_session;
    SeenOnFailure m_seen;
};

} // namespace

TEST_F(LinuxKeysAppTest, TheVolumeKeyShowsThePanelsHUDAndTheKeysAreFreeOnceReplacementIsOff)
{
    EXPECT_EQ(keysService().value(QStringLiteral("backend")).toString(), QStringLiteral("x11"));
    EXPECT_EQ(keysService().value(QStringLiteral("detail")).toString(), m_server.display());
    // Replacement is off by default: the keys stay the desktop's.
    EXPECT_FALSE(grabbed());

    replaceSystemHUDs(true);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return grabbed(); }, 10000));
    X11TestClient other(m_server.display());
    EXPECT_FALSE(other.grab(X11TestClient::RaiseVolume));

    const auto system = [&] { return m_session->state().value(QStringLiteral("system")).toObject(); };
    double before = 0;
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            before = system().value(QStringLiteral("volume")).toDouble();
            return std::abs(before - 0.5) < 1e-2;
        },
        10000))
        << before;
    m_keyboard->tap(X11TestClient::RaiseVolume);
    const double expected = std::min(1.0, before + 1.0 / 16);
    QJsonObject hud;
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            hud = m_session->state().value(QStringLiteral("hud")).toObject();
            return hud.value(QStringLiteral("kind")).toString() == QStringLiteral("volume")
                && std::abs(hud.value(QStringLiteral("value")).toDouble() - expected) < 1e-3;
        },
        10000))
        << QJsonDocument(hud).toJson().toStdString();
    EXPECT_NEAR(system().value(QStringLiteral("volume")).toDouble(), expected, 1e-3);

    replaceSystemHUDs(false);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !grabbed(); }, 10000));
    EXPECT_TRUE(other.grab(X11TestClient::RaiseVolume));
    // The key is the other program's now: the program's volume stays where it was.
    m_keyboard->tap(X11TestClient::RaiseVolume);
    EXPECT_TRUE(other.receivesPress(X11TestClient::RaiseVolume));
    EXPECT_NEAR(system().value(QStringLiteral("volume")).toDouble(), expected, 1e-3);
}
