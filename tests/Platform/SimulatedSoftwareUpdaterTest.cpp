/*
 * Checks the simulated update framework through the controllers it makes, with virtual time
 * standing in for the length of an update check. A controller passes requests to the framework and
 * reports back by signals, while the framework keeps the counts and switches, so each test looks
 * at both sides. A controller must be started before a check counts.
 */
#include "Platform/Simulated/SimulatedSoftwareUpdater.h"

#include "TestSupport/VirtualTime.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

TEST(SimulatedSoftwareUpdaterTest, AControllerStartsChecksAndReportsTheSwitches)
{
    VirtualTime time;
    SimulatedSoftwareUpdater framework(time);
    std::unique_ptr<SoftwareUpdaterController> controller = framework.makeController();
    QSignalSpy canCheck(controller.get(), &SoftwareUpdaterController::canCheckForUpdatesChanged);
    QSignalSpy checks(controller.get(), &SoftwareUpdaterController::automaticallyChecksForUpdatesChanged);
    QSignalSpy allows(controller.get(), &SoftwareUpdaterController::allowsAutomaticUpdatesChanged);

    // The current values before the start: nothing can be checked yet; installation is allowed.
    controller->announceCurrentValues();
    ASSERT_EQ(canCheck.count(), 1);
    EXPECT_FALSE(canCheck.last().at(0).toBool());
    EXPECT_TRUE(allows.last().at(0).toBool());
    controller->checkForUpdates();
    EXPECT_EQ(framework.checkCount(), 0);

    EXPECT_EQ(controller->start(), std::nullopt);
    EXPECT_TRUE(canCheck.last().at(0).toBool());
    controller->checkForUpdates();
    EXPECT_EQ(framework.checkCount(), 1);
    EXPECT_FALSE(canCheck.last().at(0).toBool());
    // The check ends only when virtual time passes its duration, so checking stays disallowed
    // until this step.
    time.advance(std::chrono::milliseconds(SimulatedSoftwareUpdater::CheckDurationMilliseconds));
    EXPECT_TRUE(canCheck.last().at(0).toBool());

    controller->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(checks.last().at(0).toBool());
    EXPECT_TRUE(framework.automaticallyChecksForUpdates());

    // Refused switches and downloads the configuration does not allow stay as they are.
    framework.setRefusesSwitches(true);
    controller->setAutomaticallyChecksForUpdates(false);
    EXPECT_TRUE(framework.automaticallyChecksForUpdates());
    // Lifting the refusal first leaves the disallowed automatic updates as the one reason for the
    // next switch to stay off.
    framework.setRefusesSwitches(false);
    framework.setAllowsAutomaticUpdates(false);
    controller->setAutomaticallyDownloadsUpdates(true);
    EXPECT_FALSE(framework.automaticallyDownloadsUpdates());
}

TEST(SimulatedSoftwareUpdaterTest, AFailingStartAndAControllerGoneMidCheck)
{
    VirtualTime time;
    SimulatedSoftwareUpdater framework(time);
    framework.setStartError(QStringLiteral("No feed."));
    // The temporary controller lives until the end of this statement. A failed start returns the
    // configured text and is not counted.
    EXPECT_EQ(framework.makeController()->start(), QStringLiteral("No feed."));
    EXPECT_EQ(framework.startCount(), 0);

    framework.setStartError(std::nullopt);
    {
        std::unique_ptr<SoftwareUpdaterController> controller = framework.makeController();
        ASSERT_EQ(controller->start(), std::nullopt);
        controller->checkForUpdates();
    }
    // The framework finishes its check without the controller that asked.
    EXPECT_TRUE(framework.isChecking());
    time.advance(std::chrono::seconds(3));
    EXPECT_FALSE(framework.isChecking());
}
