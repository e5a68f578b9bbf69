/*
 * Checks how the Permissions page words each access, which buttons it offers and what they do.
 * State starts in the simulated host or in a settings file written by prepare(), passes through
 * the activity controllers and ends as a status text and buttons in a row; clicks go back to the
 * store, the host or the URL opener. A change made in the host does not reach an open page by
 * itself: the test calls refreshAccess() or refreshCalendar(), or clicks a button that reads the
 * state again.
 */
#include "Ui/Settings/Pages/MivoPermissionsPage.h"

#include "Platform/CalendarAuthorization.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedSettingsPanels.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/CalendarActivity.h"
#include "SettingsPageFixture.h"
#include "Store/MivoStore.h"
#include "TestSupport/PrivateFiles.h"
#include "Ui/Settings/Common/MivoPermissionAccess.h"
#include "Ui/Settings/Common/MivoPermissionRow.h"
#include "Ui/Settings/Common/MivoSettingsToggle.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

using MivoPermissionsPageTest = SettingsPageFixture;

// Compared with the calendar's authorization text as a whole, so it must match that text word for
// word.
const QString NeedsReview = QStringLiteral("Saved calendar settings need review");

// Finds a button by its exact title and passes over hidden ones, since actions() can hold buttons
// that do not apply at the moment. isHidden() is used because it stays false for a button whose
// window has not been shown, where isVisible() would be false as well. Null means the row does not
// offer the action, and several tests rely on that.
QPushButton *action(MivoPermissionRow *row, const QString &title)
{
    for (QPushButton *button : row->actions()) {
        if (button->text() == title && !button->isHidden())
            return button;
    }
    return nullptr;
}

// A launch whose saved calendar exclusions are damaged, with full calendar access.
class MivoPermissionsPageReviewTest : public SettingsPageFixture
{
protected:
    // The file is valid JSON, but 42 stands where a list of identifiers belongs. Full access is
    // granted as well, so the status comes from the damaged setting and not from a missing
    // permission.
    void prepare() override
    {
        PrivateFiles::writeFile(dataDirectory() + QStringLiteral("/calendar-settings.json"),
                                R"({"excludedCalendarIdentifiers": 42})");
        m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    }
};

// A launch that saved native notifications as switched on.
class MivoPermissionsPageNativeTest : public SettingsPageFixture
{
protected:
    // The setting comes in from a file, as after an earlier run, so the page meets it already
    // switched on.
    void prepare() override
    {
        PrivateFiles::writeFile(dataDirectory() + QStringLiteral("/activity-settings.json"),
                                R"({"nativeNotificationsEnabled": true})");
    }
};

} // namespace

TEST_F(MivoPermissionsPageTest, TheRowsShowEachAccessInWordsWithItsButtons)
{
    open(MivoSettingsPage::permissions);
    const ActivityController &activities = store().activities();
    // The calendar and notification statuses are read from the controllers, so this list fixes the
    // order, the wording around them and the buttons. Which statuses disable the calendar request
    // is tested on its own below.
    EXPECT_EQ(
        describe(view().page()),
        (QStringList{
            "# Access",
            "Permission Calendar [" + activities.calendarActivity().calendarAuthorization() + "]: Request Access"
                + (MivoPermissionsPage::calendarRequestDisabled(activities.calendarActivity().calendarAuthorization())
                       ? " (disabled)"
                       : "")
                + ", Open Calendar Settings…",
            "Permission Notifications [" + activities.notifications().notificationAuthorization()
                + "]: Allow Notifications, Open Notification Settings…",
            "Permission Notification monitoring [Not allowed]: Request Access, Open Accessibility Settings…",
            "# System integrations",
            "Toggle Enable private system integrations: on",
            "Note[info.circle]: Uses undocumented system interfaces for features such as Now Playing, "
            "brightness, and Do Not Disturb. Support varies by hardware and desktop version. An update can "
            "disable these features.",
            "Note: This switch does not bypass system permissions or lock-screen security.",
        }));

    // Trusted: the row reads "Allowed" and offers only the settings.
    m_host.accessibility().setTrusted(true);
    // setTrusted() changes only the simulated host; this call makes the page read it again.
    view().refreshAccess();
    EXPECT_EQ(describeRow(page<MivoPermissionsPage>().accessibilityRow()),
              QStringLiteral("Permission Notification monitoring [Allowed]: Open Accessibility Settings…"));
}

TEST_F(MivoPermissionsPageTest, TheCalendarRequestIsOfferedExactlyWhereAccessCanBeAskedFor)
{
    // The rule works on the status text itself. "Authorized" keeps the request enabled, while
    // statuses that asking cannot change disable it.
    const struct
    {
        const char *status;
        bool disabled;
    } cases[] = {
        {"Not requested", false}, {"Authorized", false},
        {"Denied", false},        {"Write-only — reading unavailable", false},
        {"Restricted", true},     {"Unavailable", true},
        {"Disabled", true},       {"Saved calendar settings need review", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MivoPermissionsPage::calendarRequestDisabled(QString::fromUtf8(c.status)), c.disabled) << c.status;

    // In the page: turning the calendar off disables the request; its settings button still opens its panel.
    open(MivoSettingsPage::permissions);
    change([](MivoPreferences &p) { p.enableCalendar = false; });
    // Brings the calendar's status in line with the changed preference before the row is read.
    store().activities().calendarActivity().refreshCalendar();
    MivoPermissionRow *calendar = page<MivoPermissionsPage>().calendarRow();
    EXPECT_EQ(calendar->status(), QStringLiteral("Disabled"));
    // The request stays in the row, greyed out. action() still finds it, because disabled is not
    // the same as hidden.
    EXPECT_FALSE(action(calendar, QStringLiteral("Request Access"))->isEnabled());
    action(calendar, QStringLiteral("Open Calendar Settings…"))->click();
    // This is the first address opened in the test. Later clicks add to the same list, so each
    // check reads last().
    ASSERT_EQ(m_host.urlOpener().opened().size(), 1);
    EXPECT_EQ(m_host.urlOpener().opened().last().toString(),
              SimulatedSettingsPanels::address(SettingsPanels::Panel::calendars));
    action(page<MivoPermissionsPage>().notificationsRow(), QStringLiteral("Open Notification Settings…"))->click();
    EXPECT_EQ(m_host.urlOpener().opened().last().toString(),
              SimulatedSettingsPanels::address(SettingsPanels::Panel::notifications));
    action(page<MivoPermissionsPage>().accessibilityRow(), QStringLiteral("Open Accessibility Settings…"))->click();
    EXPECT_EQ(m_host.urlOpener().opened().last().toString(),
              SimulatedSettingsPanels::address(SettingsPanels::Panel::accessibility));
}

TEST_F(MivoPermissionsPageTest, AskingForAccessibilityReadsTheTrustAgainRightAfter)
{
    open(MivoSettingsPage::permissions);
    MivoPermissionRow *row = page<MivoPermissionsPage>().accessibilityRow();
    m_host.accessibility().setTrusted(true);
    // The page was opened before the trust changed and has not been refreshed, so the row still
    // offers the request. The click alone has to bring the new state in.
    action(row, QStringLiteral("Request Access"))->click();
    EXPECT_EQ(row->status(), QStringLiteral("Allowed"));
    EXPECT_EQ(action(row, QStringLiteral("Request Access")), nullptr);
}

TEST_F(MivoPermissionsPageTest, ThePrivateIntegrationsSwitchSavesAtOnce)
{
    open(MivoSettingsPage::permissions);
    MivoSettingsToggle *toggle = page<MivoPermissionsPage>().privateIntegrationsToggle();
    // Taken before the click, so that one click can be matched to exactly one save.
    const int saves = m_saves;
    toggle->button()->click();
    EXPECT_EQ(m_saves, saves + 1);
    EXPECT_FALSE(savedJson().value(QStringLiteral("enablePrivateAPIs")).toBool());
    // After a reset the switch shows the default again.
    store().resetPreferences();
    // The same toggle is read after the reset, so it has to follow the store and not just its own
    // clicks.
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(MivoPermissionsPageReviewTest, TheSourceRecoveryStandsBetweenCalendarAndNotificationsOnlyWhileNeeded)
{
    // Refreshed before open(), so the page is built with the review state already in force.
    store().activities().calendarActivity().refreshCalendar();
    ASSERT_EQ(store().activities().calendarActivity().calendarAuthorization(), NeedsReview);
    open(MivoSettingsPage::permissions);
    const QStringList rows = describe(view().page());
    // Rows 1 to 3 are read by index below; row 0 is the "# Access" heading.
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[1], "Permission Calendar [" + NeedsReview + "]: Request Access (disabled), Open Calendar Settings…");
    EXPECT_EQ(rows[2], QStringLiteral("Calendar source recovery"));
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("Permission Notifications")));
    ASSERT_NE(page<MivoPermissionsPage>().recovery(), nullptr);

    // Confirming the reset leaves the review state, and the recovery goes.
    store().activities().calendarActivity().setExcludedCalendarIdentifiers({});
    // The empty list replaces the damaged value, which ends the review state without a refresh.
    EXPECT_NE(store().activities().calendarActivity().calendarAuthorization(), NeedsReview);
    // Asked for again through the page. A recovery pointer kept from before the reset must not be
    // used here.
    EXPECT_EQ(page<MivoPermissionsPage>().recovery(), nullptr);
    EXPECT_FALSE(describe(view().page()).contains(QStringLiteral("Calendar source recovery")));
}

TEST_F(MivoPermissionsPageNativeTest, WithNativeAlertsOnTheRowOffersToStopThem)
{
    open(MivoSettingsPage::permissions);
    // Shows that the saved file was taken in; without that the row would have no alerts to stop.
    ASSERT_TRUE(store().activities().notifications().nativeNotificationsEnabled());
    MivoPermissionRow *row = page<MivoPermissionsPage>().notificationsRow();
    EXPECT_EQ(action(row, QStringLiteral("Allow Notifications")), nullptr);
    QPushButton *stop = action(row, QStringLiteral("Stop System Alerts"));
    // Stops the test before the click when the button is missing, since action() then gives null.
    ASSERT_NE(stop, nullptr);
    stop->click();
    EXPECT_FALSE(store().activities().notifications().nativeNotificationsEnabled());
    // The two buttons change places on the same row straight after the click, with no refresh in
    // between.
    EXPECT_NE(action(row, QStringLiteral("Allow Notifications")), nullptr);
    EXPECT_EQ(action(row, QStringLiteral("Stop System Alerts")), nullptr);
}
