/*
 * Opens the Media settings page through the shared fixture and reads it back with describe(),
 * which gives one string for each heading, switch, picker, note or button row. The tests change
 * preferences through change() or by driving the page's own widgets, then compare the rows, the
 * store's preferences and the saved JSON. Host or store conditions that differ from the usual ones
 * are set up before open(). For system audio levels, the waveform controller's status text tells
 * whether a request got through.
 */
#include "Ui/Settings/Pages/MediaPage.h"

#include "Platform/Simulated/SimulatedPlayers.h"
#include "Platform/Simulated/SimulatedSettingsPanels.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "SettingsPageFixture.h"
#include "Store/Store.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

using MediaPageTest = SettingsPageFixture;

} // namespace

TEST_F(MediaPageTest, TheRowsFollowTheSwitchesAndTheControllersTexts)
{
    open(SettingsPage::media);
    // Built in page order, because the whole list is compared at once: an extra, missing or moved
    // row fails the test.
    QStringList expected{
        "# Now Playing",
        "Toggle Show media controls: on",
        "Picker Preferred player: System Now Playing",
        "Note: Show the current track and control playback from the panel. Availability depends on the player.",
        "Toggle Peek when the song changes: off",
        "Toggle Hide paused media from compact view: off",
        "Buttons System integration [Enabled]: Review…",
    };
    // The reader's diagnostic, when the media controller has one to give.
    if (const auto diagnostic = store().media().state().sourceDiagnostic)
        expected.append("Note[info.circle]: " + *diagnostic);
    // The diagnostic and the error stand after the integration buttons and before the appearance
    // heading, so they are appended before the second half of the list. Their texts come from the
    // controller, and the comparison holds whether or not it has something to report.
    if (const auto error = store().media().errorMessage())
        expected.append("Error: " + *error);
    expected += QStringList{
        "# Media appearance",
        "Segmented Lock widget surface: Glass",
        "Toggle Use artwork colors: on",
        "Picker Playback indicator: Decorative bars",
        "Note: Optional system audio levels read the sound server's monitor of the playing output. Audio stays in "
        "memory and is not saved.",
        // No player fallback: the host runs no player scripts. Nor a note on microphone access,
        // which nothing here asks for.
    };
    EXPECT_EQ(describe(view().page()), expected);

    // The page stays open while these fields change, so its rows have to follow the preferences in
    // place.
    change([](Preferences &p) {
        p.peekOnSongChange = true;
        p.hidePausedMedia = true;
        p.enablePrivateAPIs = false;
        p.showLiveWaveform = true;
        p.allowAppleScript = true;
    });
    const QStringList rows = describe(view().page());
    const QStringList shown{
        "Slider Peek duration: 3.0 sec",
        "Note: Briefly show the new playing item, then return to your compact activity. Opening controls, pausing or "
        "an alert dismisses it. Duration changes apply to the next peek.",
        "Slider Pause delay: 30 sec",
        "Note: Full playback controls stay available. Playing or changing the item restores the compact media view.",
        "Buttons System integration [Disabled]: Review…",
        "Picker Playback indicator: System audio levels",
        "Text: " + store().waveform().status(),
        "Buttons: Allow System Audio Levels",
    };
    for (const QString &row : shown)
        EXPECT_TRUE(rows.contains(row)) << row.toStdString();
    // The peek rows stand right after their switch.
    const qsizetype peek = rows.indexOf(QStringLiteral("Toggle Peek when the song changes: on"));
    // indexOf() gives -1 for a missing row, and peek + 1 would then be 0 and compare the page's
    // first heading instead.
    ASSERT_GE(peek, 0);
    // value() returns an empty string past the end of the list, so a missing slider fails the
    // comparison without an out-of-range read.
    EXPECT_EQ(rows.value(peek + 1), shown[0]);

    // The media controller's problem shows as an error at the end of "Now Playing".
    store().media().requestAppleScriptAccess();
    // Must stop here when there is no error, since the next line dereferences the optional.
    ASSERT_TRUE(store().media().errorMessage().has_value());
    EXPECT_TRUE(describe(view().page()).contains("Error: " + *store().media().errorMessage()));
}

TEST_F(MediaPageTest, ThePlaybackIndicatorIsTwoFieldsWrittenByOneSave)
{
    // A stored combination: indicator off, live levels on.
    change([](Preferences &p) {
        // With the indicator off, the live flag has no say: the picker reads "None" and the levels
        // button is not among the rows.
        p.showPlaybackIndicator = false;
        p.showLiveWaveform = true;
    });
    open(SettingsPage::media);
    SettingsPicker *picker = page<MediaPage>().indicatorPicker();
    EXPECT_EQ(picker->comboBox()->currentText(), QStringLiteral("None"));
    EXPECT_FALSE(describe(view().page()).contains(QStringLiteral("Buttons: Allow System Audio Levels")));

    const struct
    {
        // Index is the entry in the combo box, and the two flags are what the save must leave
        // behind. "None" stores both as false, so choosing it also clears a live flag that was on.
        int index;
        bool indicator;
        bool live;
        const char *shown;
    } choices[] = {
        {1, true, false, "Decorative bars"},
        {2, true, true, "System audio levels"},
        {0, false, false, "None"},
    };
    for (const auto &c : choices) {
        // Counted afresh for each choice. Exactly one more save means both fields went out
        // together; writing them one after the other would give saves + 2.
        const int saves = m_saves;
        // Emitting activated() by hand does not move the combo box's current entry, so the text
        // check below also shows that the picker is brought in line with what was stored.
        Q_EMIT picker->comboBox()->activated(c.index);
        EXPECT_EQ(m_saves, saves + 1) << c.shown;
        EXPECT_EQ(store().preferences().showPlaybackIndicator, c.indicator) << c.shown;
        EXPECT_EQ(store().preferences().showLiveWaveform, c.live) << c.shown;
        EXPECT_EQ(savedJson().value(QStringLiteral("showPlaybackIndicator")).toBool(), c.indicator) << c.shown;
        EXPECT_EQ(savedJson().value(QStringLiteral("showLiveWaveform")).toBool(), c.live) << c.shown;
        EXPECT_EQ(picker->comboBox()->currentText(), QString::fromUtf8(c.shown));
    }

    // Live levels chosen while media is off: stored, but the levels rows wait for media.
    change([](Preferences &p) { p.enableMedia = false; });
    Q_EMIT picker->comboBox()->activated(2);
    EXPECT_TRUE(store().preferences().showLiveWaveform);
    // isVisibleTo() asks whether the button would show if the page did, so the answer does not
    // depend on a window being on screen.
    EXPECT_FALSE(page<MediaPage>().audioLevelsButton()->isVisibleTo(view().page()));
    change([](Preferences &p) { p.enableMedia = true; });
    EXPECT_TRUE(page<MediaPage>().audioLevelsButton()->isVisibleTo(view().page()));
}

TEST_F(MediaPageTest, AllowSystemAudioLevelsAsksOnlyWhileTheLevelsAreOnAndTheStoreRuns)
{
    open(SettingsPage::media);
    const QString off = AudioWaveformController::offText();
    ASSERT_EQ(store().waveform().status(), off);
    // Live levels off: the button is hidden and its action does nothing.
    page<MediaPage>().allowSystemAudioLevels();
    // The handler is called directly, past the hidden button, so it has to check the preference
    // itself.
    EXPECT_EQ(store().waveform().status(), off);

    change([](Preferences &p) { p.showLiveWaveform = true; });
    // click() is ignored by a disabled button, so the changed status also shows that this one is
    // enabled.
    page<MediaPage>().audioLevelsButton()->click();
    EXPECT_NE(store().waveform().status(), off);
    EXPECT_TRUE(describe(view().page()).contains("Text: " + store().waveform().status()));

    // "Review…" only shows the Permissions page.
    const Preferences before = store().preferences();
    page<MediaPage>().integrationRow()->buttons().first()->click();
    EXPECT_EQ(view().selection(), SettingsPage::permissions);
    EXPECT_EQ(store().preferences(), before);
}

TEST_F(MediaPageTest, AutomationIsAskedForOnlyWithTheScriptFallbackOnAndItsSettingsAlwaysOpen)
{
    // A host that runs player scripts offers their section.
    m_host.players().setScriptable(true);
    open(SettingsPage::media);
    EXPECT_TRUE(describe(view().page()).contains(QStringLiteral("# Player fallback")));
    // The pointer is kept across the preference change at the end: the same button has to become
    // enabled, not a new one in a rebuilt page.
    QPushButton *allow = page<MediaPage>().playerAutomationButton();
    ASSERT_NE(allow, nullptr);
    EXPECT_FALSE(allow->isEnabled());
    // The settings button is found by its text among all button rows of the page. first() needs
    // each of those rows to hold at least one button.
    for (auto *row : view().page()->findChildren<SettingsButtonRow *>()) {
        if (row->buttons().first()->text() == QStringLiteral("Open Automation Settings…"))
            row->buttons().first()->click();
    }
    // One opened address means one row matched, and that it works while the script fallback is
    // still off. It also guards first() below, which needs a non-empty list.
    ASSERT_EQ(m_host.urlOpener().opened().size(), 1);
    EXPECT_EQ(m_host.urlOpener().opened().first().toString(),
              SimulatedSettingsPanels::address(SettingsPanels::Panel::automation));
    change([](Preferences &p) { p.allowAppleScript = true; });
    EXPECT_TRUE(allow->isEnabled());
}

TEST_F(MediaPageTest, AllowSystemAudioLevelsDoesNothingBeforeTheStoreStarts)
{
    // The live levels preference is switched on for this store, so its not having started is what
    // must hold the request back.
    Store &idle = makeDescribedStore(false);
    Preferences preferences = idle.preferences();
    preferences.showLiveWaveform = true;
    idle.setPreferences(preferences);
    open(SettingsPage::media);
    page<MediaPage>().allowSystemAudioLevels();
    EXPECT_EQ(idle.waveform().status(), AudioWaveformController::offText());
    // The count is checked beside the text, because a start that was tried and then fell back to
    // the off text would look the same above.
    EXPECT_EQ(idle.waveform().startAttempts(), 0u);
}
