/*
 * Compares what the keys report in three states of the bus: no portal, a portal that answers, and
 * no connection at all. Each fixture test gets its own bus in SetUp; makeKeys connects to it and
 * returns once the portal question is settled or 15 seconds have passed. In all three states a
 * reason for being unavailable is expected. Finding a portal therefore changes the version and the
 * wording, but still gives no tap.
 */
#include "Platform/Linux/WaylandSessionKeys.h"

#include "DesktopPeers.h"
#include "Platform/Linux/LinuxBus.h"
#include "TestSupport/App/AppProcess.h"
#include "TestSupport/Fixtures.h"

#include <QtCore/QUuid>

#include <gtest/gtest.h>

// The keys of a Wayland session against a session bus of the test's own: with the desktop's
// portal offering global shortcuts (a dbusmock stand-in of it), and without any portal.

namespace {

class WaylandSessionKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_DESKTOP_PEERS();
        m_peers = std::make_unique<DesktopPeers>();
        m_bus = m_peers->startBus();
        ASSERT_TRUE(m_bus);
    }

    void TearDown() override
    {
        // An empty name means that makeKeys did not run, so there is nothing to disconnect. The
        // connection goes before the peers that started the bus.
        if (!m_connection.isEmpty())
            LinuxBus::disconnect(m_connection);
        m_peers.reset();
    }

    std::unique_ptr<WaylandSessionKeys> makeKeys()
    {
        // Each call takes a new name, so the second keys of a test cannot meet the connection of
        // the first.
        m_connection = QStringLiteral("wayland-keys-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto keys = std::make_unique<WaylandSessionKeys>(LinuxBus::connect(m_bus->address, m_connection));
        // ASSERT_TRUE cannot be used in a function that returns a value, so after a timeout the
        // keys are still returned and the caller's checks run.
        EXPECT_TRUE(AppProcess::waitUntil([&] { return keys->portalAnswered(); }, 15000));
        return keys;
    }

    std::unique_ptr<DesktopPeers> m_peers;
    DesktopPeers::Bus *m_bus = nullptr;
    QString m_connection;
};

} // namespace

TEST_F(WaylandSessionKeysTest, NoTapIsEverMadeAndTheReasonSaysWhetherThePortalOffersGlobalShortcuts)
{
    const QString keep = QStringLiteral("on a Wayland session the desktop keeps the volume and brightness keys");
    {
        SCOPED_TRACE("no portal");
        const std::unique_ptr<WaylandSessionKeys> keys = makeKeys();
        EXPECT_FALSE(keys->globalShortcutsVersion());
        EXPECT_EQ(keys->portalDetail(),
                  QStringLiteral("no GlobalShortcuts portal: org.freedesktop.DBus.Error.ServiceUnknown"));
        ASSERT_TRUE(keys->unavailableReason());
        EXPECT_TRUE(keys->unavailableReason()->startsWith(keep));
        EXPECT_TRUE(keys->unavailableReason()->endsWith(QStringLiteral("offers no global shortcuts either.")));
        EXPECT_FALSE(keys->preflightListenEventAccess());
        EXPECT_FALSE(keys->requestListenEventAccess());
        EXPECT_FALSE(keys->createActiveTap([](const KeyTapEvent &) { return HardwareKeys::Disposition::consume; }));
    }
    {
        SCOPED_TRACE("KDE's portal");
        ASSERT_TRUE(m_peers->startMock(m_bus->address,
                                       Fixtures::path(QStringLiteral("dbus/global_shortcuts_portal.py")),
                                       WaylandSessionKeys::portalService()));
        // makeKeys overwrites m_connection and TearDown disconnects only the last name, so the
        // first one has to be dropped here.
        LinuxBus::disconnect(m_connection);
        const std::unique_ptr<WaylandSessionKeys> keys = makeKeys();
        EXPECT_EQ(keys->globalShortcutsVersion(), std::optional<uint>(1));
        EXPECT_EQ(keys->portalDetail(), QStringLiteral("GlobalShortcuts version 1"));
        ASSERT_TRUE(keys->unavailableReason());
        EXPECT_TRUE(keys->unavailableReason()->startsWith(keep));
        EXPECT_TRUE(keys->unavailableReason()->contains(QStringLiteral("cannot take these keys away")));
        EXPECT_FALSE(keys->createActiveTap([](const KeyTapEvent &) { return HardwareKeys::Disposition::consume; }));
    }
}

TEST_F(WaylandSessionKeysTest, WithoutASessionBusThePortalIsNotAsked)
{
    // No connection is registered in Qt under this name, so the object is disconnected from the
    // start and the answer must be there without waiting.
    const WaylandSessionKeys keys{QDBusConnection(QStringLiteral("never-connected"))};
    EXPECT_TRUE(keys.portalAnswered());
    EXPECT_EQ(keys.portalDetail(), QStringLiteral("no session bus"));
    ASSERT_TRUE(keys.unavailableReason());
}
