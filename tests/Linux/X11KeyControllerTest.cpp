/*
 * Runs HardwareKeyController with real X key grabs on one side and a simulated host on the other.
 * An injected key goes through the X server and X11HardwareKeys to the controller, which changes
 * the volume in SystemController; the HUD this raises is collected for the test. The objects refer
 * to one another, so they are built from the keys upwards and taken down in reverse. The tests
 * cover a served key and its return, a key held elsewhere, and no display at all.
 */
#include "DesktopPeers.h"
#include "Models/SystemState.h"
#include "Platform/Linux/X11HardwareKeys.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedHardwareKeys.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"
#include "TestSupport/App/AppProcess.h"
#include "TestSupport/VirtualTime.h"
#include "X11TestDisplay.h"

#include <gtest/gtest.h>

// The hardware-key controller on the X11 keys, with the host's in-memory stand-ins for the
// system it changes (Accessibility trust withheld, as on a desktop that has no such thing).

namespace {

// Compared whole with status(), so this text and the controller's must change together.
const QString KeyTapRefusedText = QStringLiteral(
    "System HUD replacement is unavailable: the window system did not let Tessaryn take the media keys. Another "
    "program may hold them; close it, then try again.");

class X11KeyControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_PEER_PROGRAM(X11TestServer::available(), "Xvfb");
        QString why;
        ASSERT_TRUE(m_server.start(&why)) << why.toStdString();
        m_keyboard = std::make_unique<X11TestClient>(m_server.display());
        // Checks the starting condition: a tap obtained below cannot be owed to Accessibility
        // trust.
        ASSERT_FALSE(m_host.accessibility().isProcessTrusted());
    }

    // Not part of SetUp, so that a test can choose the display or let another client grab a key
    // first.
    void startController(const QString &display)
    {
        m_keys = std::make_unique<X11HardwareKeys>(display);
        Platform platform = m_host.platform();
        // Only the keys are replaced; the rest stays simulated. The pointer does not own them, so
        // m_keys must outlive the system and the controller.
        platform.keys = m_keys.get();
        m_system = std::make_unique<SystemController>(m_time, m_time, platform);
        // Set before start(), so that a HUD raised while starting is recorded too.
        m_system->onHUD = [this](const HUD &hud) { m_huds.append(hud); };
        m_system->start(true);
        // Virtual time does not advance by itself; pending work is run here, before the controller
        // is built on the system.
        m_time.runPending();
        m_controller = std::make_unique<HardwareKeyController>(*m_system, platform);
    }

    void TearDown() override
    {
        // Users go before what they use. Left to the destructor, m_huds, declared last, would go
        // before the system whose onHUD appends to it.
        m_controller.reset();
        m_system.reset();
        m_keys.reset();
    }

    VirtualTime m_time;
    // Built with m_time, which must therefore be declared before it.
    SimulatedHost m_host{m_time};
    X11TestServer m_server;
    std::unique_ptr<X11TestClient> m_keyboard;
    std::unique_ptr<X11HardwareKeys> m_keys;
    std::unique_ptr<SystemController> m_system;
    std::unique_ptr<HardwareKeyController> m_controller;
    QList<HUD> m_huds;
};

} // namespace

TEST_F(X11KeyControllerTest, AVolumeKeyIsServedWithoutAccessibilityAndTheKeysGoBackWhenSwitchedOff)
{
    startController(m_server.display());
    const double before = m_system->state().volume;
    m_controller->start(true);
    ASSERT_TRUE(m_controller->available()) << m_controller->status().toStdString();
    EXPECT_EQ(m_controller->status(),
              QStringLiteral("System HUD replacement is active for volume, mute. Other hardware "
                             "keys and unsupported controls keep the desktop's usual behaviour."));

    m_keyboard->tap(X11TestClient::RaiseVolume);
    // The key comes through a real server, so this waits in real time although the services run on
    // virtual time.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !m_huds.isEmpty(); }, 10000));
    // One press is a sixteenth of the range: from 0.5, for example, to 0.5625.
    EXPECT_NEAR(m_system->state().volume, before + 1.0 / 16, 1e-6);
    EXPECT_EQ(m_huds.constLast().kind, HUDKind::volume);
    EXPECT_EQ(m_host.keys().systemIndicators(), 0);

    X11TestClient other(m_server.display());
    EXPECT_FALSE(other.grab(X11TestClient::RaiseVolume));
    m_controller->start(false);
    EXPECT_EQ(m_controller->status(), HardwareKeyController::offText());
    EXPECT_TRUE(other.grab(X11TestClient::RaiseVolume));
}

TEST_F(X11KeyControllerTest, AKeyHeldByAnotherProgramReportsReplacementUnavailable)
{
    X11TestClient daemon(m_server.display());
    // The volume keys stay free, yet holding this one key is enough to make replacement
    // unavailable.
    ASSERT_TRUE(daemon.grab(X11TestClient::BrightnessUp));
    startController(m_server.display());
    m_controller->start(true);
    EXPECT_FALSE(m_controller->available());
    EXPECT_FALSE(m_controller->hasTap());
    EXPECT_EQ(m_controller->status(), KeyTapRefusedText);

    // The next start after the other program let go succeeds.
    daemon.ungrab(X11TestClient::BrightnessUp);
    // Retries on the same controller, which must not be left stuck by the earlier refusal.
    m_controller->requestAccessAndStart();
    EXPECT_TRUE(m_controller->available()) << m_controller->status().toStdString();
}

TEST_F(X11KeyControllerTest, WithoutADisplayReplacementWaitsForInputMonitoring)
{
    startController(QString());
    m_controller->start(true);
    EXPECT_FALSE(m_controller->available());
    // Without a display the controller reports missing access, not the refused-keys text, and
    // asking again changes nothing.
    EXPECT_EQ(m_controller->status(), HardwareKeyController::inputMonitoringRequiredText());
    m_controller->requestAccessAndStart();
    EXPECT_EQ(m_controller->status(), HardwareKeyController::inputMonitoringRequiredText());
}
