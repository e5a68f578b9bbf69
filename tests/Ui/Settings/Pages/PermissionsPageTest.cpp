/*
 * Checks that each row of the Permissions page words its access correctly and offers a request
 * only where asking can change something. The simulated host and files written by prepare() supply
 * the state, the activity controllers turn it into statuses, and the page shows these with
 * matching buttons. Some answers arrive through the scheduler, so the tests move m_time forward
 * before looking at the result. Host changes also need refreshCalendar() or refreshAccess() before
 * the page can show them.
 */
#include "Ui/Settings/Pages/PermissionsPage.h"

#include "Platform/CalendarAuthorization.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedNotifications.h"
#include "Platform/Simulated/SimulatedSettingsPanels.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/CalendarActivity.h"
#include "SettingsPageFixture.h"
#include "Store/Store.h"
#include "TestSupport/PrivateFiles.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/PermissionRow.h"
#include "Ui/Settings/Common/SettingsToggle.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using PermissionsPageTest = SettingsPageFixture;

// The tests compare the calendar's whole status with this text, so the two must stay identical.
const QString NeedsReview = QStringLiteral("Saved calendar settings need review");

// Looks a button up by its exact title and leaves out hidden ones, because a row keeps its buttons
// and hides those that do not apply. isHidden() reports an explicit hide and so works before the
// window is shown. Null stands for "not offered"; callers that go on to click need a button to be
// there.
QPushButton *action(PermissionRow *row, const QString &title)
{
    for (QPushButton *button : row->actions()) {
        if (button->text() == title && !button->isHidden())
            return button;
    }
    return nullptr;
}

// A launch whose saved calendar exclusions are damaged, with full calendar access.
class PermissionsPageReviewTest : public SettingsPageFixture
{
protected:
    // Well-formed JSON with a number in place of the list, so it is the value that is damaged and
    // not the file's syntax. Granting full access leaves the damaged setting as the one reason for
    // the review status.
    void prepare() override
    {
        PrivateFiles::writeFile(dataDirectory() + QStringLiteral("/calendar-settings.json"),
                                R"({"excludedCalendarIdentifiers": 42})");
        m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    }
};

// A packaged launch that saved native notifications as switched on.
class PermissionsPageNativeTest : public SettingsPageFixture
{
protected:
    // The alerts count as on only with all of this in place: a packaged launch, the desktop's
    // authorization and the saved setting. It is set up here so that the launch already finds it.
    void prepare() override
    {
        m_packaged = true;
        m_host.notifications().setAuthorization(NativeNotifications::Authorization::authorized);
        PrivateFiles::writeFile(dataDirectory() + QStringLiteral("/activity-settings.json"),
                                R"({"nativeNotificationsEnabled": true})");
    }
};

// A host whose services are all public (the Linux desktop's).
class PermissionsPagePublicHostTest : public SettingsPageFixture
{
protected:
    // Tells the page that the host has no private interfaces to switch on or off.
    void prepare() override { m_host.status().privateIntegrations = false; }
};

} // namespace

TEST_F(PermissionsPagePublicHostTest, TheIntegrationsSwitchIsNotOffered)
{
    open(SettingsPage::permissions);
    // The switch is not created at all, so code that uses this accessor has to allow for null.
    EXPECT_EQ(page<PermissionsPage>().privateIntegrationsToggle(), nullptr);
    const QStringList rows = describe(view().page());
    // The heading has to go together with its switch. On a failure all rows are printed, one to a
    // line.
    EXPECT_FALSE(rows.contains(QStringLiteral("# System integrations"))) << rows.join(u'\n').toStdString();
    // Shows that the page did produce its rows; an empty list would also pass the check above.
    EXPECT_TRUE(rows.contains(QStringLiteral("# Access")));
}

TEST_F(PermissionsPageTest, TheRowsShowEachAccessInWordsWithItsButtons)
{
    open(SettingsPage::permissions);
    const ActivityController &activities = store().activities();
    // The status text comes from calendarAuthorization() and the request rule takes
    // calendarAccess(), so both views of the same state have to agree. A request that is not
    // offered leaves no trace in the row, not even a disabled button.
    EXPECT_EQ(describe(view().page()),
              (QStringList{
                  "# Access",
                  "Permission Calendar [" + activities.calendarActivity().calendarAuthorization() + "]: "
                      + (PermissionAccess::offersCalendarRequest(activities.calendarActivity().calendarAccess())
                             ? "Request Access, "
                             : "")
                      + "Open Calendar Settings…",
                  // Nothing to allow where there is no notification centre to show them.
                  "Permission Notifications [" + activities.notifications().notificationAuthorization()
                      + "]: Open Notification Settings…",
                  "Permission Notification monitoring [Not allowed]: Request Access, Open Accessibility Settings…",
                  "# System integrations",
                  "Toggle Enable private system integrations: on",
                  "Note[info.circle]: Uses undocumented system interfaces for features such as Now Playing, "
                  "brightness, and Do Not Disturb. Support varies by hardware and desktop version. An update can "
                  "disable these features.",
                  "Note: This switch does not bypass system permissions or lock-screen security.",
              }));

    // Trusted: the row reads "Authorized", as the other rows read granted access, and offers only
    // the settings.
    m_host.accessibility().setTrusted(true);
    // The simulated host does not tell the page about the new trust, so the page is made to read
    // it again.
    view().refreshAccess();
    EXPECT_EQ(describeRow(page<PermissionsPage>().accessibilityRow()),
              QStringLiteral("Permission Notification monitoring [Authorized]: Open Accessibility Settings…"));
}

TEST_F(PermissionsPageTest, TheCalendarRequestIsOfferedExactlyWhereAskingCanChangeSomething)
{
    // "Denied" and "Write-only" still offer the request, because asking can lead to more access.
    // "Authorized" does not, as there is nothing left to gain, and the last four are states that
    // asking cannot change.
    const struct
    {
        const char *status;
        bool offered;
    } cases[] = {
        {"Not requested", true},
        {"Denied", true},
        {"Write-only — reading unavailable", true},
        {"Authorized", false},
        {"Restricted", false},
        {"Unavailable", false},
        {"Disabled", false},
        {"Saved calendar settings need review", false},
    };
    // The rule takes an access value, so each text is first turned back into one. value() needs
    // the text to be known, so the words in the table must match CalendarAccessTexts exactly.
    for (const auto &c : cases)
        EXPECT_EQ(
            PermissionAccess::offersCalendarRequest(CalendarAccessTexts.fromText(QString::fromUtf8(c.status)).value()),
            c.offered)
            << c.status;

    // In the page: turning the calendar off takes the request away; its settings button still opens its panel.
    open(SettingsPage::permissions);
    change([](Preferences &p) { p.enableCalendar = false; });
    // Makes the controller work out its status again from the changed preference.
    store().activities().calendarActivity().refreshCalendar();
    PermissionRow *calendar = page<PermissionsPage>().calendarRow();
    EXPECT_EQ(calendar->status(), QStringLiteral("Disabled"));
    EXPECT_EQ(action(calendar, QStringLiteral("Request Access")), nullptr);
    action(calendar, QStringLiteral("Open Calendar Settings…"))->click();
    // Nothing else has opened an address so far, so the single entry belongs to the click above.
    // The later checks read last() from the same growing list.
    ASSERT_EQ(m_host.urlOpener().opened().size(), 1);
    EXPECT_EQ(m_host.urlOpener().opened().last().toString(),
              SimulatedSettingsPanels::address(SettingsPanels::Panel::calendars));
    action(page<PermissionsPage>().notificationsRow(), QStringLiteral("Open Notification Settings…"))->click();
    EXPECT_EQ(m_host.urlOpener().opened().last().toString(),
              SimulatedSettingsPanels::address(SettingsPanels::Panel::notifications));
    action(page<PermissionsPage>().accessibilityRow(), QStringLiteral("Open Accessibility Settings…"))->click();
    EXPECT_EQ(m_host.urlOpener().opened().last().toString(),
              SimulatedSettingsPanels::address(SettingsPanels::Panel::accessibility));
}

TEST_F(PermissionsPageTest, EveryAccessRequestShownChangesWhatTheWindowShowsWhenClicked)
{
    // Denied first: its refusal is the banner, which a later click would find already showing.
    const struct
    {
        // The host's own status is set here instead of a text, so each case runs the whole way
        // from the host through the controller to the row.
        CalendarAuthorizationStatus status;
        bool offered;
    } cases[] = {
        {CalendarAuthorizationStatus::denied, true},        {CalendarAuthorizationStatus::writeOnly, true},
        {CalendarAuthorizationStatus::notDetermined, true}, {CalendarAuthorizationStatus::restricted, false},
        {CalendarAuthorizationStatus::fullAccess, false},
    };
    for (const auto &c : cases) {
        m_host.calendarAuthorization().setStatus(c.status);
        store().activities().calendarActivity().refreshCalendar();
        // The page is opened anew in each round, after the controller has taken in the new status.
        // Row and button pointers from an earlier round are therefore not reused.
        open(SettingsPage::permissions);
        PermissionRow *row = page<PermissionsPage>().calendarRow();
        // Copied before the click, because the row's own text may have changed by the time a
        // failure message needs it.
        const QString status = row->status();
        QPushButton *request = action(row, QStringLiteral("Request Access"));
        // Checks both directions: a missing request fails a case that offers it, and an unexpected
        // one fails a case that does not.
        ASSERT_EQ(request != nullptr, c.offered) << status.toStdString();
        // Cases without a request are finished here, as there is no button to click.
        if (!request)
            continue;
        // A snapshot of what the window shows. The check after the click asks only that something
        // differs, as the visible answer is not the same for each status.
        const QStringList before = seen();
        // Sends mouse events to the button, so the click takes the path of a user's click and not
        // a direct call to click().
        QTest::mouseClick(request, Qt::LeftButton);
        // The answer comes through the scheduler, never inside the click.
        m_time.advance(1s);
        EXPECT_NE(seen(), before) << status.toStdString();
    }

    // Notifications: where the desktop's alerts cannot be had, no button offers them.
    EXPECT_EQ(action(page<PermissionsPage>().notificationsRow(), QStringLiteral("Allow Notifications")), nullptr);

    // Notification monitoring: the click shows the desktop's prompt; once it is answered the row
    // reads "Authorized" and its request goes.
    PermissionRow *monitoring = page<PermissionsPage>().accessibilityRow();
    // Compared as a difference, so prompts shown earlier in the test do not matter.
    const int prompts = m_host.accessibility().promptCount();
    QTest::mouseClick(action(monitoring, QStringLiteral("Request Access")), Qt::LeftButton);
    EXPECT_EQ(m_host.accessibility().promptCount(), prompts + 1);
    // The prompt is answered through the scheduler. The test does not call setTrusted() itself:
    // the trust read by the next line comes from that answer.
    m_time.advance(1s);
    view().refreshAccess();
    EXPECT_EQ(monitoring->status(), QStringLiteral("Authorized"));
    EXPECT_EQ(action(monitoring, QStringLiteral("Request Access")), nullptr);
}

TEST_F(PermissionsPageTest, AnAuthorizedRowOffersNoRequestAndTakesNoRoomForOne)
{
    // Both accesses are granted before the page opens, so neither row should show a request from
    // the start.
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    store().activities().calendarActivity().refreshCalendar();
    m_host.accessibility().setTrusted(true);
    open(SettingsPage::permissions);
    view().refreshAccess();
    PermissionRow *calendar = page<PermissionsPage>().calendarRow();
    ASSERT_EQ(calendar->status(), QStringLiteral("Authorized"));
    EXPECT_EQ(describeRow(calendar), QStringLiteral("Permission Calendar [Authorized]: Open Calendar Settings…"));
    PermissionRow *monitoring = page<PermissionsPage>().accessibilityRow();
    // One word for granted access, whichever row grants it.
    EXPECT_EQ(describeRow(monitoring),
              QStringLiteral("Permission Notification monitoring [Authorized]: Open Accessibility Settings…"));

    // A row with no button left holds only its text, and gets its buttons' room back when one returns.
    const int withButtons = monitoring->sizeHint().height();
    // actions() also holds the hidden request button. A size hint does not depend on visibility,
    // so the first entry will do for the height.
    const int buttonHeight = monitoring->actions().first()->sizeHint().height();
    for (QPushButton *button : monitoring->actions())
        button->hide();
    EXPECT_TRUE(monitoring->visibleActions().isEmpty());
    // The row has to shrink by at least a whole button's height. If it were 60 high with a button
    // of 24, it could be at most 36 now.
    EXPECT_LE(monitoring->sizeHint().height(), withButtons - buttonHeight);
    monitoring->actions().last()->show();
    // One visible button again, as when the height was measured, so the two must be equal and no
    // gap may be left over from hiding.
    EXPECT_EQ(monitoring->sizeHint().height(), withButtons);
}

TEST_F(PermissionsPageTest, AskingForAccessibilityReadsTheTrustAgainRightAfter)
{
    open(SettingsPage::permissions);
    PermissionRow *row = page<PermissionsPage>().accessibilityRow();
    m_host.accessibility().setTrusted(true);
    // Trust was granted after the page opened and nothing has refreshed it, so the request is
    // still there to click. The handler itself has to read the trust again, without waiting for a
    // window refresh.
    action(row, QStringLiteral("Request Access"))->click();
    EXPECT_EQ(row->status(), QStringLiteral("Authorized"));
    EXPECT_EQ(action(row, QStringLiteral("Request Access")), nullptr);
}

TEST_F(PermissionsPageTest, ThePrivateIntegrationsSwitchSavesAtOnce)
{
    open(SettingsPage::permissions);
    SettingsToggle *toggle = page<PermissionsPage>().privateIntegrationsToggle();
    // The switch has no separate apply step: a click has to give one save at once, and no more
    // than one.
    const int saves = m_saves;
    toggle->button()->click();
    EXPECT_EQ(m_saves, saves + 1);
    EXPECT_FALSE(savedJson().value(QStringLiteral("enablePrivateAPIs")).toBool());
    // After a reset the switch shows the default again.
    store().resetPreferences();
    // The toggle was switched off by the click, so reading it as checked means the reset in the
    // store has reached the open page.
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(PermissionsPageReviewTest, TheSourceRecoveryStandsBetweenCalendarAndNotificationsOnlyWhileNeeded)
{
    // The review status has to be in force before the page is built, since the recovery's place
    // between the rows is checked straight after opening.
    store().activities().calendarActivity().refreshCalendar();
    ASSERT_EQ(store().activities().calendarActivity().calendarAuthorization(), NeedsReview);
    open(SettingsPage::permissions);
    const QStringList rows = describe(view().page());
    // Guards the reads by index below. Row 0 is the "# Access" heading, so the calendar row is 1
    // and the recovery 2.
    ASSERT_GE(rows.size(), 4);
    // Asking for access cannot repair a damaged setting, so the row keeps just its settings
    // button.
    EXPECT_EQ(rows[1], "Permission Calendar [" + NeedsReview + "]: Open Calendar Settings…");
    EXPECT_EQ(rows[2], QStringLiteral("Calendar source recovery"));
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("Permission Notifications")));
    ASSERT_NE(page<PermissionsPage>().recovery(), nullptr);

    // Confirming the reset leaves the review state, and the recovery goes.
    store().activities().calendarActivity().setExcludedCalendarIdentifiers({});
    EXPECT_NE(store().activities().calendarActivity().calendarAuthorization(), NeedsReview);
    // The accessor is asked again, because the recovery exists only during the review state; a
    // pointer taken earlier would not be valid to use.
    EXPECT_EQ(page<PermissionsPage>().recovery(), nullptr);
    EXPECT_FALSE(describe(view().page()).contains(QStringLiteral("Calendar source recovery")));
}

TEST_F(PermissionsPageNativeTest, WithNativeAlertsOnTheRowOffersToStopThem)
{
    // The answer to this query arrives through the scheduler, so time is moved on before the page
    // opens. Without both steps the row could not yet be expected to read "Authorized".
    store().activities().notifications().refreshNotificationAuthorization();
    m_time.advance(1s);
    open(SettingsPage::permissions);
    // A precondition: the saved setting has to have survived the launch and the authorization
    // check, or there would be nothing to stop.
    ASSERT_TRUE(store().activities().notifications().nativeNotificationsEnabled());
    PermissionRow *row = page<PermissionsPage>().notificationsRow();
    EXPECT_EQ(row->status(), QStringLiteral("Authorized"));
    EXPECT_EQ(action(row, QStringLiteral("Allow Notifications")), nullptr);
    QPushButton *stop = action(row, QStringLiteral("Stop System Alerts"));
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    // Stopped reads as stopped beside the button that allows them again, not as authorized.
    EXPECT_FALSE(store().activities().notifications().nativeNotificationsEnabled());
    // Stopping takes effect within the click, so time is not moved on here. The desktop's
    // authorization is still granted, and the row has to put the user's own choice before it.
    EXPECT_EQ(row->status(), QStringLiteral("Stopped"));
    QPushButton *allow = action(row, QStringLiteral("Allow Notifications"));
    // The button is clicked further down, so the test must not go on with null.
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(action(row, QStringLiteral("Stop System Alerts")), nullptr);

    // Allowed again, the row reads as before.
    QTest::mouseClick(allow, Qt::LeftButton);
    // Unlike stopping, allowing has to wait for the desktop's answer, which comes through the
    // scheduler.
    m_time.advance(1s);
    EXPECT_EQ(row->status(), QStringLiteral("Authorized"));
    // The way round is complete: the offer to stop is back on the same row, without reopening the
    // page.
    EXPECT_NE(action(row, QStringLiteral("Stop System Alerts")), nullptr);
}
