/*
 * Checks the general settings page and the helpers behind its display menu and lock-screen note.
 * The fixture tests open the page on a simulated host, drive its controls or change the store, and
 * compare the described rows with the preferences and the saved JSON. The plain DisplayChoices
 * tests need no page: they build a DisplaySelection and Preferences by hand and check the options,
 * the current choice and the note's symbol worked out from them. The last tests join both halves
 * by handing such a selection to the store and reading the menu.
 */
#include "Ui/Settings/Pages/GeneralPage.h"

#include "Models/SystemState.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Services/System/SystemController.h"
#include "SettingsPageFixture.h"
#include "Store/Store.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"
#include "Ui/Settings/Pages/DisplayChoices.h"
#include "Ui/Settings/Pages/DisplayPreference.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

namespace {

class GeneralPageTest : public SettingsPageFixture
{
protected:
    GeneralPage &general() { return page<GeneralPage>(); }

    // Finds a control on the open page by its type and exact title and returns the first match.
    // Callers use the result at once, so the title has to belong to a row the page currently
    // shows. A miss is recorded as a test failure with the title in it.
    template<class Control> Control *control(const QString &title)
    {
        for (Control *candidate : view().page()->findChildren<Control *>()) {
            if (candidate->title() == title)
                return candidate;
        }
        ADD_FAILURE() << "no control " << title.toStdString();
        return nullptr;
    }
};

// Builds a display for a selection. The defaults describe an external display that can be chosen,
// and an empty uuid stands for one without an identity.
DisplayInfo display(quint32 id, const QString &name, std::optional<QString> uuid, bool builtIn = false,
                    bool canSelect = true)
{
    DisplayInfo info;
    info.id = id;
    info.name = name;
    info.uuid = uuid;
    info.isBuiltIn = builtIn;
    info.canSelect = canSelect;
    return info;
}

// The UUIDs are in upper case and contain letters, so that a lower-case copy is a different text
// for the same display.
const QString LaptopUUID = QStringLiteral("5E8F7C51-4D0B-4B6E-8E57-1A3C0B2D4F60");
const QString StudioUUID = QStringLiteral("A1B2C3D4-E5F6-4A5B-9C8D-7E6F5A4B3C2D");
const QString StudioTwoUUID = QStringLiteral("0F1E2D3C-4B5A-4968-8776-655443322110");

} // namespace

TEST_F(GeneralPageTest, TheRowsFollowTheStoredPreferencesAndTheSystemState)
{
    open(SettingsPage::general);
    // The simulated session's lock state is confirmed at start, so no readiness note shows.
    ASSERT_EQ(GeneralPage::lockScreenReadiness(true, store().preferences(), store().system().state()), std::nullopt);
    // The complete list is compared, order included. The event details switch is disabled because
    // the lock-screen switch above it is off, and the display note is still waiting because this
    // test hands the store no display selection.
    EXPECT_EQ(
        describe(view().page()),
        (QStringList{
            "# Displays",
            "Menu Show on display: Built-in display",
            "Note[display]: Waiting for display information.",
            "Toggle Show on the lock screen: off",
            "Toggle Show event details while locked: off (disabled)",
            "Note: Lock-screen visibility depends on the desktop's screen locker.",
            "Toggle Hide when idle: on",
            "Toggle Hide in full-screen apps: off",
            "# Interaction",
            "Picker Compact activity: Automatic",
            "Note: Prefer this activity while it is available. Otherwise use automatic switching: media, timer, "
            "then calendar. Temporary alerts still appear. Opening the compact panel shows its activity.",
            "Picker Expanded layout: Now Playing",
            "Toggle Expand on hover: on",
            "Slider Hover delay: 0.25 s",
            "Slider Collapse delay: 0.6 s",
            "# Startup",
            "Toggle Launch at login: off (disabled)",
            "Value Autostart entry: Unavailable in development builds",
            "Note: The desktop manages login access in its autostart settings (Startup Applications or Autostart).",
            "Buttons Setup [Not completed]: Show Setup…",
            "#",
            "Buttons Restore default preferences: Reset Settings…",
        }));

    // Another state, set elsewhere: the page follows at once.
    change([](Preferences &p) {
        // Set together with the next field: with the lock-screen switch on, the event details row
        // loses its "(disabled)" ending.
        p.showOnLockScreen = true;
        p.showLockScreenPrivateContent = true;
        // Disables the hover delay, which must still show the 1.50 s set on the next line.
        p.expandOnHover = false;
        p.hoverDelay = 1.5;
        p.compactActivity = QStringLiteral("timer");
        p.expandedLayout = QStringLiteral("duo");
        // The built-in preference is left as it was, so the menu reading "All displays" shows that
        // this field outranks it.
        p.showOnAllDisplays = true;
        // Brings up the readiness note although the lock state is still confirmed.
        p.enablePrivateAPIs = false;
        p.completedOnboarding = true;
    });
    const QStringList rows = describe(view().page());
    EXPECT_TRUE(rows.contains("Menu Show on display: All displays"));
    EXPECT_TRUE(rows.contains("Toggle Show event details while locked: on"));
    EXPECT_TRUE(rows.contains("Note: Lock-screen widgets stay hidden while private integrations are off. They need a "
                              "confirmed locked session."));
    EXPECT_TRUE(rows.contains("Picker Compact activity: Timer"));
    // The stored word and the label differ: "duo" reads as "Media & Calendar".
    EXPECT_TRUE(rows.contains("Picker Expanded layout: Media & Calendar"));
    EXPECT_TRUE(rows.contains("Slider Hover delay: 1.50 s (disabled)"));
    EXPECT_TRUE(rows.contains("Buttons Setup [Completed]: Show Setup…"));
}

TEST_F(GeneralPageTest, TheLockScreenReadinessNoteFollowsItsRuleInOrder)
{
    const QString unavailable = QStringLiteral("Lock-screen widgets are unavailable on this desktop: its lock screen "
                                               "covers every other window.");
    Preferences preferences;
    SystemState state;
    // Private integrations are off and the lock state is unknown at the same time, so the first
    // check has three reasons to choose from and shows which one comes first.
    preferences.enablePrivateAPIs = false;
    state.lockStateKnown = false;
    // A desktop whose lock screen covers every window: whatever could be switched.
    EXPECT_EQ(GeneralPage::lockScreenReadiness(false, preferences, state), unavailable);
    // Confirming the lock state leaves private integrations as the only reason, and the note names
    // it.
    state.lockStateKnown = true;
    // Private integrations off: whatever the lock state and the lock-screen switch.
    EXPECT_EQ(GeneralPage::lockScreenReadiness(true, preferences, state),
              QStringLiteral("Lock-screen widgets stay hidden while private integrations are off. They need a "
                             "confirmed locked session."));
    // Now neither preferences nor state give a reason, yet a first argument of false is enough for
    // the unavailable text.
    preferences.enablePrivateAPIs = true;
    EXPECT_EQ(GeneralPage::lockScreenReadiness(false, preferences, state), unavailable);
    // No message is stored for the lock yet, so the general waiting text is expected.
    state.lockStateKnown = false;
    EXPECT_EQ(GeneralPage::lockScreenReadiness(true, preferences, state),
              QStringLiteral("Waiting for a confirmed session lock state."));
    // A message under "lock" replaces the general waiting text while the state is unknown.
    state.capabilityMessages.insert(QStringLiteral("lock"),
                                    QStringLiteral("Initial lock state is unknown; waiting for a screen lock/unlock "
                                                   "notification."));
    EXPECT_EQ(GeneralPage::lockScreenReadiness(true, preferences, state),
              QStringLiteral("Initial lock state is unknown; waiting for a screen lock/unlock notification."));
    // The message is still in the map. A confirmed state must silence it, so the flag is what
    // decides and not the presence of a message.
    state.lockStateKnown = true;
    EXPECT_EQ(GeneralPage::lockScreenReadiness(true, preferences, state), std::nullopt);
}

TEST_F(GeneralPageTest, OnADesktopWhoseLockScreenCoversEveryWindowThePageSaysTheWidgetsAreUnavailable)
{
    // Set before the page opens, because it decides which rows the page offers.
    m_host.session().setShowsWindowsAboveLockScreen(false);
    open(SettingsPage::general);
    change([](Preferences &p) { p.showOnLockScreen = true; });
    const QStringList rows = describe(view().page());
    EXPECT_TRUE(rows.contains("Note: Lock-screen widgets are unavailable on this desktop: its lock screen covers every "
                              "other window."))
        << rows.join(u'\n').toStdString();
    // The switch stays: it also decides whether locking and unlocking show their overlay.
    EXPECT_TRUE(rows.contains("Toggle Show on the lock screen: on")) << rows.join(u'\n').toStdString();
    // Event details while locked would show only in the widgets: not offered, the value kept.
    EXPECT_TRUE(rows.filter(QStringLiteral("event details")).isEmpty()) << rows.join(u'\n').toStdString();
    // The accessor returns null when the row is left out, so code that uses it has to allow for
    // this kind of desktop.
    EXPECT_EQ(general().privateContentToggle(), nullptr);

    // Nor is the widgets' surface on the Media page.
    open(SettingsPage::media);
    const QStringList media = describe(view().page());
    EXPECT_TRUE(media.filter(QStringLiteral("surface")).isEmpty()) << media.join(u'\n').toStdString();
    // A row that must be there proves the Media page was really described. On an empty list the
    // check above would pass for the wrong reason.
    EXPECT_TRUE(media.contains("Toggle Use artwork colors: on")) << media.join(u'\n').toStdString();
}

TEST_F(GeneralPageTest, EachControlWritesItsOneFieldAndSavesAndADisabledControlKeepsItsValue)
{
    open(SettingsPage::general);
    ASSERT_TRUE(store().savePreferences()) << "a file to compare with";
    struct Case
    {
        const char *title;
        const char *key;
    };
    // Each of these is clicked once and left that way. The checks after the loop depend on it, so
    // a change to this list can break them.
    const Case toggles[] = {
        {"Show on the lock screen", "showOnLockScreen"},
        {"Hide when idle", "hideWhenIdle"},
        {"Hide in full-screen apps", "hideInFullscreen"},
        {"Expand on hover", "expandOnHover"},
    };
    for (const Case &c : toggles) {
        const QJsonObject before = savedJson();
        const int saves = m_saves;
        control<SettingsToggle>(QString::fromUtf8(c.title))->button()->click();
        EXPECT_EQ(m_saves, saves + 1) << c.title;
        QJsonObject after = savedJson();
        EXPECT_NE(after.value(QString::fromUtf8(c.key)), before.value(QString::fromUtf8(c.key))) << c.title;
        // Putting the old value back under the one key should make both objects equal again. If
        // another field had changed as well, the comparison below would show it.
        after.insert(QString::fromUtf8(c.key), before.value(QString::fromUtf8(c.key)));
        EXPECT_EQ(after, before) << c.title << " wrote another field";
    }

    // As when a user picks the third entry: setting the index from code would not send
    // activated().
    Q_EMIT control<SettingsPicker>(QStringLiteral("Compact activity"))->comboBox()->activated(2);
    EXPECT_EQ(savedJson().value(QStringLiteral("compactActivity")).toString(), QStringLiteral("calendar"));
    Q_EMIT control<SettingsPicker>(QStringLiteral("Expanded layout"))->comboBox()->activated(2);
    EXPECT_EQ(savedJson().value(QStringLiteral("expandedLayout")).toString(), QStringLiteral("duo"));
    // One step of the slider is 0.1 s, which takes the default 0.6 to 0.7.
    control<PreferenceSlider>(QStringLiteral("Collapse delay"))->slider()->triggerAction(QSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(savedJson().value(QStringLiteral("collapseDelay")).toDouble(), 0.7);

    // "Show on the lock screen" was switched on above: details while locked become editable.
    SettingsToggle *details = general().privateContentToggle();
    EXPECT_TRUE(details->isEnabled());
    details->button()->click();
    EXPECT_TRUE(store().preferences().showLockScreenPrivateContent);
    // Switching the lock-screen row off again disables the details switch but leaves it checked,
    // so the choice returns when the row is switched on.
    control<SettingsToggle>(QStringLiteral("Show on the lock screen"))->button()->click();
    EXPECT_FALSE(details->isEnabled());
    EXPECT_TRUE(details->isChecked());
    // "Expand on hover" was switched off above: the hover delay is disabled, the collapse delay is not.
    EXPECT_FALSE(general().hoverDelaySlider()->isEnabled());
    EXPECT_TRUE(control<PreferenceSlider>(QStringLiteral("Collapse delay"))->isEnabled());

    // The two buttons only open their dialogs.
    const Preferences before = store().preferences();
    const int saves = m_saves;
    // The click may only ask for confirmation. The reset itself must not have happened by the time
    // the preferences are compared.
    general().resetRow()->buttons().first()->click();
    EXPECT_TRUE(view().showsResetConfirmation());
    general().setupRow()->buttons().first()->click();
    EXPECT_EQ(store().preferences(), before);
    EXPECT_EQ(m_saves, saves);
}

TEST_F(GeneralPageTest, TheDisplayMenuTakesItsChoicesToTheStore)
{
    open(SettingsPage::general);
    QComboBox *menu = general().displayPicker()->menu();
    // No displays have been handed to the store, so the menu holds just the three modes.
    ASSERT_EQ(menu->count(), 3);
    // Entry 1 is the main display, which is stored as the built-in preference being off rather
    // than as a field of its own.
    Q_EMIT menu->activated(1);
    EXPECT_EQ(menu->currentText(), QStringLiteral("Main display"));
    EXPECT_FALSE(store().preferences().preferBuiltInDisplay);
    EXPECT_FALSE(savedJson().value(QStringLiteral("preferBuiltInDisplay")).toBool());
    // Entry 2 sets a separate field, and the menu puts it ahead of the main display chosen a
    // moment ago.
    Q_EMIT menu->activated(2);
    EXPECT_TRUE(store().preferences().showOnAllDisplays);
    EXPECT_EQ(menu->currentText(), QStringLiteral("All displays"));
}

TEST(DisplayChoicesTest, OneBuiltInDisplayIsOfferedUnderItsNameAfterTheThreeModes)
{
    DisplaySelection selection;
    selection.available = {display(1, QStringLiteral("Built-in Retina Display"), LaptopUUID, true)};
    Preferences preferences;
    // Each option holds its title, its symbol, the value it stands for and whether it can be
    // chosen. Modes use fixed words as values, while a display uses its UUID.
    const QList<DisplayChoices::Option> expected{
        {"Built-in display", "", "builtIn", true},
        {"Main display", "", "main", true},
        {"All displays", "", "all", true},
        {"Built-in Retina Display", "laptopcomputer", LaptopUUID, true},
    };
    EXPECT_EQ(DisplayChoices::options(selection, preferences), expected);
    // Untouched preferences choose the built-in display. Switching that one field off is what
    // selects "main".
    EXPECT_EQ(DisplayChoices::selection(preferences), QStringLiteral("builtIn"));
    preferences.preferBuiltInDisplay = false;
    EXPECT_EQ(DisplayChoices::selection(preferences), QStringLiteral("main"));
    // No other display shares the name, so there is nothing to explain.
    EXPECT_FALSE(DisplayChoices::showsIdentityNote(selection));
    EXPECT_EQ(DisplayChoices::statusSymbol(selection), QStringLiteral("display"));
}

TEST(DisplayChoicesTest, TwoDisplaysOfOneNameAreToldApartByTheirPlaceCountingUnselectableOnes)
{
    DisplaySelection selection;
    selection.available = {
        display(1, QStringLiteral("Built-in Retina Display"), LaptopUUID, true),
        display(2, QStringLiteral("Studio Display"), StudioUUID),
        display(3, QStringLiteral("Studio Display"), StudioTwoUUID),
        // Shares nothing useful: no identity, so it is not offered, but it still counts.
        display(4, QStringLiteral("Studio Display"), std::nullopt, false, false),
    };
    Preferences preferences;
    // Saved in lower case on purpose, to check that the stored text is not compared letter by
    // letter.
    preferences.selectedDisplayUUID = StudioTwoUUID.toLower();
    const QList<DisplayChoices::Option> options = DisplayChoices::options(selection, preferences);
    // Three modes and the three displays that can be selected. The fourth display has no entry.
    ASSERT_EQ(options.size(), 6);
    // Entries 0 to 2 are the modes and 3 is the built-in display, so 4 is the first of the
    // namesakes. It is numbered 2 and not 1: it stands second in the available list, and the
    // number is no count among displays of that name.
    EXPECT_EQ(options[4], (DisplayChoices::Option{"Studio Display (2)", "display", StudioUUID, true}));
    EXPECT_EQ(options[5], (DisplayChoices::Option{"Studio Display (3)", "display", StudioTwoUUID, true}));
    // Stored in lower case, the saved display reads as its canonical form and is found.
    EXPECT_EQ(DisplayChoices::selection(preferences), StudioTwoUUID);
    EXPECT_TRUE(DisplayChoices::showsIdentityNote(selection));
    // This display is not in the list passed in, so it has no place there to number and keeps its
    // plain name, although others share it.
    EXPECT_EQ(DisplayChoices::title(display(9, QStringLiteral("Studio Display"), std::nullopt), selection.available),
              QStringLiteral("Studio Display"));
}

TEST(DisplayChoicesTest, AMissingSavedDisplayShowsAsTheDisabledCurrentOptionUnlessAllDisplaysAreChosen)
{
    DisplaySelection selection;
    selection.available = {display(1, QStringLiteral("Built-in Retina Display"), LaptopUUID, true)};
    // The fallback flag goes with the warning symbol checked below. The earlier selection without
    // it gave the ordinary display symbol.
    selection.isFallback = true;
    selection.status = QStringLiteral("The selected display is disconnected. Using the built-in display.");
    Preferences preferences;
    preferences.selectedDisplayUUID = StudioUUID;
    const QList<DisplayChoices::Option> options = DisplayChoices::options(selection, preferences);
    // Three modes, one connected display and the entry for the missing one.
    ASSERT_EQ(options.size(), 5);
    // The entry cannot be chosen but carries the saved UUID, so the current selection still has an
    // entry to match.
    EXPECT_EQ(options.last(), (DisplayChoices::Option{"Saved display (unavailable)", "", StudioUUID, false}));
    EXPECT_EQ(DisplayChoices::selection(preferences), StudioUUID);
    EXPECT_EQ(DisplayChoices::statusSymbol(selection), QStringLiteral("exclamationmark.circle"));

    // All displays: the saved display stays stored but is not offered.
    preferences.showOnAllDisplays = true;
    EXPECT_EQ(DisplayChoices::options(selection, preferences).size(), 4);
    // The mode wins over the saved UUID, which is still set.
    EXPECT_EQ(DisplayChoices::selection(preferences), QStringLiteral("all"));
    // A saved text that is no UUID counts as none.
    preferences.showOnAllDisplays = false;
    preferences.selectedDisplayUUID = QStringLiteral("not-a-display");
    // No entry is added for the unusable text, leaving the three modes and the connected display.
    EXPECT_EQ(DisplayChoices::options(selection, preferences).size(), 4);
    // With no usable saved display, the choice falls back to the mode, which is the built-in
    // display by default.
    EXPECT_EQ(DisplayChoices::selection(preferences), QStringLiteral("builtIn"));
}

TEST_F(GeneralPageTest, TheDisplayMenuShowsTheMissingSavedDisplayDisabledWithTheFallbackNote)
{
    // Both the preference and the selection are in the store before the page opens, so the menu is
    // first built with the saved display already missing.
    change([](Preferences &p) { p.selectedDisplayUUID = StudioUUID; });
    DisplaySelection selection;
    selection.available = {display(1, QStringLiteral("Built-in Retina Display"), LaptopUUID, true)};
    selection.isFallback = true;
    selection.status = QStringLiteral("The selected display is disconnected. Using the built-in display.");
    store().updateDisplaySelection(selection);
    open(SettingsPage::general);

    QComboBox *menu = general().displayPicker()->menu();
    ASSERT_EQ(menu->count(), 5);
    EXPECT_EQ(menu->currentText(), QStringLiteral("Saved display (unavailable)"));
    // QComboBox has no call to ask whether an entry is enabled, so the test reads it from the item
    // model behind the menu.
    auto *model = qobject_cast<QStandardItemModel *>(menu->model());
    ASSERT_NE(model, nullptr);
    // Entry 4 is the missing saved display, and entry 3 is the connected one, which must stay
    // selectable.
    EXPECT_FALSE(model->item(4)->isEnabled());
    EXPECT_TRUE(model->item(3)->isEnabled());
    const QStringList rows = describe(view().page());
    EXPECT_TRUE(rows.contains("Note[exclamationmark.circle]: The selected display is disconnected. Using the built-in "
                              "display."));
    // The same status under the ordinary symbol would mean the fallback flag had been ignored.
    EXPECT_FALSE(rows.contains("Note[display]: The selected display is disconnected. Using the built-in display."));

    // A display that went away after the menu opened: the store refuses it and says why, and the
    // menu shows the stored choice again.
    Q_EMIT menu->activated(3);
    EXPECT_EQ(store().lastError(),
              QStringLiteral("The selected display is no longer available. Choose an available "
                             "display or a display mode."));
    // A refused choice changes nothing: the saved display is kept, and the menu goes back to it
    // instead of staying on the entry picked.
    EXPECT_EQ(store().preferences().selectedDisplayUUID, StudioUUID);
    EXPECT_EQ(menu->currentText(), QStringLiteral("Saved display (unavailable)"));
}

TEST_F(GeneralPageTest, WithoutABuiltInDisplayThePickerAndItsNoteSayTheSame)
{
    // Two external displays, as on a desktop computer; the built-in choice is the default.
    DisplaySelection selection;
    // Neither display is marked as built in, which is what makes the built-in entry read
    // "(unavailable)".
    selection.available = {display(1, QStringLiteral("DELL U2720Q"), StudioUUID),
                           display(2, QStringLiteral("LG HDR 4K"), StudioTwoUUID)};
    selection.mode = DisplayMode::BuiltIn;
    selection.isFallback = true;
    selection.status = QStringLiteral("No built-in display is available. Using DELL U2720Q.");
    // The rest of the test assumes this default, so it stops here if the default ever changes.
    ASSERT_TRUE(store().preferences().preferBuiltInDisplay);
    // Unlike a missing saved display, the unavailable built-in mode remains enabled.
    EXPECT_EQ(DisplayChoices::options(selection, store().preferences()).first(),
              (DisplayChoices::Option{"Built-in display (unavailable)", "", "builtIn", true}));
    store().updateDisplaySelection(selection);
    open(SettingsPage::general);

    QComboBox *menu = general().displayPicker()->menu();
    EXPECT_EQ(menu->currentText(), QStringLiteral("Built-in display (unavailable)"));
    const QStringList rows = describe(view().page());
    EXPECT_TRUE(rows.contains("Note[exclamationmark.circle]: No built-in display is available. Using DELL U2720Q."))
        << rows.join(u'\n').toStdString();
    // Still a choice to keep for when one is connected.
    auto *model = qobject_cast<QStandardItemModel *>(menu->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->item(0)->isEnabled());

    // Choosing the main display reads as chosen; a built-in display connected later takes the
    // plain title back.
    Q_EMIT menu->activated(menu->findText(QStringLiteral("Main display")));
    EXPECT_EQ(menu->currentText(), QStringLiteral("Main display"));
    EXPECT_FALSE(store().preferences().preferBuiltInDisplay);
    // From here the selection describes a built-in display joining the two external ones, with the
    // main display in use and no fallback.
    selection.available.prepend(display(3, QStringLiteral("Built-in Retina Display"), LaptopUUID, true));
    selection.mode = DisplayMode::Main;
    selection.isFallback = false;
    selection.status = QStringLiteral("Using the main display.");
    // The page is already open and the menu pointer is still in use, so the update has to reach
    // the existing menu.
    store().updateDisplaySelection(selection);
    // The ending is gone even though the main display is the current choice: the title depends on
    // which displays are available, not on the mode chosen.
    EXPECT_EQ(menu->itemText(0), QStringLiteral("Built-in display"));

    // Before the displays are known nothing is claimed about them.
    EXPECT_EQ(DisplayChoices::options(DisplaySelection(), store().preferences()).first().title,
              QStringLiteral("Built-in display"));
}
