/*
 * Runs a whole store against a simulated host to check when hardware volume keys are taken over
 * and when they are left to the system. A JSON scenario grants the permissions, adds an audio
 * device and presses keys; preferences decide whether the store wants the keys. Permissions and
 * preferences are set before startStore(). The outcome is read from both sides: the store's volume
 * and HUD, and the host's count of live taps and of indicators the system itself showed.
 */
#include "Platform/Simulated/SimulatedHardwareKeys.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"
#include "Store/Store.h"
#include "TestSupport/Store/StoreFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class HardwareKeyStoreTest : public StoreFixture
{
protected:
    // Only checks the directory. Starting the store is left to the tests, because the scenario and
    // preferences have to be ready first.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
};

} // namespace

TEST_F(HardwareKeyStoreTest, AScenarioVolumeKeyIsServedAndShowsThePanelsHUD)
{
    Preferences preferences;
    preferences.replaceSystemHUDs = true;
    preferences.enablePrivateAPIs = true;
    ASSERT_TRUE(m_host.applyScenario(R"({"accessibility": {"trusted": true}, "keys": {"inputMonitoring": true},
        "audio": {"devices": [{"id": 40, "name": "Built-in Speakers", "uid": "BuiltInSpeakerDevice",
        "volume": 0.5}]}})"));
    startStore(preferences);
    m_time.advance(100ms);
    ASSERT_TRUE(m_store->hardwareKeys().available()) << m_store->hardwareKeys().status().toStdString();
    EXPECT_FALSE(m_store->hud().has_value());

    ASSERT_TRUE(m_host.applyScenario(R"({"keys": {"press": ["soundUp"]}})"));
    EXPECT_EQ(m_host.keys().systemIndicators(), 0) << "the system's own indicator did not show";
    // One press raises the volume by a sixteenth: 0.5 + 0.0625 = 0.5625.
    EXPECT_NEAR(m_store->system().state().volume, 0.5625, 1e-6);
    ASSERT_TRUE(m_store->hud().has_value());
    EXPECT_EQ(m_store->hud()->kind, HUDKind::volume);
    // value_or(-1) makes a missing value fail this comparison instead of reading an empty
    // optional.
    EXPECT_NEAR(m_store->hud()->value.value_or(-1), 0.5625, 1e-6);

    // With the volume HUD switched off the store lets the volume keys go back to the system.
    preferences = m_store->preferences();
    preferences.enableVolumeHUD = false;
    m_store->setPreferences(preferences);
    m_store->savePreferences();
    ASSERT_TRUE(m_host.applyScenario(R"({"keys": {"press": ["soundDown"]}})"));
    // The count runs on from the 0 checked above, so 1 means that just this second press reached
    // the system.
    EXPECT_EQ(m_host.keys().systemIndicators(), 1);

    // Turning replacement off removes the tap.
    preferences.replaceSystemHUDs = false;
    m_store->setPreferences(preferences);
    m_store->savePreferences();
    EXPECT_EQ(m_host.keys().liveTaps(), 0);
    EXPECT_EQ(m_store->hardwareKeys().status(), HardwareKeyController::offText());
}

TEST_F(HardwareKeyStoreTest, WithoutPrivateIntegrationsTheTapStaysOff)
{
    Preferences preferences;
    preferences.replaceSystemHUDs = true;
    preferences.enablePrivateAPIs = false;
    // Both permissions are granted, so the private API preference alone is left to keep the tap
    // off.
    ASSERT_TRUE(m_host.applyScenario(R"({"accessibility": {"trusted": true}, "keys": {"inputMonitoring": true}})"));
    startStore(preferences);
    EXPECT_FALSE(m_store->hardwareKeys().isEnabled());
    EXPECT_EQ(m_host.keys().liveTaps(), 0);
    // With no tap in place the press is not consumed, and the system answers it with its own
    // indicator.
    EXPECT_FALSE(m_host.keys().press(0));
    EXPECT_EQ(m_host.keys().systemIndicators(), 1);
}
