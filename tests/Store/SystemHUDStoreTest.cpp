/*
 * Drives a store over a simulated host and checks which HUD it shows when the volume or the lock
 * state changes. Each test starts the store, changes the host through a scenario or the session
 * monitor, then reads the HUD and the system state back from the store. Volume changes are read
 * after m_time has advanced 100 ms, lock changes directly after the call.
 */
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Services/System/SystemController.h"
#include "Store/Store.h"
#include "TestSupport/Store/StoreFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SystemHUDStoreTest : public StoreFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
};

} // namespace

TEST_F(SystemHUDStoreTest, AVolumeChangeInTheScenarioShowsTheVolumeHUD)
{
    startStore();
    EXPECT_FALSE(m_store->hud().has_value()) << "starting raises no HUD";
    ASSERT_TRUE(m_host.applyScenario(R"({"audio": {"devices": [{"id": 40, "name": "Built-in Speakers",
        "uid": "BuiltInSpeakerDevice", "volume": 0.8}]}})"));
    m_time.advance(100ms);
    ASSERT_TRUE(m_store->hud().has_value());
    EXPECT_EQ(m_store->hud()->kind, HUDKind::volume);
    EXPECT_EQ(m_store->hud()->title, QStringLiteral("Volume"));
    // A HUD without a value becomes -1 and fails the comparison.
    EXPECT_NEAR(m_store->hud()->value.value_or(-1), 0.8, 1e-6);

    Preferences preferences = m_store->preferences();
    preferences.enableVolumeHUD = false;
    m_store->setPreferences(preferences);
    m_store->savePreferences();
    EXPECT_FALSE(m_store->hud().has_value()) << "a HUD the switch no longer lets through goes at once";
    ASSERT_TRUE(m_host.applyScenario(R"({"audio": {"devices": [{"id": 40, "name": "Built-in Speakers",
        "uid": "BuiltInSpeakerDevice", "volume": 0.3}]}})"));
    m_time.advance(100ms);
    EXPECT_FALSE(m_store->hud().has_value()) << "the volume switch is off";
    // The new volume did reach the store, so the missing HUD is due to the preference and not to a
    // scenario without effect.
    EXPECT_NEAR(m_store->system().state().volume, 0.3, 1e-6);
}

TEST_F(SystemHUDStoreTest, LockingCollapsesThePanelAndRaisesTheLockHUDs)
{
    Preferences preferences;
    preferences.showOnLockScreen = true;
    startStore(preferences);
    ASSERT_TRUE(m_store->system().state().lockStateKnown);
    // Expanded first, so that the collapse checked below is a real change.
    m_store->expand();
    m_host.session().setScreenLocked(true);
    EXPECT_FALSE(m_store->isExpanded()) << "locking collapses the panel";
    EXPECT_TRUE(m_store->system().state().isLocked);
    ASSERT_TRUE(m_store->hud().has_value());
    EXPECT_EQ(m_store->hud()->title, QStringLiteral("Locked"));

    m_time.advance(1s);
    m_host.session().setScreenLocked(false);
    EXPECT_FALSE(m_store->system().state().isLocked);
    // A HUD left from locking would pass this too; the title tells them apart.
    ASSERT_TRUE(m_store->hud().has_value());
    EXPECT_EQ(m_store->hud()->title, QStringLiteral("Unlocked"));
}
