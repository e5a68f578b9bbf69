/*
 * Tests how the settings show system permissions and repair damaged calendar settings, with
 * simulated platform services in place of the real ones. PermissionAccess keeps a copy of the
 * accessibility trust that changes only on refresh, and opens the system's panels through the
 * host, whose requests end up in a recorded list of links. PermissionRow is checked for its texts
 * and the placing of its buttons. The recovery tests start a store on a damaged settings file and
 * follow the reset from the button through the confirmation to the calendar's status text.
 */
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedSettingsPanels.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Store/CalendarSettingsPanel.h"
#include "Store/Store.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/PermissionRow.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The status text that marks the damage. The recovery tests compare against it to see whether the
// damage is still there.
const QString NeedsReview = QStringLiteral("Saved calendar settings need review");

} // namespace

TEST(PermissionAccessTest, ReadsTrustWhenMadeAndThenOnlyWhenAsked)
{
    VirtualTime time;
    SimulatedAccessibility accessibility(time);
    SimulatedUrlOpener links;
    SimulatedSettingsPanels settings(links);
    // Has to come before access is built, because the constructor takes the first reading.
    accessibility.setTrusted(true);
    PermissionAccess access(&accessibility, &settings);
    EXPECT_TRUE(access.accessibilityGranted());

    // The system's change reaches the flag at the owner's next refresh, not before.
    QSignalSpy changes(&access, &PermissionAccess::accessibilityGrantedChanged);
    accessibility.setTrusted(false);
    EXPECT_TRUE(access.accessibilityGranted());
    // Only this call reads the service again. The flag goes from true to false, which gives
    // exactly one change signal.
    access.refresh();
    EXPECT_FALSE(access.accessibilityGranted());
    EXPECT_EQ(changes.count(), 1);

    // Without the service trust reads as withheld.
    EXPECT_FALSE(PermissionAccess(nullptr, nullptr).accessibilityGranted());
}

TEST(PermissionAccessTest, EachPanelOpensThroughTheHostsSettingsAndNoneWithoutThem)
{
    using Pane = PermissionAccess::Pane;
    // Records each address instead of opening it. It is declared first because the panels refer to
    // it and must be destroyed before it.
    SimulatedUrlOpener links;
    SimulatedSettingsPanels panels(links);
    PermissionAccess access(nullptr, &panels);
    for (const Pane pane : {Pane::calendars, Pane::accessibility, Pane::automation, Pane::notifications})
        EXPECT_TRUE(access.openSettings(pane));
    // The list keeps the order of the loop above, so a pane mapped to the wrong address fails
    // here.
    EXPECT_EQ(links.opened(),
              (QList<QUrl>{QUrl(QStringLiteral("system-settings:privacy/calendars")),
                           QUrl(QStringLiteral("system-settings:privacy/accessibility")),
                           QUrl(QStringLiteral("system-settings:privacy/automation")),
                           QUrl(QStringLiteral("system-settings:notifications"))}));

    // A row's button bears the host's title and opens its panel when clicked.
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    QWidget host;
    auto *row = new PermissionRow(QStringLiteral("Notifications"), QStringLiteral("bell.badge"), QString(),
                                  QStringLiteral("Authorized"), &host);
    // The button is added to the row and also returned; it stays in the row, which is why it is
    // counted there further down.
    QPushButton *button = access.addSettingsButton(row, Pane::notifications);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Open Notification Settings\u2026"));
    button->click();
    EXPECT_EQ(links.opened().last(), QUrl(QStringLiteral("system-settings:notifications")));

    // Nothing to open them with: no title, no button, and nothing opens.
    PermissionAccess none(nullptr, nullptr);
    EXPECT_FALSE(none.settingsTitle(Pane::notifications).has_value());
    EXPECT_EQ(none.addSettingsButton(row, Pane::calendars), nullptr);
    EXPECT_FALSE(none.openSettings(Pane::calendars));
    // Still the one button from before: the refused request must not leave an empty one in the
    // row.
    EXPECT_EQ(row->findChildren<QPushButton *>().size(), 1);
    // Four panes opened by the loop and one by the click make five, so the access without a host
    // added nothing.
    EXPECT_EQ(links.opened().size(), 5);
}

TEST(PermissionRowTest, ShowsItsTextsWithOrWithoutButtons)
{
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    QWidget host;
    auto *row = new PermissionRow(QStringLiteral("Calendar"), QStringLiteral("calendar"),
                                  QStringLiteral("Read upcoming events and meeting links."),
                                  QStringLiteral("Not requested"), &host);
    host.resize(520, 200);
    // The host has no layout that would size the row, so the row gets its width by hand. The
    // trailing edge checked below depends on it.
    row->resize(520, 200);
    host.show();
    EXPECT_EQ(row->title(), QStringLiteral("Calendar"));
    EXPECT_EQ(row->status(), QStringLiteral("Not requested"));
    EXPECT_TRUE(row->visibleActions().isEmpty());
    // The status is on the title's line, at the trailing edge.
    EXPECT_EQ(row->statusLabel()->textFormat(), Qt::PlainText);
    EXPECT_GT(row->statusLabel()->geometry().left(), row->titleLabel()->geometry().right());
    // The label's right edge is translated into the row's coordinates and compared with its last
    // pixel column, 519 for a width of 520, give or take two pixels.
    EXPECT_NEAR(row->statusLabel()->mapTo(row, row->statusLabel()->rect().topRight()).x(), row->width() - 1, 2);

    // Buttons line up under the title.
    QPushButton *allow = row->addAction(QStringLiteral("Allow Calendar Access"));
    row->addAction(QStringLiteral("System Settings\u2026"));
    row->setStatus(QStringLiteral("Denied"));
    // Adding buttons only marks the layout as out of date. Activating it places them now, without
    // waiting for the event loop.
    row->layout()->activate();
    EXPECT_EQ(row->visibleActions().size(), 2);
    // Both positions are mapped to the row, so the comparison holds even if button and title have
    // different parents.
    EXPECT_EQ(allow->mapTo(row, QPoint()).x(), row->titleLabel()->mapTo(row, QPoint()).x());
    // A hidden button stays in the row but no longer counts as a visible action, so two become
    // one.
    allow->hide();
    EXPECT_EQ(row->visibleActions().size(), 1);
    EXPECT_EQ(row->status(), QStringLiteral("Denied"));
}

namespace {

// Starts every recovery test from the same state: calendar access granted, a damaged settings file
// on disk and a running store that has already noticed the damage.
class CalendarSourceRecoveryTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        makeDataDirectory();
        // Written before the store starts, so the store meets the damage from its first reading
        // on.
        PrivateFiles::writeFile(settingsPath(), Damaged);
        // With full access the status text can only come from the damaged file and not from a
        // missing permission.
        m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
        startStore();
        activities().calendarActivity().refreshCalendar();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the damage it is about.
        ASSERT_EQ(activities().calendarActivity().calendarAuthorization(), NeedsReview);
    }

    ActivityController &activities() { return m_store->activities(); }
    // What the settings hand the recovery: the store's reset of the calendar sources.
    std::function<void()> useAllCalendars()
    {
        // The store is looked up when the callback runs and not when it is made. The fixture has
        // to outlive the view that holds it.
        return [this] { m_store->calendarSettingsPanel().useAllCalendars(); };
    }

    // The confirmation is a window of its own on the test platform.
    ExpectQtMessage m_sizeHints{QStringLiteral("does not support propagateSizeHints"), 0};
    QString settingsPath() const { return dataDirectory() + QStringLiteral("/calendar-settings.json"); }

    // Well-formed JSON with a number under the key, so the damage lies in the type of the value
    // and not in the syntax.
    const QByteArray Damaged = R"({"excludedCalendarIdentifiers": 42})";
};

} // namespace

TEST_F(CalendarSourceRecoveryTest, CancelKeepsTheDamageAndConfirmingUsesEveryCalendar)
{
    CalendarSourceRecovery view(useAllCalendars());
    EXPECT_FALSE(view.confirmsReset());

    // The button only asks.
    view.resetButton()->click();
    // The click has returned while the question is still open, so the confirmation does not block
    // its caller and the test can go on to press its buttons.
    EXPECT_TRUE(view.confirmsReset());
    ASSERT_NE(view.confirmation(), nullptr);
    EXPECT_EQ(view.confirmation()->text(), QStringLiteral("Use all calendars?"));
    EXPECT_EQ(view.confirmation()->informativeText(), CalendarSourceRecovery::alertMessage());
    EXPECT_EQ(activities().calendarActivity().calendarAuthorization(), NeedsReview);

    // Cancel: nothing changes.
    QPushButton *cancel = nullptr;
    // Cancel is found by its label, which also checks that the button is there under that name.
    for (QAbstractButton *button : view.confirmation()->buttons()) {
        if (button->text() == QStringLiteral("Cancel"))
            cancel = qobject_cast<QPushButton *>(button);
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(view.confirmsReset());
    // The view lets go of the box once it is answered, so each new request has to fetch the
    // confirmation again.
    EXPECT_EQ(view.confirmation(), nullptr);
    EXPECT_EQ(activities().calendarActivity().calendarAuthorization(), NeedsReview);
    // Compared byte for byte: a cancelled reset must not even rewrite the file.
    EXPECT_EQ(PrivateFiles::readFile(settingsPath()), Damaged);

    // Dismissing the alert any other way is a Cancel too.
    view.requestReset();
    // QDialog calls reject() when Escape is pressed, so this covers leaving the question without
    // choosing a button.
    view.confirmation()->reject();
    EXPECT_FALSE(view.confirmsReset());
    EXPECT_EQ(activities().calendarActivity().calendarAuthorization(), NeedsReview);

    // Reset: the saved exclusions go and the calendar reads again.
    view.requestReset();
    // The reset is the default button, the one that Return presses.
    QPushButton *reset = qobject_cast<QPushButton *>(view.confirmation()->defaultButton());
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QStringLiteral("Reset Calendar Sources"));
    reset->click();
    EXPECT_FALSE(view.confirmsReset());
    // Nothing here refreshes the calendar by hand, so the reset itself has to bring the status up
    // to date.
    EXPECT_EQ(activities().calendarActivity().calendarAuthorization(), QStringLiteral("Authorized"));
    EXPECT_NE(PrivateFiles::readFile(settingsPath()), Damaged);
}

TEST_F(CalendarSourceRecoveryTest, ConfirmingWithoutAccessClearsTheDamageAndShowsTheAccessState)
{
    // Access is withdrawn after SetUp, when the damage has already been reported.
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::denied);
    CalendarSourceRecovery view(useAllCalendars());
    view.requestReset();
    // Confirms directly instead of through the button, with the question still open.
    view.confirmReset();
    // With the damage gone the status falls back to the state of access. Denied shows that the
    // reset does not pass for a grant of permission.
    EXPECT_EQ(activities().calendarActivity().calendarAuthorization(), QStringLiteral("Denied"));
}
