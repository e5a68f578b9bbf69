/*
 * Drives the settings window's Activities page against simulated platform services and checks
 * three things: the rows it shows, the preferences or calendar file it writes, and the controller
 * state behind it. A test typically sets preferences or simulated state, opens the page, acts on a
 * widget and then reads the result back through describe(), the store or the saved JSON. The page
 * is expected to follow later changes while it stays open, so many tests keep changing state after
 * open(). The simulated host, the clock and the save counter come from the fixture and are shared
 * by all steps of one test.
 */
#include "Ui/Settings/Pages/ActivitiesPage.h"

#include "Models/CalendarModels.h"
#include "Platform/CalendarAuthorization.h"
#include "Platform/CalendarStore.h"
#include "Platform/Simulated/SimulatedBluetooth.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedCalendarStore.h"
#include "Platform/Simulated/SimulatedFocusStatus.h"
#include "Platform/Simulated/SimulatedHardwareKeys.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"
#include "Services/System/SystemPropertyValues.h"
#include "Services/Travel/TravelController.h"
#include "SettingsPageFixture.h"
#include "Store/Store.h"
#include "TestSupport/PrivateFiles.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"
#include "Ui/Settings/Form/SettingsStepper.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Adds the lookups these tests share. They fetch the page, its rows or the settings file anew on
// every call, so a result is a snapshot and must be fetched again after a change.
class ActivitiesPageTest : public SettingsPageFixture
{
protected:
    ActivitiesPage &activitiesPage() { return page<ActivitiesPage>(); }

    // The lines of one section, without its header.
    QStringList section(const QString &title)
    {
        // Rows are collected from the header that equals the title up to the next row starting
        // with "#". A title that is not on the page gives an empty list, not a failure, so a
        // comparison with expected rows has to catch a renamed header.
        const QStringList rows = describe(view().page());
        QStringList lines;
        bool inside = false;
        for (const QString &row : rows) {
            if (row.startsWith(u'#')) {
                inside = row == QStringLiteral("# ") + title;
                continue;
            }
            if (inside)
                lines.append(row);
        }
        return lines;
    }

    // Reads from disk, not from the controller, to prove that a change was really written. Content
    // that is not valid JSON gives an empty object, so callers pass a fallback to toInt() or
    // toBool() that differs from the value they expect.
    QJsonObject calendarSettings() const
    {
        return QJsonDocument::fromJson(
                   PrivateFiles::readFile(dataDirectory() + QStringLiteral("/calendar-settings.json")))
            .object();
    }

    void chooseCategory(HUDKind kind)
    {
        // QComboBox sends activated for a user's choice, not when code sets the index, so the
        // signal is emitted by hand. The kind's number is used as the row, which ties the order of
        // HUDKind to the order of the picker's entries.
        Q_EMIT activitiesPage().categoryPicker()->comboBox()->activated(static_cast<int>(kind));
    }
};

} // namespace

TEST_F(ActivitiesPageTest, TheSectionsShowTheirRowsForTheStoredState)
{
    open(SettingsPage::activities);
    // Headers are compared as a full ordered list, so a new, missing or moved section fails here
    // before the checks of the single sections.
    QStringList headers;
    for (const QString &row : describe(view().page())) {
        if (row.startsWith(u'#'))
            headers.append(row);
    }
    EXPECT_EQ(headers,
              (QStringList{"# System overlays", "# Overlay timing", "# Activities", "# Calendar & meetings",
                           "# Connected devices", "# Time to leave", "# Notifications", "# Weather"}));
    EXPECT_EQ(
        section(QStringLiteral("System overlays")),
        (QStringList{"Toggle Replace hardware-key HUDs: off", "Toggle Volume: on", "Toggle Display brightness: on",
                     "Toggle Battery & charging: on", "Toggle Bluetooth & audio devices: on",
                     "Toggle Do Not Disturb status: on", "Slider Default overlay duration: 2.0 s"}));
    // With the default duration in use the category's own slider is disabled but still shows the
    // duration that applies, here the same 2.0 s as the default slider above.
    EXPECT_EQ(
        section(QStringLiteral("Overlay timing")),
        (QStringList{"Picker Category: Volume", "Toggle Use default duration: on", "Slider Duration: 2.0 s (disabled)",
                     "Picker Appearance animation: Use default", "Buttons: Preview overlay, Reset category timing",
                     "Note: Preview uses available readings. It does not change volume or brightness, or post a "
                     "system notification.",
                     "Note: Duration changes apply to the next overlay. Repeated events restart its duration."}));
    EXPECT_EQ(section(QStringLiteral("Activities")),
              (QStringList{"Toggle Timer: off", "Toggle File tray: off",
                           "Note: The file tray holds files you add. It does not scan your folders."}));
    // The access text is taken from the controller, so this checks that the page passes it on, not
    // how it is worded. The five rows are the fixed part of the section; switches for calendar
    // sources come after them.
    EXPECT_EQ(section(QStringLiteral("Calendar & meetings")),
              (QStringList{"Toggle Show calendar events: on", "Picker Calendar app: Calendar",
                           "Value Calendar access: " + store().activities().calendarActivity().calendarAuthorization(),
                           "Toggle Event alerts: on", "Stepper Alert 15 minutes before"}));
    // Undecided access in words, each with the button that asks for it.
    QStringList devices{"Output picker", "Value Bluetooth access: Not requested", "Buttons: Allow Bluetooth Access",
                        "Value Do Not Disturb access: Not requested", "Buttons: Allow Do Not Disturb Status"};
    // An error of the system controller adds one more row at the end of the section. It is
    // expected only if the controller reports one, so the test holds in both situations.
    if (const auto error = store().system().lastError())
        devices.append("Error: " + *error);
    EXPECT_EQ(section(QStringLiteral("Connected devices")), devices);
    EXPECT_EQ(section(QStringLiteral("Time to leave")), QStringList{"Time-to-leave settings"});
    EXPECT_EQ(section(QStringLiteral("Notifications")),
              (QStringList{"Toggle Show Tessaryn notification overlays: on", "Toggle Mirror desktop notifications: off",
                           "Note: Mirroring reads new notifications sent to the desktop's notification server. Their "
                           "text can appear in Tessaryn. Support varies by notification server; past notifications are "
                           "not imported.",
                           "Note[info.circle]: Notification mirroring is off.", "Buttons: Review Permissions…"}));
    EXPECT_EQ(section(QStringLiteral("Weather")),
              (QStringList{"Buttons: Weather settings…", "Note: Choose a weather widget style and location."}));
}

TEST_F(ActivitiesPageTest, HardwareKeyReplacementNeedsThePrivateIntegrations)
{
    // The wish to replace the overlays is stored as on while the integrations it depends on are
    // off. The switch must still show the stored "on" and merely be disabled, not fall back to
    // "off".
    change([](Preferences &p) {
        p.enablePrivateAPIs = false;
        p.replaceSystemHUDs = true;
    });
    open(SettingsPage::activities);
    EXPECT_EQ(
        section(QStringLiteral("System overlays")).mid(0, 3),
        (QStringList{"Toggle Replace hardware-key HUDs: on (disabled)", "Text: " + store().hardwareKeys().status(),
                     "Buttons: Allow Hardware-Key Access (disabled)"}));
    change([](Preferences &p) { p.replaceSystemHUDs = false; });
    EXPECT_EQ(section(QStringLiteral("System overlays")).first(),
              QStringLiteral("Toggle Replace hardware-key HUDs: off (disabled)"));
    // Seven rows are the six toggles and the duration slider: with the switch off, both the status
    // text and the access button are gone.
    EXPECT_EQ(section(QStringLiteral("System overlays")).size(), 7);
}

TEST_F(ActivitiesPageTest, ASessionThatKeepsItsKeysSaysWhyWhateverTheSwitchAndOffersNoAccess)
{
    const QString reason = QStringLiteral("the desktop keeps the keys.");
    const QString text = "Text: System HUD replacement is unavailable on this session: " + reason;
    open(SettingsPage::activities);
    // The state is copied, changed in one field and set again, so the other simulated key settings
    // stay as they were.
    SimulatedHardwareKeys::State keys = m_host.keys().state();
    keys.sessionKeepsKeys = reason;
    m_host.keys().setState(keys);
    // Guards the loop below: if the controller did not pass on the session's reason, the row
    // checks would fail for a cause that is hard to see.
    ASSERT_EQ(store().hardwareKeys().unavailableOnSession(), reason);
    // Each pass changes a preference, so the page reads the session's answer afresh.
    for (const bool replace : {true, false}) {
        // Names the pass in a failure message, since both values of the switch run through the
        // same checks.
        SCOPED_TRACE(replace);
        change([replace](Preferences &p) {
            p.enablePrivateAPIs = true;
            p.replaceSystemHUDs = replace;
        });
        const QStringList rows = section(QStringLiteral("System overlays"));
        // Eight rows are the usual seven plus the explanation. An access button would make it
        // nine, so the count also proves that none is offered.
        ASSERT_EQ(rows.size(), 8) << rows.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(rows.mid(0, 3),
                  (QStringList{QStringLiteral("Toggle Replace hardware-key HUDs: ") + (replace ? "on" : "off")
                                   + " (disabled)",
                               text, QStringLiteral("Toggle Volume: on")}));
        // Switched on, the controller takes no tap and says the same.
        EXPECT_FALSE(store().hardwareKeys().hasTap());
        // mid(6) cuts the six characters of "Text: " that describe() puts in front, leaving the
        // controller's own sentence. Switched off, the controller gives its general off text while
        // the page still shows the session's reason.
        EXPECT_EQ(store().hardwareKeys().status(), replace ? text.mid(6) : HardwareKeyController::offText());
    }
}

TEST_F(ActivitiesPageTest, ACategoryFollowsTheDefaultDurationUntilItGetsOneOfItsOwn)
{
    // A default other than the 2.0 s of a fresh store shows that the category slider really takes
    // its value from the default and not from a constant.
    change([](Preferences &p) { p.hudDuration = 3.5; });
    open(SettingsPage::activities);
    chooseCategory(HUDKind::battery);
    EXPECT_EQ(view().selectedHUD(), HUDKind::battery);
    EXPECT_EQ(describeRow(activitiesPage().durationSlider()), QStringLiteral("Slider Duration: 3.5 s (disabled)"));

    // Moving the default moves the disabled slider with it.
    change([](Preferences &p) { p.hudDuration = 4; });
    EXPECT_EQ(activitiesPage().durationSlider()->valueText(), QStringLiteral("4.0 s"));

    int saves = m_saves;
    // Switching the default off copies the duration in force into the category's own preference.
    // The default was moved from 3.5 to 4 before, so 4 is stored and the overlay's timing does not
    // jump. The toggle must cause exactly one save.
    activitiesPage().defaultDurationToggle()->button()->click();
    EXPECT_EQ(m_saves, saves + 1);
    EXPECT_DOUBLE_EQ(store().preferences().batteryHUDDuration, 4);
    EXPECT_DOUBLE_EQ(savedJson().value(QStringLiteral("batteryHUDDuration")).toDouble(), 4);
    EXPECT_TRUE(activitiesPage().durationSlider()->isEnabled());

    // triggerAction moves the slider as a key press would. One step is half a second, so 4 becomes
    // 4.5 in the category's own value while the shared default stays at 4.
    activitiesPage().durationSlider()->slider()->triggerAction(QSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(savedJson().value(QStringLiteral("batteryHUDDuration")).toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(store().preferences().hudDuration, 4);

    // Entry 2 of the animation picker is stored as "fast". The volume category is read as well, to
    // show that the choice went to the selected category and not to all of them.
    Q_EMIT activitiesPage().animationPicker()->comboBox()->activated(2);
    EXPECT_EQ(savedJson().value(QStringLiteral("batteryHUDSpeed")).toString(), QStringLiteral("fast"));
    EXPECT_EQ(savedJson().value(QStringLiteral("volumeHUDSpeed")).toString(), QStringLiteral("global"));

    // Reset: this category only, one save.
    change([](Preferences &p) {
        // Gives a second category timing of its own, so that a reset reaching too far would be
        // noticed below.
        p.focusHUDDuration = 6;
        p.focusHUDSpeed = QStringLiteral("instant");
    });
    // The count is taken again here because the edits above have saved in the meantime; the check
    // below must see the reset alone.
    saves = m_saves;
    activitiesPage().resetTimingButton()->click();
    EXPECT_EQ(m_saves, saves + 1);
    // A stored duration of 0 means that the category has none of its own and follows the default;
    // "global" says the same for its animation speed. That is why the default toggle is checked
    // again after the reset.
    EXPECT_DOUBLE_EQ(store().preferences().batteryHUDDuration, 0);
    EXPECT_EQ(store().preferences().batteryHUDSpeed, QStringLiteral("global"));
    EXPECT_DOUBLE_EQ(store().preferences().focusHUDDuration, 6);
    EXPECT_EQ(store().preferences().focusHUDSpeed, QStringLiteral("instant"));
    EXPECT_TRUE(activitiesPage().defaultDurationToggle()->isChecked());

    // Back to the default: 0 is stored.
    activitiesPage().defaultDurationToggle()->button()->click();
    // The first click gives the category its own duration and this one takes it away again, so the
    // value has to end at 0 and not at the duration copied in between.
    activitiesPage().defaultDurationToggle()->button()->click();
    EXPECT_DOUBLE_EQ(store().preferences().batteryHUDDuration, 0);
}

TEST_F(ActivitiesPageTest, ThePreviewAnswersBelowTheNotesAndFollowsTheExpansion)
{
    // The overlay is turned off before the page opens, so that the first preview is refused and
    // leaves a message to follow through the test.
    change([](Preferences &p) { p.enableBattery = false; });
    open(SettingsPage::activities);
    chooseCategory(HUDKind::battery);
    activitiesPage().previewButton()->click();
    EXPECT_EQ(view().hudPreviewMessage(), QStringLiteral("Enable this overlay before previewing it."));
    EXPECT_EQ(section(QStringLiteral("Overlay timing")).last(),
              QStringLiteral("Text: Enable this overlay before previewing it."));

    // Another category clears the message; a successful preview clears it too.
    chooseCategory(HUDKind::volume);
    EXPECT_FALSE(view().hudPreviewMessage().has_value());
    chooseCategory(HUDKind::battery);
    // Brings the refusal back on purpose: without a message in place, the later check that a
    // successful preview clears it would prove nothing.
    activitiesPage().previewButton()->click();
    change([](Preferences &p) { p.enableBattery = true; });
    activitiesPage().previewButton()->click();
    EXPECT_FALSE(view().hudPreviewMessage().has_value());
    // Stops the test before the next line reads through an empty optional. It also shows that the
    // preview reached the store and did not merely clear the message.
    ASSERT_TRUE(store().hud().has_value());
    EXPECT_EQ(store().hud()->title, QStringLiteral("Battery & charging preview"));

    // The session kind has its switch on the General page.
    chooseCategory(HUDKind::lock);
    activitiesPage().previewButton()->click();
    EXPECT_EQ(view().hudPreviewMessage(), QStringLiteral("Enable this overlay before previewing it."));

    // An expanded panel blocks the preview alone. Resetting the timing needs no free panel and
    // stays possible, and a note tells the user to collapse the panel.
    store().expand();
    EXPECT_FALSE(activitiesPage().previewButton()->isEnabled());
    EXPECT_TRUE(activitiesPage().resetTimingButton()->isEnabled());
    EXPECT_TRUE(section(QStringLiteral("Overlay timing")).contains("Note: Collapse the panel to preview an overlay."));
    store().collapse();
    EXPECT_TRUE(activitiesPage().previewButton()->isEnabled());
}

TEST_F(ActivitiesPageTest, TheAnimationPickerIsDisabledByEitherReduceMotionAndKeepsItsChoice)
{
    change([](Preferences &p) { p.volumeHUDSpeed = QStringLiteral("fast"); });
    open(SettingsPage::activities);
    // The same picker is held through all the changes, so the page has to update it in place and
    // not build a new one.
    SettingsPicker *animation = activitiesPage().animationPicker();
    EXPECT_TRUE(animation->isEnabled());
    m_host.workspace().setReduceMotion(true);
    EXPECT_FALSE(animation->isEnabled());
    // Reduced motion overrides the choice without replacing it: the picker still reads "Fast"
    // while disabled, so the setting is there when motion returns.
    EXPECT_EQ(animation->comboBox()->currentText(), QStringLiteral("Fast"));
    m_host.workspace().setReduceMotion(false);
    EXPECT_TRUE(animation->isEnabled());
    // The workspace's own setting is off again at this point, so the picker can only be disabled
    // by the preference. Either one is enough.
    change([](Preferences &p) { p.reduceMotion = true; });
    EXPECT_FALSE(animation->isEnabled());
}

TEST_F(ActivitiesPageTest, TheCalendarSettingsAreWrittenToTheirOwnFileAndTheLeadStaysInItsRange)
{
    open(SettingsPage::activities);
    SettingsStepper *lead = activitiesPage().leadStepper();
    EXPECT_EQ(lead->label(), QStringLiteral("Alert 15 minutes before"));
    // The preference saves are counted before the first click, to show later that a calendar
    // change does not touch them.
    const int saves = m_saves;
    lead->incrementButton()->click();
    EXPECT_EQ(store().activities().calendarActivity().calendarPreEventLeadMinutes(), 16);
    // The fallback of -1 makes a missing key fail instead of passing for a number. If it does
    // fail, the whole file is printed.
    EXPECT_EQ(calendarSettings().value(QStringLiteral("preEventLeadMinutes")).toInt(-1), 16)
        << QJsonDocument(calendarSettings()).toJson().toStdString();
    EXPECT_EQ(lead->label(), QStringLiteral("Alert 16 minutes before"));
    EXPECT_EQ(m_saves, saves) << "the calendar settings are not preferences";

    activitiesPage().eventAlertsToggle()->button()->click();
    EXPECT_FALSE(store().activities().calendarActivity().calendarAlertsEnabled());
    // The fallback is true, the opposite of what is expected, so the check passes only if false
    // was really written.
    EXPECT_FALSE(calendarSettings().value(QStringLiteral("alertsEnabled")).toBool(true));

    // The stepper never leaves 0 to 120; a lead stored above 120 comes back in one step.
    store().activities().calendarActivity().setCalendarPreEventLeadMinutes(0);
    // At either end of the range the button leading out of it is disabled, while the setter itself
    // takes values beyond: 600 is kept and shown as it is. From there one step down lands on 120,
    // not on 599, because the stepper brings its result back into the range.
    EXPECT_FALSE(lead->decrementButton()->isEnabled());
    store().activities().calendarActivity().setCalendarPreEventLeadMinutes(120);
    EXPECT_FALSE(lead->incrementButton()->isEnabled());
    store().activities().calendarActivity().setCalendarPreEventLeadMinutes(600);
    EXPECT_EQ(lead->label(), QStringLiteral("Alert 600 minutes before"));
    EXPECT_FALSE(lead->incrementButton()->isEnabled());
    lead->decrementButton()->click();
    EXPECT_EQ(store().activities().calendarActivity().calendarPreEventLeadMinutes(), 120);
}

TEST_F(ActivitiesPageTest, EachCalendarSourceHasASwitchThatExcludesIt)
{
    // Calendars and access are in place before the page opens and the refresh is asked for. The
    // identifiers differ from the titles in case, so a mix-up of "home" and "Home" would show.
    m_host.calendarStore().setCalendars(
        {{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("iCloud"), std::nullopt},
         {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("iCloud"), std::nullopt}});
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    open(SettingsPage::activities);
    store().activities().calendarActivity().refreshCalendar();
    // Two kinds of time are at work: this moves the test's clock, while qWaitFor runs the event
    // loop for up to five real seconds until both sources have arrived. The output after it tells
    // whether access, the count or a hanging refresh was to blame.
    m_time.advance(200ms);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return store().activities().calendarActivity().calendarSources().size() == 2; }, 5000))
        << store().activities().calendarActivity().calendarAuthorization().toStdString() << " "
        << store().activities().calendarActivity().calendarSources().size() << " refreshing "
        << store().activities().calendarActivity().isRefreshingCalendar();
    // One switch per source, in the controller's order.
    QStringList expected;
    for (const CalendarSource &source : store().activities().calendarActivity().calendarSources())
        expected.append(QStringLiteral("Toggle ") + source.title + QStringLiteral(": on"));
    ASSERT_EQ(expected.size(), 2);
    // Skips the section's five fixed rows, from the events toggle to the stepper, so exactly the
    // source switches remain.
    EXPECT_EQ(section(QStringLiteral("Calendar & meetings")).mid(5), expected);

    SettingsToggle *home = nullptr;
    // The toggle is looked up by its title because the order of the sources is the controller's
    // affair and is not assumed here.
    for (SettingsToggle *toggle : activitiesPage().sourceToggles()) {
        if (toggle->title() == QStringLiteral("Home"))
            home = toggle;
    }
    ASSERT_NE(home, nullptr);
    // The store keeps the calendars that are left out, so switching off adds the identifier and
    // switching on removes it. Work must stay on, as each switch acts on its own source.
    home->button()->click();
    EXPECT_TRUE(store().activities().calendarActivity().excludedCalendarIdentifiers().contains(QStringLiteral("home")));
    EXPECT_TRUE(section(QStringLiteral("Calendar & meetings")).contains(QStringLiteral("Toggle Home: off")));
    EXPECT_TRUE(section(QStringLiteral("Calendar & meetings")).contains(QStringLiteral("Toggle Work: on")));
    home->button()->click();
    EXPECT_FALSE(
        store().activities().calendarActivity().excludedCalendarIdentifiers().contains(QStringLiteral("home")));
    EXPECT_TRUE(section(QStringLiteral("Calendar & meetings")).contains(QStringLiteral("Toggle Home: on")));
}

TEST_F(ActivitiesPageTest, ThePermissionButtonsFollowTheirOwnRequestsAndThePageLinksSwitchPages)
{
    open(SettingsPage::activities);
    store().system().requestBluetoothAccess();
    // Whether the request is still running at this moment is not fixed, so the button is compared
    // with the controller's flag. The focus button must not be blocked by a Bluetooth request.
    EXPECT_EQ(activitiesPage().bluetoothButton()->isEnabled(), !store().system().isRequestingBluetoothAccess());
    EXPECT_TRUE(activitiesPage().focusButton()->isEnabled());

    chooseCategory(HUDKind::focus);
    // Set after the category has been chosen, because choosing one clears the message.
    view().setHudPreviewMessage(QStringLiteral("Overlays are unavailable in this session."));
    for (auto *row : view().page()->findChildren<SettingsButtonRow *>()) {
        if (row->buttons().first()->text() == QStringLiteral("Review Permissions…")) {
            row->buttons().first()->click();
            // The click has switched the page, so the loop ends here and does not go on to rows of
            // the page that was left.
            break;
        }
    }
    EXPECT_EQ(view().selection(), SettingsPage::permissions);
    view().setSelection(SettingsPage::activities);
    // The selected category and the preview message outlast the page: after a visit to Permissions
    // both are shown again. The focus kind appears under the name "Do Not Disturb".
    EXPECT_EQ(activitiesPage().categoryPicker()->comboBox()->currentText(), QStringLiteral("Do Not Disturb"));
    EXPECT_EQ(section(QStringLiteral("Overlay timing")).last(),
              QStringLiteral("Text: Overlays are unavailable in this session."));
    for (auto *row : view().page()->findChildren<SettingsButtonRow *>()) {
        if (row->buttons().first()->text() == QStringLiteral("Weather settings…")) {
            row->buttons().first()->click();
            break;
        }
    }
    EXPECT_EQ(view().selection(), SettingsPage::weather);
}

TEST_F(ActivitiesPageTest, TheTimeToLeaveAlertsAreASwitchRowLinedUpWithTheOtherSettings)
{
    open(SettingsPage::activities);
    QWidget *page = view().page();
    SettingsToggle *alerts = nullptr;
    SettingsToggle *eventAlerts = nullptr;
    // findChildren searches all levels, so it also finds a switch nested inside the time-to-leave
    // settings, which describe() gives as one single row.
    for (SettingsToggle *toggle : page->findChildren<SettingsToggle *>()) {
        if (toggle->title() == QStringLiteral("Time-to-leave alerts"))
            alerts = toggle;
        else if (toggle->title() == QStringLiteral("Event alerts"))
            eventAlerts = toggle;
    }
    ASSERT_NE(alerts, nullptr) << "a switch row, as every other setting";
    ASSERT_NE(eventAlerts, nullptr);
    // Maps a widget's place to the page's coordinates. The two toggles may sit in different
    // parents, where their own positions could not be compared.
    const auto onPage = [page](const QWidget *widget) {
        return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
    };
    EXPECT_EQ(onPage(alerts).left(), onPage(eventAlerts).left()) << "not indented";
    EXPECT_EQ(onPage(alerts->button()).right(), onPage(eventAlerts->button()).right());

    // A click on the switch turns the alerts on, once.
    QAbstractButton *switchButton = alerts->button();
    // A real press and release at the centre goes through the button's mouse handling, unlike
    // click(). Were the click handled twice, the alerts would end up off again.
    QTest::mouseClick(switchButton, Qt::LeftButton, {}, switchButton->rect().center());
    EXPECT_TRUE(store().travel().settings().enabled);
    EXPECT_TRUE(alerts->isChecked());
}

TEST_F(ActivitiesPageTest, AnAccessButtonShowsOnlyWhereAClickChangesWhatTheWindowShows)
{
    open(SettingsPage::activities);
    // Sets both authorizations at once, then refreshes the controller and moves the clock by a
    // second so that the page has taken up the new reading before anything is checked.
    const auto setAccess = [this](int bluetooth, int focus) {
        SimulatedBluetooth::State devices = m_host.bluetooth().state();
        devices.authorization = bluetooth;
        m_host.bluetooth().setState(devices);
        SimulatedFocusStatus::State status = m_host.focus().state();
        status.authorization = focus;
        m_host.focus().setState(status);
        store().system().refresh();
        m_time.advance(1s);
    };
    // Compares what the window shows before and after a click. Any visible difference counts, so
    // the helper does not depend on the wording of the answer.
    const auto clickChanges = [this](QPushButton *button) {
        const QStringList before = seen();
        QTest::mouseClick(button, Qt::LeftButton);
        m_time.advance(1s);
        return seen() != before;
    };

    // Authorized: nothing left to ask for, so neither button shows.
    setAccess(SystemPropertyValues::Authorized, SystemPropertyValues::Authorized);
    QStringList devices = section(QStringLiteral("Connected devices"));
    EXPECT_TRUE(devices.contains(QStringLiteral("Value Bluetooth access: Authorized")));
    EXPECT_TRUE(devices.contains(QStringLiteral("Value Do Not Disturb access: Authorized")));
    // The buttons still exist and are merely hidden. In Qt isVisible() also needs every parent to
    // be shown, so the positive checks further down hold only with the window on screen.
    EXPECT_FALSE(activitiesPage().bluetoothButton()->isVisible());
    EXPECT_FALSE(activitiesPage().focusButton()->isVisible());
    EXPECT_TRUE(devices.filter(QStringLiteral("Buttons:")).isEmpty()) << devices.join(u'\n').toStdString();

    // Refused: the click says where to allow it.
    setAccess(2, 2);
    ASSERT_TRUE(activitiesPage().bluetoothButton()->isVisible());
    EXPECT_TRUE(clickChanges(activitiesPage().bluetoothButton()));
    ASSERT_TRUE(activitiesPage().focusButton()->isVisible());
    EXPECT_TRUE(clickChanges(activitiesPage().focusButton()));

    // Not asked yet: the click asks (here the bundle cannot, and says so).
    setAccess(0, 0);
    ASSERT_TRUE(activitiesPage().bluetoothButton()->isVisible());
    EXPECT_TRUE(clickChanges(activitiesPage().bluetoothButton()));
    ASSERT_TRUE(activitiesPage().focusButton()->isVisible());
    EXPECT_TRUE(clickChanges(activitiesPage().focusButton()));

    // Granted elsewhere: the buttons go at the next reading.
    setAccess(SystemPropertyValues::Authorized, SystemPropertyValues::Authorized);
    // The same buttons that were visible a moment ago must go without the page being opened again;
    // a fresh reading is enough.
    EXPECT_FALSE(activitiesPage().bluetoothButton()->isVisible());
    EXPECT_FALSE(activitiesPage().focusButton()->isVisible());
}
