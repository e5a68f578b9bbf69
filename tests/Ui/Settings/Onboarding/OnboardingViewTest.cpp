/*
 * Drives the onboarding view as a user would, over a store running on a simulated host, and reads
 * the result from the view, the store and the files it saves. The fixture only makes the data
 * directory; a test first prepares host states, bundle entries or files, then calls open(), which
 * starts the store and shows the view. Later host changes reach the view through a refresh, a
 * reopened step or an activation. Saving is proved by a second store on the same directory, and a
 * failed save by blocking the preferences file. A helper measures whether texts have enough room
 * at several window sizes.
 */
#include "Ui/Settings/Onboarding/OnboardingView.h"

#include "Base/Paths.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedSettingsPanels.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/CalendarActivity.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/PermissionRow.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsToggle.h"

#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

class OnboardingViewTest : public StoreFixture
{
protected:
    void SetUp() override { makeDataDirectory(); }

    // Call it after the host, files and bundle entries are prepared. The view is really shown,
    // since isVisible() and the layout checks depend on it.
    OnboardingView &open(const Preferences &preferences = Preferences())
    {
        startStore(preferences);
        m_view = std::make_unique<OnboardingView>(*m_store);
        m_view->resize(700, 550);
        m_view->show();
        return *m_view;
    }

    bool shows(const QString &text) const { return m_view->visibleTexts().contains(text); }

    // Searches every page, hidden ones included, and returns null if no switch has the title; one
    // test relies on that to prove a switch absent. Titles must match exactly.
    SettingsToggle *toggle(const QString &title) const
    {
        for (SettingsToggle *candidate : m_view->findChildren<SettingsToggle *>()) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    }

    // The view and the confirmation are windows of their own on the test platform.
    ExpectQtMessage m_sizeHints{QStringLiteral("does not support propagateSizeHints"), 0};
    // Declared after the message guard and so destroyed before it; the view also goes before the
    // base fixture's store, on which it was built.
    std::unique_ptr<OnboardingView> m_view;
};

} // namespace

TEST_F(OnboardingViewTest, EachStepHasItsHeadingCounterAndButtons)
{
    OnboardingView &view = open();
    struct Expected
    {
        OnboardingStep step;
        const char *title;
        const char *counter;
        bool back;
        bool optional;
        const char *primary;
        // The closing note: it speaks only of what this desktop has (no access requests to open,
        // no audio mixing to leave to the player).
        const char *note;
    };
    for (const Expected &e :
         {Expected{OnboardingStep::welcome, "A little space. A useful place.", "1 of 3", false, false, "Continue",
                   nullptr},
          Expected{OnboardingStep::permissions, "Choose what to share.", "2 of 3", true, true, "Continue",
                   "You can continue without granting access."},
          Expected{OnboardingStep::ready, "Make yourself at home.", "3 of 3", true, false, "Get Started",
                   "Settings includes opt-in weather, notification mirroring, and live system audio levels. Live "
                   "levels read the sound server's monitor of the playing output."}}) {
        // The enumerator doubles as the step's index; other tests pass 0, 1 and 2 for the same
        // three steps, so renumbering them would break those.
        view.moveTo(int(e.step));
        EXPECT_EQ(view.step(), e.step);
        EXPECT_TRUE(shows(QString::fromUtf8(e.title))) << e.title;
        EXPECT_TRUE(shows(QString::fromUtf8(e.counter))) << e.counter;
        EXPECT_EQ(view.backButton()->isVisibleTo(&view), e.back) << e.title;
        EXPECT_EQ(shows(QStringLiteral("All access is optional.")), e.optional) << e.title;
        EXPECT_EQ(view.primaryButton()->text(), QString::fromUtf8(e.primary));
        // Null marks a step with no closing note to look for.
        if (e.note) {
            EXPECT_TRUE(shows(QString::fromUtf8(e.note))) << view.visibleTexts().join(u'|').toStdString();
        }
    }

    // Outside the three steps nothing moves; Back and Continue move one step.
    view.moveTo(3);
    // Both calls are ignored, not clamped: a clamped -1 would have ended on the welcome step.
    view.moveTo(-1);
    EXPECT_EQ(view.step(), OnboardingStep::ready);
    view.backButton()->click();
    EXPECT_EQ(view.step(), OnboardingStep::permissions);
    view.primaryButton()->click();
    EXPECT_EQ(view.step(), OnboardingStep::ready);
    view.moveTo(0);
    EXPECT_TRUE(shows(QStringLiteral("Playback within reach")));
    EXPECT_TRUE(shows(QStringLiteral("Your desktop, at a glance")));
}

TEST_F(OnboardingViewTest, WhereTheHostHasNoPrivateInterfacesTheIntegrationsSwitchIsNotOffered)
{
    m_host.status().privateIntegrations = false;
    OnboardingView &view = open();
    view.moveTo(int(OnboardingStep::ready));
    // Finding this switch shows that the ready step was searched, so the null below means a
    // missing switch and not an empty page.
    EXPECT_NE(toggle(QStringLiteral("Expand the panel on hover")), nullptr);
    EXPECT_EQ(toggle(QStringLiteral("Enable private system integrations")), nullptr);
    for (const QString &text : view.visibleTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("undocumented"))) << text.toStdString();
}

TEST_F(OnboardingViewTest, ReturnPressesThePrimaryButtonAndControlLeftGoesBack)
{
    OnboardingView &view = open();
    // Qt routes keys by active window and focus, so both are set first; focus on the view itself
    // keeps a child button from taking Return.
    QApplication::setActiveWindow(&view);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.step(), OnboardingStep::permissions);
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(view.step(), OnboardingStep::ready);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(view.step(), OnboardingStep::permissions);
}

TEST_F(OnboardingViewTest, OnlyOpeningThePermissionsStepRefreshesAccess)
{
    OnboardingView &view = open();
    EXPECT_FALSE(view.permissions().accessibilityGranted());
    // Only the simulated system changes here. The view keeps the answer it last read until
    // something makes it ask again.
    m_host.accessibility().setTrusted(true);
    view.moveTo(2);
    EXPECT_FALSE(view.permissions().accessibilityGranted()) << "the ready step refreshes nothing";
    view.moveTo(1);
    EXPECT_TRUE(view.permissions().accessibilityGranted());
    view.accessibilityDisclosure()->click();
    EXPECT_EQ(view.accessibilityRow()->status(), QStringLiteral("Authorized"));

    // A grant made in the system settings shows at the next activation.
    m_host.accessibility().setTrusted(false);
    Q_EMIT m_host.workspace().applicationDidBecomeActive();
    EXPECT_EQ(view.accessibilityRow()->status(), QStringLiteral("Not allowed"));

    // The calendar status is read again on opening the step.
    view.moveTo(0);
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::denied);
    // The visit to the welcome step makes this a fresh opening, which is what triggers the read.
    view.moveTo(1);
    EXPECT_EQ(view.calendarRow()->status(), QStringLiteral("Denied"));
}

TEST_F(OnboardingViewTest, RowsFollowTheFeatureSwitchesAndTheirStates)
{
    Preferences preferences;
    // Both features start switched off; the same record later switches them on under a view that
    // is already open.
    preferences.enableCalendar = false;
    preferences.enableNotifications = false;
    OnboardingView &view = open(preferences);
    view.moveTo(1);
    EXPECT_FALSE(view.calendarRow()->isVisibleTo(&view));
    EXPECT_FALSE(view.notificationRow()->isVisibleTo(&view));
    EXPECT_TRUE(view.accessibilityDisclosure()->isVisibleTo(&view));
    EXPECT_FALSE(view.calendarRecovery()->isVisibleTo(&view));

    preferences.enableCalendar = true;
    preferences.enableNotifications = true;
    m_store->setPreferences(preferences);
    // Saving applies the new record; the rows have to appear without the step being reopened.
    m_store->savePreferences();
    EXPECT_TRUE(view.calendarRow()->isVisibleTo(&view));
    EXPECT_TRUE(view.notificationRow()->isVisibleTo(&view));

    // "Allow Calendar Access" shows only where asking can change something.
    QPushButton *allow = view.calendarRow()->actions().at(0);
    struct Case
    {
        CalendarAuthorizationStatus status;
        const char *text;
        bool shown;
    };
    for (const Case &c : {Case{CalendarAuthorizationStatus::denied, "Denied", true},
                          Case{CalendarAuthorizationStatus::writeOnly, "Write-only \u2014 reading unavailable", true},
                          Case{CalendarAuthorizationStatus::fullAccess, "Authorized", false},
                          Case{CalendarAuthorizationStatus::restricted, "Restricted", false},
                          // Without the usage description an undetermined state cannot be asked for.
                          Case{CalendarAuthorizationStatus::notDetermined, "Unavailable", false}}) {
        m_host.calendarAuthorization().setStatus(c.status);
        m_store->activities().calendarActivity().refreshCalendar();
        EXPECT_EQ(view.calendarRow()->status(), QString::fromUtf8(c.text));
        // The pointer taken from actions() stays usable throughout, as that list also holds hidden
        // buttons, unlike visibleActions().
        EXPECT_EQ(allow->isVisibleTo(&view), c.shown) << c.text;
    }

    // Without a notification centre to show them, nothing offers to allow the desktop's alerts;
    // "Request Access" goes once trusted.
    EXPECT_EQ(view.notificationRow()->visibleActions().size(), 1);
    m_store->activities().notifications().setNativeNotificationsFlag(true);
    // The flag alone must not bring a second button: still only the one that opens the settings.
    EXPECT_EQ(view.notificationRow()->visibleActions().size(), 1);
    EXPECT_EQ(view.accessibilityRow()->visibleActions().size(), 2);
    m_host.accessibility().setTrusted(true);
    view.permissions().refresh();
    EXPECT_EQ(view.accessibilityRow()->visibleActions().size(), 1);

    // Each settings button opens its own panel.
    for (PermissionRow *row : {view.calendarRow(), view.notificationRow(), view.accessibilityRow()})
        row->visibleActions().last()->click();
    // The recorder keeps the click order, and the exact list also shows that nothing earlier in
    // the test opened a panel.
    EXPECT_EQ(m_host.urlOpener().opened(),
              (QList<QUrl>{QUrl(SimulatedSettingsPanels::address(SettingsPanels::Panel::calendars)),
                           QUrl(SimulatedSettingsPanels::address(SettingsPanels::Panel::notifications)),
                           QUrl(SimulatedSettingsPanels::address(SettingsPanels::Panel::accessibility))}));
}

TEST_F(OnboardingViewTest, RequestAccessAsksTheMirrorAndReadsTrustBack)
{
    OnboardingView &view = open();
    view.moveTo(1);
    view.accessibilityDisclosure()->click();
    // The simulated user refuses, so trust stays off: the row must show what is read back after
    // the prompt and not assume a grant.
    m_host.accessibility().setPromptAnswer(SimulatedAccessibility::PromptAnswer::deny);
    view.accessibilityRow()->visibleActions().first()->click();
    EXPECT_EQ(m_host.accessibility().promptCount(), 1);
    EXPECT_EQ(view.accessibilityRow()->status(), QStringLiteral("Not allowed"));
}

TEST_F(OnboardingViewTest, TheRecoveryShowsOnlyWhileSavedSourcesNeedReview)
{
    // A value the calendar settings cannot accept, written before open() so the store finds it
    // when it starts.
    PrivateFiles::writeFile(dataDirectory() + QStringLiteral("/calendar-settings.json"),
                            R"({"excludedCalendarIdentifiers": 7})");
    // Full access rules out the permission as the cause: the row must show the review text
    // although reading would be allowed, and the allow button has no purpose.
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    OnboardingView &view = open();
    view.moveTo(1);
    EXPECT_EQ(view.calendarRow()->status(), QStringLiteral("Saved calendar settings need review"));
    EXPECT_TRUE(view.calendarRecovery()->isVisibleTo(&view));
    EXPECT_FALSE(view.calendarRow()->actions().at(0)->isVisibleTo(&view));
    // The activity controller's error is shown above the step and once more as a note here.
    const QString error = *m_store->activities().lastError();
    EXPECT_EQ(view.visibleTexts().count(error), 2);

    // Reset takes two calls, the request and its confirmation. Once confirmed, the saved sources
    // no longer need review and the row falls back to the authorization status.
    view.calendarRecovery()->requestReset();
    view.calendarRecovery()->confirmReset();
    EXPECT_EQ(view.calendarRow()->status(), QStringLiteral("Authorized"));
    EXPECT_FALSE(view.calendarRecovery()->isVisibleTo(&view));
}

TEST_F(OnboardingViewTest, TheReadyStepSavesEachChangeAtOnce)
{
    OnboardingView &view = open();
    view.moveTo(2);
    // Launch at login only in the release app; a development launch keeps it as stored, with the note.
    const bool development = m_store->paths().isDevelopment();
    EXPECT_EQ(view.launchAtLoginToggle()->isEnabled(), !development);
    EXPECT_EQ(shows(QStringLiteral("Launch at login is available in the release app.")), development);

    toggle(QStringLiteral("Expand the panel on hover"))->button()->click();
    EXPECT_FALSE(m_store->preferences().expandOnHover);
    toggle(QStringLiteral("Enable private system integrations"))->button()->click();
    EXPECT_FALSE(m_store->preferences().enablePrivateAPIs);
    auto *layout = view.findChild<SettingsPicker *>();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->comboBox()->count(), 3);
    // Index 2 is the third option, whose stored text is "duo"; activated() is the signal a user's
    // choice sends.
    Q_EMIT layout->comboBox()->activated(2);
    EXPECT_EQ(m_store->preferences().expandedLayout, QStringLiteral("duo"));

    // Saved without "Get Started": the next launch reads them.
    m_view.reset();
    // A second store on the same data directory can know these values only from the saved files.
    Store &next = makeStore();
    EXPECT_FALSE(next.preferences().expandOnHover);
    EXPECT_FALSE(next.preferences().enablePrivateAPIs);
    EXPECT_EQ(next.preferences().expandedLayout, QStringLiteral("duo"));
    EXPECT_FALSE(next.preferences().completedOnboarding);
}

TEST_F(OnboardingViewTest, GetStartedFinishesOnlyWithASuccessfulSave)
{
    OnboardingView &view = open();
    QSignalSpy dismissed(&view, &OnboardingView::dismissRequested);
    view.moveTo(2);

    const QString preferences = dataDirectory() + QStringLiteral("/preferences.json");
    // A directory holding another directory stands where the file should go, so the save can
    // neither write nor replace it. The assertion also shows that opening the view has not written
    // the file yet, as mkpath() cannot go through a file.
    ASSERT_TRUE(QDir().mkpath(preferences + QStringLiteral("/blocked")));
    view.primaryButton()->click();
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_EQ(view.step(), OnboardingStep::ready);
    // A failed save leaves the flag off in memory too, unlike a bound toggle, which keeps its new
    // value for the session.
    EXPECT_FALSE(m_store->preferences().completedOnboarding);
    ASSERT_TRUE(m_store->lastError().has_value());
    EXPECT_TRUE(shows(*m_store->lastError()));

    ASSERT_TRUE(QDir(preferences).removeRecursively());
    view.primaryButton()->click();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(m_store->preferences().completedOnboarding);
    EXPECT_FALSE(m_store->lastError().has_value());
}

namespace {

// What a user cannot read at this size: every label or button that shows with less room than its
// text needs, or that reaches past the visible width of the step, named by its text.
QStringList clippedTexts(const OnboardingView &view)
{
    // The caller has already asserted that the view holds a scroll area.
    const auto *scroll = view.findChild<QScrollArea *>();
    QStringList clipped;
    const auto outside = [&](const QWidget *widget) {
        // Scrolling may hide a row above or below, never a part of one at the side.
        if (scroll->widget()->isAncestorOf(widget)) {
            // Inside the scroll area only the sides count. QRect::right() is the last column
            // covered, so in a viewport 600 wide a right edge of 599 still fits and 600 is one too
            // far.
            const QRect inViewport(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
            return inViewport.left() < 0 || inViewport.right() >= scroll->viewport()->width();
        }
        // The widgets around the scroll area cannot be scrolled to, so their whole rectangle has
        // to lie in the view.
        const QRect inView(widget->mapTo(&view, QPoint()), widget->size());
        return !view.rect().contains(inView);
    };
    for (const QLabel *label : view.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        // A wrapped label is too small when its text needs more height at the present width than
        // it has. An unwrapped one is measured as a single line, so the text's width and the
        // font's height are compared with the room inside its margins.
        const bool short_ = label->wordWrap()
            ? label->heightForWidth(label->width()) > label->height()
            : metrics.horizontalAdvance(label->text()) > room.width() || metrics.height() > room.height();
        if (short_ || outside(label))
            clipped.append(label->text());
    }
    for (const QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        // The size hint includes the style's margins around the text, so a narrower button may cut
        // its label.
        if (button->width() < button->sizeHint().width() || outside(button))
            clipped.append(button->text());
    }
    return clipped;
}

} // namespace

TEST_F(OnboardingViewTest, EveryStepWrapsItsTextsInsideTheWindowAndScrollsOnlyWhatDoesNotFit)
{
    OnboardingView &view = open();
    auto *scroll = view.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The smallest settings window, the rendered guide and the settings window's usual size.
    for (const QSize size : {QSize(620, 380), QSize(700, 550), QSize(800, 580)}) {
        view.resize(size);
        for (const int step : {0, 1, 2}) {
            view.moveTo(step);
            // On the permissions step, with the folded access open as well.
            for (const bool open : step == 1 ? QList<bool>{false, true} : QList<bool>{false}) {
                // Setting the state each time also folds the section again before the next step
                // and size.
                view.accessibilityDisclosure()->setChecked(open);
                // Layout requests are posted events in Qt; they have to run before anything is
                // measured.
                QApplication::processEvents();
                const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height()) + " step "
                    + std::to_string(step) + (open ? " open" : "");
                EXPECT_EQ(clippedTexts(view), QStringList()) << where;
                // A page that fits the window's width without a scroll bar needs none.
                QWidget *content = scroll->widget();
                // The need is measured at the full width, as if no bar were there. Measured at the
                // viewport, a bar that should not show would narrow the text, make it wrap taller
                // and so justify itself.
                const int needed = content->hasHeightForWidth() ? content->heightForWidth(scroll->width())
                                                                : content->sizeHint().height();
                const bool fits = needed <= scroll->height();
                EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), !fits) << where;
                EXPECT_LE(content->width(), scroll->viewport()->width()) << where;
            }
        }
    }
}

TEST_F(OnboardingViewTest, AllowCalendarAccessShowsItsAnswerAndGoesOnceAuthorized)
{
    // Entered before open(), because the store gets the bundle information when it is made.
    m_bundleInfo.insert(QStringLiteral("NSCalendarsFullAccessUsageDescription"),
                        QStringLiteral("Shows your next event."));
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::denied);
    OnboardingView &view = open();
    view.moveTo(1);
    QPushButton *allow = view.calendarRow()->actions().at(0);
    ASSERT_EQ(allow->text(), QStringLiteral("Allow Calendar Access"));
    ASSERT_TRUE(allow->isVisible());
    // Kept to prove that the click changes something the user can read, whatever the wording.
    const QStringList before = view.visibleTexts();
    QTest::mouseClick(allow, Qt::LeftButton);
    // The answer comes through the scheduler, never inside the click.
    m_time.advance(std::chrono::seconds(1));
    EXPECT_NE(view.visibleTexts(), before);
    EXPECT_TRUE(shows(CalendarActivity::calendarAccessNotGrantedText()));

    // Granted elsewhere: the row reads "Authorized" and offers nothing more to press.
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    m_store->activities().calendarActivity().refreshCalendar();
    EXPECT_EQ(view.calendarRow()->status(), QStringLiteral("Authorized"));
    EXPECT_FALSE(allow->isVisible());
}
