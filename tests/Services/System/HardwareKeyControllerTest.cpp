#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"

#include "TestSupport/FakePlatform.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

TEST(HardwareKeyControllerTest, StartsOffWithBothKeyGroupsAllowed)
{
    VirtualTime time;
    FakePlatform host;
    SystemController system(time, time, host.platform());
    HardwareKeyController keys(system, host.platform());
    EXPECT_EQ(keys.status(), QStringLiteral("System HUD replacement is off."));
    EXPECT_FALSE(keys.available());
    EXPECT_TRUE(keys.volumeEnabled());
    EXPECT_TRUE(keys.brightnessEnabled());
    EXPECT_FALSE(keys.isEnabled());
}

TEST(HardwareKeyControllerTest, SwitchingOnWithoutAccessibilityTrustAsksForItAndSwitchingOffReportsOff)
{
    VirtualTime time;
    FakePlatform host;
    SystemController system(time, time, host.platform());
    HardwareKeyController keys(system, host.platform());

    keys.start(true);
    EXPECT_TRUE(keys.isEnabled());
    EXPECT_FALSE(keys.available());
    EXPECT_EQ(
        keys.status(),
        QStringLiteral("System HUD replacement requires Accessibility access. Use Grant Access, allow Tessaryn in "
                       "System Settings > Privacy & Security > Accessibility, then try again."));

    // A category change clears the failure but leaves the sentence, since nothing is served.
    keys.setVolumeEnabled(false);
    keys.categoryChanged(true);
    EXPECT_FALSE(keys.volumeEnabled());
    EXPECT_TRUE(keys.status().startsWith(QStringLiteral("System HUD replacement requires Accessibility")));

    keys.start(false);
    EXPECT_FALSE(keys.isEnabled());
    EXPECT_EQ(keys.status(), QStringLiteral("System HUD replacement is off."));
    keys.start(true);
    keys.stop();
    EXPECT_EQ(keys.status(), QStringLiteral("System HUD replacement is off."));
}
