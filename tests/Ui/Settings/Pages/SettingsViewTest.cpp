/*
 * Drives the settings view as a whole: moving between pages, the banners, the reset alert, the
 * onboarding sheet, access status, state kept across pages, and the mouse wheel. The tests act
 * through the view's own widgets and setters, or change the store behind it, and then compare the
 * view's getters with the store's preferences and the saved file. Each test starts from the
 * fixture's new store and opens its own view, except the one that builds the settings root
 * directly.
 */
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/Activities/ActivityController.h"
#include "SettingsPageFixture.h"
#include "Store/Store.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/PermissionRow.h"
#include "Ui/Settings/Common/PreferenceAccent.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"
#include "Ui/Settings/Onboarding/OnboardingView.h"
#include "Ui/Settings/Pages/AboutPage.h"
#include "Ui/Settings/Pages/ActivitiesPage.h"
#include "Ui/Settings/Pages/GeneralPage.h"
#include "Ui/Settings/Pages/PermissionsPage.h"
#include "Ui/Settings/TessarynSettingsRoot.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

class SettingsViewTest : public SettingsPageFixture
{
protected:
    // The whole text has to match, so a changed label, or a button that is no QPushButton, gives
    // null.
    QPushButton *alertButton(QMessageBox *box, const QString &title)
    {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == title)
                return qobject_cast<QPushButton *>(button);
        }
        return nullptr;
    }

    // Selects the page's item in the list, which makes the view follow the sidebar. The enum value
    // serves as the row number, so SettingsPage and the sidebar must keep the same order.
    void choose(SettingsPage page) { view().sidebar()->item(static_cast<int>(page))->setSelected(true); }
};

} // namespace

// Covers both directions of navigation: the sidebar moving the view, and the view moving the
// sidebar. The titles are compared as a whole list, so an added, dropped or moved page fails here
// first.
TEST_F(SettingsViewTest, TheSidebarListsTheSevenPagesAndEachOpensAfreshAtItsTop)
{
    open(SettingsPage::general);
    QListWidget *sidebar = view().sidebar();
    QStringList titles;
    for (int row = 0; row < sidebar->count(); ++row)
        titles.append(sidebar->item(row)->text());
    EXPECT_EQ(titles, (QStringList{"General", "Appearance", "Media", "Activities", "Weather", "Permissions", "About"}));

    const struct
    {
        SettingsPage page;
        const char *title;
        const char *subtitle;
    } pages[] = {
        {SettingsPage::general, "General", "Make Tessaryn fit the way you use your desktop."},
        {SettingsPage::appearance, "Appearance", "A small space, made yours."},
        {SettingsPage::media, "Media", "Keep playback within reach."},
        {SettingsPage::activities, "Activities", "Choose what appears in your panel."},
        {SettingsPage::weather, "Weather", "Weather for the location you choose."},
        {SettingsPage::permissions, "Permissions", "You choose which access to grant."},
        {SettingsPage::about, "About", "A little more room for what matters."},
    };
    // The first round chooses General, which is already open, so the header and page must also be
    // right without a switch.
    for (const auto &expected : pages) {
        choose(expected.page);
        EXPECT_EQ(view().selection(), expected.page);
        EXPECT_EQ(view().headerTitle(), QString::fromUtf8(expected.title));
        EXPECT_EQ(view().headerSubtitle(), QString::fromUtf8(expected.subtitle));
        // Page names are built from the titles: General's page is "page.General".
        EXPECT_EQ(view().page()->objectName(), QStringLiteral("page.") + QString::fromUtf8(expected.title));
        EXPECT_EQ(view().form()->widget(), view().page());
    }

    // A page scrolled to its end opens at its top once another page was shown in between.
    choose(SettingsPage::activities);
    QWidget *first = view().page();
    // The scroll bar gets its range when the pending layout work is done; before that its maximum
    // may still be 0.
    QApplication::processEvents();
    view().form()->verticalScrollBar()->setValue(view().form()->verticalScrollBar()->maximum());
    // Without this the later check for 0 would prove nothing, as the page might never have been
    // scrolled.
    ASSERT_GT(view().form()->verticalScrollBar()->value(), 0);
    choose(SettingsPage::weather);
    choose(SettingsPage::activities);
    // Only the address is compared. The first page may be gone by now, so it must not be used
    // through this pointer.
    EXPECT_NE(view().page(), first);
    EXPECT_EQ(view().form()->verticalScrollBar()->value(), 0);

    // Page links switch the page and the sidebar with it.
    choose(SettingsPage::media);
    // This goes the other way from choose: the view is told the page, and the sidebar has to
    // follow with exactly one row selected.
    view().setSelection(SettingsPage::permissions);
    EXPECT_EQ(view().headerTitle(), QStringLiteral("Permissions"));
    ASSERT_EQ(sidebar->selectedItems().size(), 1);
    EXPECT_EQ(sidebar->selectedItems().first()->text(), QStringLiteral("Permissions"));
}

// An empty selection is a state of its own: General is on screen as the fallback, while
// selection() stays empty and the sidebar marks nothing.
TEST_F(SettingsViewTest, WithoutASelectionGeneralShowsAndNoRowIsChosen)
{
    open(std::nullopt);
    EXPECT_FALSE(view().selection().has_value());
    EXPECT_TRUE(view().sidebar()->selectedItems().isEmpty());
    EXPECT_EQ(view().headerTitle(), QStringLiteral("General"));
    EXPECT_EQ(view().headerSubtitle(), QStringLiteral("Make Tessaryn fit the way you use your desktop."));
    EXPECT_NE(qobject_cast<GeneralPage *>(view().page()), nullptr);

    // Choosing General keeps the page that is on screen: it is the same form.
    QWidget *page = view().page();
    choose(SettingsPage::general);
    EXPECT_EQ(view().selection(), SettingsPage::general);
    EXPECT_EQ(view().page(), page);
}

TEST_F(SettingsViewTest, TheBannersStandAboveEveryPageInTheirOrderAndGoWithTheirTexts)
{
    open(SettingsPage::about);
    EXPECT_TRUE(view().bannerTexts().isEmpty());

    ActivityController &activities = store().activities();
    // The activity error is set first but expected last, which shows that the order of the banners
    // is fixed and does not follow the order of arrival.
    activities.setLastError(QStringLiteral("The tray could not be saved."));
    store().setLastError(QStringLiteral("Settings apply for this session, but could not be saved: disk full"));
    store().setLastNotice(
        QStringLiteral("The original preferences.json was preserved as preferences.json.recovery.A."));
    EXPECT_EQ(view().bannerTexts(),
              (QStringList{"Settings apply for this session, but could not be saved: disk full",
                           "The original preferences.json was preserved as preferences.json.recovery.A.",
                           "The tray could not be saved."}));

    choose(SettingsPage::weather);
    // The banners belong to the view and not to a page, so a switch leaves all three.
    EXPECT_EQ(view().bannerTexts().size(), 3);

    // A successful save clears the store's error and notice, and with them their banners.
    change([](Preferences &p) { p.enableTimer = true; });
    // The activity controller's error is not touched by a save of the preferences; it stays until
    // it is cleared at its source.
    EXPECT_EQ(view().bannerTexts(), QStringList{"The tray could not be saved."});
    activities.setLastError(std::nullopt);
    EXPECT_TRUE(view().bannerTexts().isEmpty());
}

// Goes through the alert twice, first cancelled and then confirmed, and checks the preferences in
// memory, the number of saves, the saved file and the window's tint.
TEST_F(SettingsViewTest, TheResetAlertResetsAllButTheOnboardingFlagAndItsCancelChangesNothing)
{
    // Fields are moved off their defaults so that the reset has something to undo, and the
    // onboarding flag is set so that its survival can be seen.
    change([](Preferences &p) {
        p.completedOnboarding = true;
        p.accent = QStringLiteral("purple");
        p.enableTimer = true;
        p.hoverDelay = 1.5;
    });
    open(SettingsPage::general);
    // The accent reaches the widgets as the palette's highlight colour, which is what the tint
    // checks read.
    EXPECT_EQ(view().palette().color(QPalette::Highlight), PreferenceAccent::color(QStringLiteral("purple")));
    const Preferences before = store().preferences();

    // The General page's button only asks for the alert.
    page<GeneralPage>().resetRow()->buttons().first()->click();
    ASSERT_TRUE(view().showsResetConfirmation());
    QMessageBox *alert = view().resetConfirmation();
    EXPECT_EQ(alert->text(), QStringLiteral("Reset all settings?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("This restores the default settings. Your files and calendar events stay in place."));
    EXPECT_EQ(store().preferences(), before);

    // The change above has already been saved, so the counter is compared with its value here:
    // unchanged after Cancel, one higher after the reset.
    const int saves = m_saves;
    alertButton(alert, QStringLiteral("Cancel"))->click();
    EXPECT_FALSE(view().showsResetConfirmation());
    EXPECT_EQ(store().preferences(), before);
    EXPECT_EQ(m_saves, saves);

    view().setShowsResetConfirmation(true);
    alertButton(view().resetConfirmation(), QStringLiteral("Reset Settings"))->click();
    EXPECT_FALSE(view().showsResetConfirmation());
    // Default preferences with only the onboarding flag set are the whole expected result, so a
    // field that the reset missed would make the comparison fail.
    Preferences expected;
    expected.completedOnboarding = true;
    EXPECT_EQ(store().preferences(), expected);
    EXPECT_EQ(m_saves, saves + 1);
    // Read from the file, to show that the defaults were written and not just put in force.
    EXPECT_EQ(savedJson().value(QStringLiteral("accent")).toString(), QStringLiteral("mint"));
    EXPECT_TRUE(savedJson().value(QStringLiteral("completedOnboarding")).toBool());
    // The window takes the default tint at once.
    EXPECT_EQ(view().palette().color(QPalette::Highlight), PreferenceAccent::color(QStringLiteral("mint")));
}

TEST_F(SettingsViewTest, AResetThatCannotBeSavedKeepsTheDefaultsInForceAndSaysSoAboveThePage)
{
    change([](Preferences &p) { p.enableTimer = true; });
    open(SettingsPage::general);
    // The directory is broken only after the change was saved and the view opened, so the reset's
    // save is the one that fails.
    breakDataDirectory();

    view().setShowsResetConfirmation(true);
    alertButton(view().resetConfirmation(), QStringLiteral("Reset Settings"))->click();

    // The timer was on before, so false here shows that the default is in force although it could
    // not be written.
    EXPECT_FALSE(store().preferences().enableTimer);
    ASSERT_EQ(view().bannerTexts().size(), 1);
    // Only the start is compared, because the reason after the colon depends on the failure.
    EXPECT_TRUE(view().bannerTexts().first().startsWith(
        QStringLiteral("Settings apply for this session, but could not be saved: ")))
        << view().bannerTexts().first().toStdString();
}

// The sheet is closed in both ways: rejected when opened from General, and finished when opened
// from About.
TEST_F(SettingsViewTest, TheOnboardingSheetOpensFromGeneralAndAboutAndClosesWhenItFinishes)
{
    change([](Preferences &p) { p.completedOnboarding = true; });
    open(SettingsPage::general);
    page<GeneralPage>().setupRow()->buttons().first()->click();
    ASSERT_TRUE(view().showsOnboarding());
    QDialog *sheet = view().onboardingSheet();
    EXPECT_EQ(sheet->size(), QSize(700, 550));
    // Opening the sheet again must not clear the flag of a user who has been through the setup.
    EXPECT_TRUE(store().preferences().completedOnboarding);
    sheet->reject();
    EXPECT_FALSE(view().showsOnboarding());

    choose(SettingsPage::about);
    SettingsButtonRow *review = nullptr;
    // The About page is searched by the label of each row's first button, so every button row
    // there needs at least one button.
    for (auto *row : view().page()->findChildren<SettingsButtonRow *>()) {
        if (row->buttons().first()->text() == QStringLiteral("Review Setup…"))
            review = row;
    }
    ASSERT_NE(review, nullptr);
    review->buttons().first()->click();
    ASSERT_TRUE(view().showsOnboarding());
    // Finishing saves the flag and closes the sheet; the settings stay on their page.
    auto *onboarding = view().onboardingSheet()->findChild<OnboardingView *>();
    ASSERT_NE(onboarding, nullptr);
    // The sheet rejected earlier leaves nothing behind: this one starts at its first step.
    EXPECT_EQ(onboarding->step(), OnboardingStep::welcome);
    onboarding->moveTo(2);
    onboarding->getStarted();
    EXPECT_FALSE(view().showsOnboarding());
    EXPECT_EQ(view().selection(), SettingsPage::about);
}

TEST_F(SettingsViewTest, AccessIsReadAgainWhenTheViewShowsAndWheneverTheApplicationBecomesActive)
{
    // The application is made inactive before the view opens, so that activating it below is a
    // real change of state.
    m_host.workspace().setApplicationActive(false);
    open(SettingsPage::permissions);
    // The same row object is read throughout, so the new status has to arrive in the row already
    // on screen and not through a rebuilt page.
    PermissionRow *accessibility = page<PermissionsPage>().accessibilityRow();
    EXPECT_EQ(accessibility->status(), QStringLiteral("Not allowed"));

    // Granted in the system's settings: nothing shows until the application is active again.
    m_host.accessibility().setTrusted(true);
    EXPECT_EQ(accessibility->status(), QStringLiteral("Not allowed"));
    m_host.workspace().setApplicationActive(true);
    EXPECT_EQ(accessibility->status(), QStringLiteral("Authorized"));
    EXPECT_TRUE(view().permissions().accessibilityGranted());
}

// Going to another page and back builds a new Activities page, so the chosen overlay and its
// message can last only if they are held outside the page.
TEST_F(SettingsViewTest, TheOverlayKindAndItsPreviewMessageOutliveASwitchToAnotherPage)
{
    open(SettingsPage::activities);
    view().setSelectedHUD(HUDKind::battery);
    view().setHudPreviewMessage(QStringLiteral("Enable this overlay before previewing it."));
    choose(SettingsPage::permissions);
    choose(SettingsPage::activities);
    EXPECT_EQ(view().selectedHUD(), HUDKind::battery);
    EXPECT_EQ(view().hudPreviewMessage(), QStringLiteral("Enable this overlay before previewing it."));
    // Another kind starts without a message.
    view().setSelectedHUD(HUDKind::focus);
    EXPECT_FALSE(view().hudPreviewMessage().has_value());
}

// The root is built directly on the store, without open. It is a local object, so it is gone
// before the fixture takes down the store.
TEST_F(SettingsViewTest, TheRootShowsTheOnboardingUntilTheFlagIsSetAndFollowsItBothWays)
{
    auto root = std::make_unique<TessarynSettingsRoot>(store(), nullptr);
    root->resize(800, 580);
    root->show();
    EXPECT_EQ(root->page(), TessarynSettingsRoot::Page::onboarding);
    // The settings view is not made before it is needed, so it is null while the first onboarding
    // shows.
    EXPECT_EQ(root->settings(), nullptr);

    change([](Preferences &p) { p.completedOnboarding = true; });
    EXPECT_EQ(root->page(), TessarynSettingsRoot::Page::settings);
    ASSERT_NE(root->settings(), nullptr);
    EXPECT_EQ(root->settings()->selection(), SettingsPage::general);
    // The pointer is kept to prove below that the same view comes back, still on Media, rather
    // than a new one on General.
    SettingsView *settings = root->settings();
    settings->setSelection(SettingsPage::media);

    change([](Preferences &p) { p.completedOnboarding = false; });
    EXPECT_EQ(root->page(), TessarynSettingsRoot::Page::onboarding);
    QWidget *onboarding = root->onboarding();
    ASSERT_NE(onboarding, nullptr);

    // The settings keep their state while the onboarding shows; a new onboarding starts afresh.
    change([](Preferences &p) { p.completedOnboarding = true; });
    EXPECT_EQ(root->settings(), settings);
    EXPECT_EQ(settings->selection(), SettingsPage::media);
    auto *first = qobject_cast<OnboardingView *>(onboarding);
    ASSERT_NE(first, nullptr);
    // The old onboarding is moved to step 2 while the settings show. If the root brought it back
    // instead of making a new one, the last check would find step 2 and not the welcome step.
    first->moveTo(2);
    change([](Preferences &p) { p.completedOnboarding = false; });
    auto *again = qobject_cast<OnboardingView *>(root->onboarding());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->step(), OnboardingStep::welcome);
}

TEST_F(SettingsViewTest, TheWheelScrollsTheFormInsteadOfMovingASliderOrMenuOnTheWay)
{
    open(SettingsPage::general);
    QApplication::processEvents();
    const Preferences before = store().preferences();
    QScrollBar *scroll = view().form()->verticalScrollBar();
    // The page has to be taller than the window, or there would be nothing to scroll and the last
    // check could not hold.
    ASSERT_GT(scroll->maximum(), 0);
    const int saves = m_saves;
    for (QWidget *control : view().page()->findChildren<QAbstractSlider *>()) {
        // An angle delta of -120 is one notch of a common mouse wheel, turned to scroll down. The
        // event goes straight to the control, as if the pointer were 5 pixels inside its top left
        // corner.
        QWheelEvent wheel(QPointF(5, 5), control->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(control, &wheel);
    }
    // Combo boxes get the same notch, since by default they change their current item on the
    // wheel.
    for (QWidget *control : view().page()->findChildren<QComboBox *>()) {
        QWheelEvent wheel(QPointF(5, 5), control->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(control, &wheel);
    }
    EXPECT_EQ(store().preferences(), before);
    EXPECT_EQ(m_saves, saves);
    // The bar started at 0, so a higher value shows that the notches were passed on to the form
    // and not merely swallowed by the controls.
    EXPECT_GT(scroll->value(), 0);
}
