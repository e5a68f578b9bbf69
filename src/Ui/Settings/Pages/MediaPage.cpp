/*
 * Builds a form whose rows are created once, in the constructor, and from then on are only shown,
 * hidden, enabled or given new text. The store holds the state: most controls are bound to a
 * preference field, while the playback indicator, one picker over two switches, writes through
 * chooseIndicator(). Changes in the preferences, the media panel and the levels status all lead to
 * refresh(), which derives the dependent rows from the store again. Rows that depend on the host's
 * abilities are decided during construction and are not reconsidered later.
 */
#include "Ui/Settings/Pages/MediaPage.h"

#include "Models/MediaState.h"
#include "Platform/Automation.h"
#include "Platform/Platform.h"
#include "Platform/SessionMonitor.h"
#include "Store/HostChoices.h"
#include "Store/MediaAccessPanel.h"
#include "Store/MediaPanel.h"
#include "Store/Store.h"
#include "Ui/Settings/Common/PermissionAccess.h"
#include "Ui/Settings/Common/PreferenceBinding.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsError.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsStyle.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/PreferenceControls.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"
#include "Ui/Settings/SettingsContext.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using Bindings = PreferenceBindings;
using P = Preferences;
using Style = SettingsStyle;

namespace {

// The picker and the two conversion functions exchange these values; the preferences themselves
// keep two booleans. Callers of the public functions use the same spellings, so a change here
// reaches them too.
const QString None = QStringLiteral("none");
const QString Decorative = QStringLiteral("decorative");
const QString Live = QStringLiteral("live");

} // namespace

// The context is kept by reference and used by later clicks and refreshes, so it must outlive the
// page.
MediaPage::MediaPage(SettingsContext &view, QWidget *parent) : SettingsPageForm(parent), m_view(view)
{
    Store &store = view.store();

    SettingsSection *playing = addSection(QStringLiteral("Now Playing"));
    playing->addRow(Bindings::toggle(store, &P::enableMedia, QStringLiteral("Show media controls")));
    // The lambda owns a HostChoices of its own, because the one that lists the players is a
    // temporary and is gone at the end of this statement.
    playing->addRow(PreferenceControls::hostPicker(
        store, &P::preferredMusicApp, QStringLiteral("Preferred player"), HostChoices(store.platform()).players(),
        [choices = HostChoices(store.platform())](const QString &stored) { return choices.playerInForce(stored); }));
    playing->addNote(QStringLiteral(
        "Show the current track and control playback from the panel. Availability depends on the player."));
    playing->addRow(Bindings::toggle(store, &P::peekOnSongChange, QStringLiteral("Peek when the song changes")));
    // Half-second steps need the decimal in the format: 2.5 reads "2.5 sec", which the
    // whole-number format of the pause delay below could not show. The slider and its note are
    // kept as members because refresh() shows them only while the peek is on.
    m_peekDuration = Bindings::slider(store, &P::mediaPeekDuration, QStringLiteral("Peek duration"), 1, 10, 0.5,
                                      QStringLiteral("%.1f sec"));
    playing->addRow(m_peekDuration);
    m_peekNote = new SettingsNote(QStringLiteral(
        "Briefly show the new playing item, then return to your compact activity. Opening controls, pausing or an "
        "alert dismisses it. Duration changes apply to the next peek."));
    playing->addRow(m_peekNote);
    playing->addRow(
        Bindings::toggle(store, &P::hidePausedMedia, QStringLiteral("Hide paused media from compact view")));
    // Whole seconds up to five minutes, so the format drops the decimals. refresh() ties this row
    // and its note to the switch above.
    m_pauseDelay = Bindings::slider(store, &P::pausedMediaDelay, QStringLiteral("Pause delay"), 1, 300, 1,
                                    QStringLiteral("%.0f sec"));
    playing->addRow(m_pauseDelay);
    m_pauseNote = new SettingsNote(QStringLiteral(
        "Full playback controls stay available. Playing or changing the item restores the compact media view."));
    playing->addRow(m_pauseNote);
    m_integration = new SettingsButtonRow(QStringLiteral("System integration"), QString());
    // With the page as the connection's context object, the connection ends with the page, and the
    // captured reference is not used after that.
    connect(m_integration->addButton(QStringLiteral("Review…")), &QPushButton::clicked, this,
            [&view] { view.setSelection(SettingsPage::permissions); });
    playing->addRow(m_integration);
    // refresh() updates the integration row's status but never its visibility, so the hiding below
    // holds for the life of the page.
    const Platform &platform = store.platform();
    // The host's own now-playing source is read whatever the switch for private interfaces says:
    // the row would point at a switch that governs nothing here.
    m_integration->setHidden(platform.nowPlayingSource != nullptr);
    // The diagnostic and the error start out empty; refresh() fills them and shows each only while
    // there is something to report.
    m_diagnostic = new SettingsNote(QString(), QStringLiteral("info.circle"));
    playing->addRow(m_diagnostic);
    m_error = new SettingsError(QString());
    playing->addRow(m_error);

    // A platform without a session monitor, where the pointer is null, leaves the surface row out
    // as well.
    SettingsSection *look = addSection(QStringLiteral("Media appearance"));
    // The surface is the lock-screen widgets'; where the lock screen covers every window there
    // are none to style.
    if (const SessionMonitor *session = platform.session; session && session->showsWindowsAboveLockScreen()) {
        look->addRow(PreferenceControls::segmented(store, &P::nowPlayingStyle, QStringLiteral("Lock widget surface"),
                                                   {{QStringLiteral("Glass"), QStringLiteral("glass")},
                                                    {QStringLiteral("Clear"), QStringLiteral("clear")},
                                                    {QStringLiteral("Frosted"), QStringLiteral("frosted")}}));
    }
    look->addRow(Bindings::toggle(store, &P::musicColorAccent, QStringLiteral("Use artwork colors")));
    // Not bound to a preference as the toggles are, since one choice sets two fields: the user's
    // pick goes to chooseIndicator() and refresh() writes the stored state back into the picker.
    m_indicator = new SettingsPicker(QStringLiteral("Playback indicator"),
                                     {{QStringLiteral("None"), None},
                                      {QStringLiteral("Decorative bars"), Decorative},
                                      {QStringLiteral("System audio levels"), Live}});
    connect(m_indicator, &SettingsPicker::chosenByUser, this, &MediaPage::chooseIndicator);
    look->addRow(m_indicator);
    m_levelsStatus = Style::wrappingLabel(QString(), Style::TextStyle::caption, true);
    look->addRow(m_levelsStatus);
    // The button comes back through the pointer argument, so it can be connected only after this
    // call. Hiding the row in refresh() hides the button with it.
    m_levelsRow = SettingsButtonRow::single(QStringLiteral("Allow System Audio Levels"), &m_allowLevels);
    connect(m_allowLevels, &QPushButton::clicked, this, &MediaPage::allowSystemAudioLevels);
    look->addRow(m_levelsRow);
    look->addNote(QStringLiteral("Optional system audio levels read the sound server's monitor of the playing "
                                 "output. Audio stays in memory and is not saved."));

    // Player scripts exist only where the host can run them; elsewhere the section is left out
    // and its switch keeps its stored value.
    const Automation *automation = platform.automation;
    if (automation && automation->canScriptPlayers()) {
        SettingsSection *fallback = addSection(QStringLiteral("Player fallback"));
        fallback->addRow(
            Bindings::toggle(store, &P::allowAppleScript, QStringLiteral("Allow AppleScript player control")));
        fallback->addNote(QStringLiteral("Controls Music and Spotify after you allow Automation access. Other sources "
                                         "use the private media integration."));
        // Assigned only in this branch. Elsewhere the pointer keeps its null initial value, which
        // refresh() tests and playerAutomationButton() returns.
        fallback->addRow(SettingsButtonRow::single(QStringLiteral("Allow Player Automation"), &m_allowAutomation));
        // The click goes straight to the panel with no check on the way; what holds it back on
        // this page is the button's enabled state, which refresh() takes from allowAppleScript.
        connect(m_allowAutomation, &QPushButton::clicked, &store.mediaAccessPanel(),
                &MediaAccessPanel::requestPlayerAutomation);
        PermissionAccess &permissions = view.permissions();
        // Offered only where the host's settings application has the panel.
        if (const std::optional<QString> title = permissions.settingsTitle(PermissionAccess::Pane::automation)) {
            // A local is enough here, as neither the title nor the state of this button changes
            // after construction.
            QPushButton *automationSettings = nullptr;
            fallback->addRow(SettingsButtonRow::single(*title, &automationSettings));
            connect(automationSettings, &QPushButton::clicked, &permissions,
                    [&permissions] { permissions.openSettings(PermissionAccess::Pane::automation); });
        }
    }

    // refresh() reads everything anew, so it does not matter which of these signals comes or in
    // what order. They are connected once the rows exist, and the direct call at the end gives the
    // rows their first state.
    connect(&store, &Store::preferencesChanged, this, &MediaPage::refresh);
    connect(&store.mediaPanel(), &MediaPanel::stateChanged, this, &MediaPage::refresh);
    connect(&store.mediaPanel(), &MediaPanel::errorMessageChanged, this, &MediaPage::refresh);
    connect(&store.mediaAccessPanel(), &MediaAccessPanel::levelsStatusChanged, this, &MediaPage::refresh);
    refresh();
}

MediaPage::~MediaPage() = default;

// The indicator switch takes precedence: with showPlaybackIndicator off the result is "none", even
// if showLiveWaveform is still stored as true.
QString MediaPage::indicatorChoice(const Preferences &preferences)
{
    if (!preferences.showPlaybackIndicator)
        return None;
    return preferences.showLiveWaveform ? Live : Decorative;
}

// "none" stores false and false, "decorative" true and false, "live" true and true. Choosing
// "none" therefore also clears the live switch. A string that is none of the three is stored as
// "decorative", because it differs from "none" and is not "live".
void MediaPage::applyIndicatorChoice(Preferences &preferences, const QString &choice)
{
    preferences.showPlaybackIndicator = choice != None;
    preferences.showLiveWaveform = choice == Live;
}

void MediaPage::chooseIndicator(const QString &choice)
{
    Store &store = m_view.store();
    // Both fields in one change of the record and one save.
    Preferences preferences = store.preferences();
    applyIndicatorChoice(preferences, choice);
    // The store must hold the new record before the save, since savePreferences() is given nothing
    // to write.
    store.setPreferences(preferences);
    store.savePreferences();
    // The page follows the choice without relying on preferencesChanged; if that signal has
    // already led here, the same values are simply set again.
    refresh();
}

// The conditions are checked here because the method is public and can be called while the row is
// hidden. refresh() shows the row by the preferences alone, so a click before the store has
// started does nothing.
void MediaPage::allowSystemAudioLevels()
{
    Store &store = m_view.store();
    const Preferences &preferences = store.preferences();
    if (store.isStarted() && preferences.enableMedia && preferences.showPlaybackIndicator
        && preferences.showLiveWaveform)
        store.mediaAccessPanel().requestLevelsAccess();
}

// Only reads the store and writes to the widgets, so it can run as often as the signals ask. It
// needs every row of the first two sections to exist.
void MediaPage::refresh()
{
    const Store &store = m_view.store();
    const Preferences &preferences = store.preferences();
    m_peekDuration->setVisible(preferences.peekOnSongChange);
    m_peekNote->setVisible(preferences.peekOnSongChange);
    m_pauseDelay->setVisible(preferences.hidePausedMedia);
    m_pauseNote->setVisible(preferences.hidePausedMedia);
    m_integration->setStatus(preferences.enablePrivateAPIs ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));

    const MediaPanel &media = store.mediaPanel();
    const std::optional<QString> &diagnostic = media.state().sourceDiagnostic;
    // A missing diagnostic clears the text as well as hiding the row, so an old message does not
    // linger in it; the error below is treated the same way.
    m_diagnostic->setText(diagnostic.value_or(QString()));
    m_diagnostic->setVisible(diagnostic.has_value());
    const std::optional<QString> error = media.errorMessage();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    m_indicator->setValue(indicatorChoice(preferences));
    // The same three preferences that allowSystemAudioLevels() asks for. With media switched off
    // and the indicator on "live", the picker still reads "live" but the status and the button are
    // hidden.
    const bool levels = preferences.enableMedia && preferences.showPlaybackIndicator && preferences.showLiveWaveform;
    m_levelsStatus->setText(store.mediaAccessPanel().levelsStatus());
    m_levelsStatus->setVisible(levels);
    m_levelsRow->setVisible(levels);
    // Null where the player fallback section was left out.
    if (m_allowAutomation)
        m_allowAutomation->setEnabled(preferences.allowAppleScript);
}
