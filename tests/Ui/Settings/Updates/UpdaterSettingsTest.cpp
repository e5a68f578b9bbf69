/*
 * Checks the update rows of the settings window by building an Updater over a simulated framework,
 * taking its panel from StoreUpdatesPanel::of, and letting UpdaterSettings::addTo fill a
 * SettingsSection. A click travels from the row through the panel to the framework, and the tests
 * then read both ends: the framework's flags and counters, and what the row shows. Where the start
 * itself matters, the framework is prepared before the Updater, because the Updater's state is
 * read straight after its construction. Virtual time decides when a check ends.
 */
#include "Ui/Settings/Updates/UpdaterSettings.h"

#include "Platform/Simulated/SimulatedSoftwareUpdater.h"
#include "Services/Updates/Updater.h"
#include "Store/StoreUpdatesPanel.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/UpdaterLaunches.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsToggle.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

Updater::Launch releaseLaunch() { return UpdaterLaunches::release(); }

// The pointers are borrowed from the section, so they are good only while it lives; a null one
// means the row was absent or of another type.
struct Rows
{
    SettingsToggle *checks = nullptr;
    SettingsToggle *downloads = nullptr;
    QPushButton *check = nullptr;
    SettingsNote *status = nullptr;
};

// Rows are found by position, so a row inserted or moved in UpdaterSettings must be followed here.
// A wrong count is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value, and the early return then hands back null pointers instead of indexing past the end.
Rows rowsOf(const SettingsSection &section)
{
    const QList<QWidget *> rows = section.rows();
    EXPECT_EQ(rows.size(), 4);
    Rows found;
    if (rows.size() != 4)
        return found;
    found.checks = qobject_cast<SettingsToggle *>(rows[0]);
    found.downloads = qobject_cast<SettingsToggle *>(rows[1]);
    found.check = rows[2]->findChild<QPushButton *>();
    found.status = qobject_cast<SettingsNote *>(rows[3]);
    return found;
}

} // namespace

TEST(UpdaterSettingsTest, WithoutAControllerEveryControlIsOffAndTheStatusSaysWhy)
{
    Updater::Launch launch = releaseLaunch();
    // A development launch is what keeps the updater off here; the framework is handed over all
    // the same, so the zero start count at the end shows that it was not started.
    launch.isDevelopment = true;
    VirtualTime time;
    SimulatedSoftwareUpdater framework(time);
    Updater updater(launch, &framework);
    SettingsSection section;
    UpdaterSettings::addTo(section, StoreUpdatesPanel::of(updater));
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    section.show();
    const Rows rows = rowsOf(section);
    ASSERT_NE(rows.status, nullptr);
    EXPECT_EQ(rows.checks->title(), QStringLiteral("Automatically check for updates"));
    EXPECT_EQ(rows.downloads->title(), QStringLiteral("Automatically download and install updates"));
    EXPECT_EQ(rows.check->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_FALSE(rows.checks->isEnabled());
    EXPECT_FALSE(rows.downloads->isEnabled());
    EXPECT_FALSE(rows.check->isEnabled());
    EXPECT_EQ(rows.status->text(), Updater::offForDevelopmentText());
    EXPECT_EQ(framework.startCount(), 0);
}

TEST(UpdaterSettingsTest, TheSwitchesShowWhatTheFrameworkReportsBack)
{
    VirtualTime time;
    SimulatedSoftwareUpdater framework(time);
    Updater updater(releaseLaunch(), &framework);
    ASSERT_TRUE(updater.hasController()) << updater.status().toStdString();
    SettingsSection section;
    UpdaterSettings::addTo(section, StoreUpdatesPanel::of(updater));
    const Rows rows = rowsOf(section);
    ASSERT_NE(rows.status, nullptr);
    EXPECT_EQ(rows.status->text(), Updater::releaseRunningText(framework.name()));
    EXPECT_TRUE(rows.checks->isEnabled());
    EXPECT_TRUE(rows.downloads->isEnabled());

    // The switch starts off, so this click turns it on; the framework's flag and the switch are
    // both read, as either could change without the other.
    rows.checks->button()->click();
    EXPECT_TRUE(framework.automaticallyChecksForUpdates());
    EXPECT_TRUE(rows.checks->isChecked());

    // A change the framework does not take shows the old value again.
    framework.setRefusesSwitches(true);
    // This click asks for off. The refusing framework stays at true, and the switch has to return
    // to true with it.
    rows.checks->button()->click();
    EXPECT_TRUE(framework.automaticallyChecksForUpdates());
    EXPECT_TRUE(rows.checks->isChecked());
    framework.setRefusesSwitches(false);

    // Without the allowance automatic installation cannot be turned on.
    framework.setAllowsAutomaticUpdates(false);
    // Nothing is refreshed by hand between the setter and this line, so the row has to follow the
    // framework's change by itself.
    EXPECT_FALSE(rows.downloads->isEnabled());
    framework.setAllowsAutomaticUpdates(true);
    rows.downloads->button()->click();
    EXPECT_TRUE(updater.automaticallyDownloadsUpdates());

    // A check runs; meanwhile no other can start.
    rows.check->click();
    EXPECT_EQ(framework.checkCount(), 1);
    EXPECT_FALSE(rows.check->isEnabled());
    // click() on a disabled QAbstractButton does nothing, so the count stays at 1.
    rows.check->click();
    EXPECT_EQ(framework.checkCount(), 1);
    time.advance(std::chrono::milliseconds(SimulatedSoftwareUpdater::CheckDurationMilliseconds));
    EXPECT_TRUE(rows.check->isEnabled());
}

TEST(UpdaterSettingsTest, AFailedStartLeavesEveryFlagOff)
{
    VirtualTime time;
    SimulatedSoftwareUpdater framework(time);
    // The framework's own flag is on, so the false read from the updater below comes from the
    // failed start and not from a framework that was off anyway.
    framework.setAutomaticallyChecksForUpdates(true);
    framework.setStartError(QStringLiteral("The feed could not be reached."));
    Updater updater(releaseLaunch(), &framework);
    EXPECT_FALSE(updater.hasController());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.allowsAutomaticUpdates());
    EXPECT_EQ(updater.status(), Updater::couldNotStartText());
    SettingsSection section;
    UpdaterSettings::addTo(section, StoreUpdatesPanel::of(updater));
    const Rows rows = rowsOf(section);
    ASSERT_NE(rows.checks, nullptr);
    EXPECT_FALSE(rows.checks->isChecked());
    EXPECT_FALSE(rows.checks->isEnabled());
}

TEST(UpdaterSettingsTest, EveryViewSharesTheUpdatersPanelAndTheRowsOutliveIt)
{
    VirtualTime time;
    SimulatedSoftwareUpdater framework(time);
    auto updater = std::make_unique<Updater>(releaseLaunch(), &framework);
    UpdatesPanel &panel = StoreUpdatesPanel::of(*updater);
    // Compared by address: two calls for one updater must give the same panel object, not two
    // equal ones.
    EXPECT_EQ(&StoreUpdatesPanel::of(*updater), &panel);
    SettingsSection section;
    UpdaterSettings::addTo(section, panel);
    const Rows rows = rowsOf(section);
    ASSERT_NE(rows.status, nullptr);
    ASSERT_TRUE(rows.check->isEnabled());

    // The settings window may stay open while the application lets its updater go.
    updater.reset();
    // The framework was declared before the updater and is still alive, so its flag and counter
    // can show that neither click got through.
    rows.checks->button()->click();
    rows.check->click();
    EXPECT_FALSE(framework.automaticallyChecksForUpdates());
    EXPECT_EQ(framework.checkCount(), 0);
}

TEST(UpdaterSettingsTest, WhereThePackageManagerUpdatesOnlyItsSentenceShows)
{
    // A release bundle whose update configuration is broken, as the installed package's is: the
    // package manager's word stands, not the broken configuration nor a greyed updater.
    const struct
    {
        bool development;
        bool controlPort;
        QString status;
    } cases[] = {
        {false, false, Updater::packageManagerText()},
        {false, true, Updater::packageManagerText()},
        {true, false, Updater::offForDevelopmentText()},
    };
    for (const auto &c : cases) {
        Updater::Launch launch = releaseLaunch();
        launch.bundle.set(BundleInfo::UpdateFeedURLKey, QStringLiteral("https://example.com/feed.xml"));
        launch.updatedByPackageManager = true;
        launch.isDevelopment = c.development;
        // The second case adds a control port and still gets the package manager's sentence; in
        // the third the development launch takes precedence over it.
        if (c.controlPort)
            launch.arguments.append({QStringLiteral("--control-port"), QStringLiteral("4100")});
        Updater updater(launch, nullptr);
        EXPECT_FALSE(updater.offersUpdater());
        EXPECT_EQ(updater.makeMenuItem(&updater), nullptr);
        SettingsSection section;
        UpdaterSettings::addTo(section, StoreUpdatesPanel::of(updater));
        ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
        section.show();
        const QList<QWidget *> rows = section.rows();
        ASSERT_EQ(rows.size(), 1);
        const auto *status = qobject_cast<SettingsNote *>(rows.first());
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), c.status);
        // The search finds disabled and hidden buttons too, so a greyed control would fail here.
        EXPECT_TRUE(section.findChildren<QAbstractButton *>().isEmpty());
    }
}
