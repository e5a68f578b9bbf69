/*
 * Builds the media settings and shows or hides the rows that depend on other settings. Simple rows
 * are bound to one preference field each, while the indicator picker stands for two fields and
 * therefore goes through chooseIndicator(). Signals from the store, the media panel and the access
 * panel all end in refresh(), which reads their present state anew. Rows for abilities the host
 * lacks are not built, or are hidden once during construction, and refresh() leaves that decision
 * alone.
 */
#include "Ui/Settings/Pages/MivoMediaPage.h"

#include "Models/MediaState.h"
#include "Platform/Automation.h"
#include "Platform/Platform.h"
#include "Platform/SessionMonitor.h"
#include "Store/HostChoices.h"
#include "Store/MediaAccessPanel.h"
#include "Store/MediaPanel.h"
#include "Store/MivoStore.h"
#include "Ui/Settings/Common/MivoPermissionAccess.h"
#include "Ui/Settings/Common/MivoPreferenceBinding.h"
#include "Ui/Settings/Common/MivoPreferenceSlider.h"
#include "Ui/Settings/Common/MivoSettingsError.h"
#include "Ui/Settings/Common/MivoSettingsNote.h"
#include "Ui/Settings/Common/MivoSettingsPicker.h"
#include "Ui/Settings/Common/MivoSettingsSection.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"
#include "Ui/Settings/Common/MivoSettingsToggle.h"
#include "Ui/Settings/Form/MivoPreferenceControls.h"
#include "Ui/Settings/Form/MivoSettingsButtonRow.h"
#include "Ui/Settings/MivoSettingsContext.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using Bindings = MivoPreferenceBindings;
using P = MivoPreferences;
using Style = MivoSettingsStyle;

namespace {

// The picker's tags and the two conversion functions share these constants, so a tag can't drift
// from the text it is compared with.
const QString None = QStringLiteral("none");
const QString Decorative = QStringLiteral("decorative");
const QString Live = QStringLiteral("live");

} // namespace

// Rows appear in the order they are added. The first refresh() comes last because it uses the row
// members without a null check, apart from the automation button.
MivoMediaPage::MivoMediaPage(MivoSettingsContext &view, QWidget *parent) : MivoSettingsPageForm(parent), m_view(view)
{
    MivoStore &store = view.store();

    MivoSettingsSection *playing = addSection(QStringLiteral("Now Playing"));
    playing->addRow(Bindings::toggle(store, &P::enableMedia, QStringLiteral("Show media controls")));
    playing->addRow(MivoPreferenceControls::hostPicker(store, &P::preferredMusicApp, QStringLiteral("Preferred player"),
                                                       HostChoices(store.platform()).players(),
                                                       HostChoices::defaultPlayer()));
    playing->addNote(QStringLiteral(
        "Show the current track and control playback from the panel. Availability depends on the player."));
    playing->addRow(Bindings::toggle(store, &P::peekOnSongChange, QStringLiteral("Peek when the song changes")));
    // The step is half a second, so the format keeps one decimal: 2.5 reads as "2.5 sec", where a
    // format without decimals would lose the half.
    m_peekDuration = Bindings::slider(store, &P::mediaPeekDuration, QStringLiteral("Peek duration"), 1, 10, 0.5,
                                      QStringLiteral("%.1f sec"));
    playing->addRow(m_peekDuration);
    m_peekNote = new MivoSettingsNote(QStringLiteral(
        "Briefly show the new playing item, then return to your compact activity. Opening controls, pausing or an "
        "alert dismisses it. Duration changes apply to the next peek."));
    playing->addRow(m_peekNote);
    playing->addRow(
        Bindings::toggle(store, &P::hidePausedMedia, QStringLiteral("Hide paused media from compact view")));
    // Whole-second steps need no decimals here; the longest delay, 300 seconds, is five minutes.
    m_pauseDelay = Bindings::slider(store, &P::pausedMediaDelay, QStringLiteral("Pause delay"), 1, 300, 1,
                                    QStringLiteral("%.0f sec"));
    playing->addRow(m_pauseDelay);
    m_pauseNote = new MivoSettingsNote(QStringLiteral(
        "Full playback controls stay available. Playing or changing the item restores the compact media view."));
    playing->addRow(m_pauseNote);
    // The status text starts empty and is filled by refresh() from the private interfaces switch.
    m_integration = new MivoSettingsButtonRow(QStringLiteral("System integration"), QString());
    // The button only leads to the Permissions page, where that switch is edited. The lambda holds
    // the context by reference, so the context must outlive this page.
    connect(m_integration->addButton(QStringLiteral("Review…")), &QPushButton::clicked, this,
            [&view] { view.setSelection(MivoSettingsPage::permissions); });
    playing->addRow(m_integration);
    const Platform &platform = store.platform();
    // The host's own now-playing source is read whatever the switch for private interfaces says:
    // the row would point at a switch that governs nothing here.
    m_integration->setHidden(platform.nowPlayingSource != nullptr);
    // Created empty and kept in place for the whole life of the page; refresh() shows it only
    // while the source reports a diagnostic.
    m_diagnostic = new MivoSettingsNote(QString(), QStringLiteral("info.circle"));
    playing->addRow(m_diagnostic);
    m_error = new MivoSettingsError(QString());
    playing->addRow(m_error);

    MivoSettingsSection *look = addSection(QStringLiteral("Media appearance"));
    // The surface is the lock-screen widgets'; where the lock screen covers every window there
    // are none to style.
    if (const SessionMonitor *session = platform.session; session && session->showsWindowsAboveLockScreen()) {
        // The tags "glass", "clear" and "frosted" are the values stored in the preference.
        // Renaming a title is harmless, but changing a tag would leave values saved earlier
        // without a matching segment.
        look->addRow(MivoPreferenceControls::segmented(store, &P::nowPlayingStyle,
                                                       QStringLiteral("Lock widget surface"),
                                                       {{QStringLiteral("Glass"), QStringLiteral("glass")},
                                                        {QStringLiteral("Clear"), QStringLiteral("clear")},
                                                        {QStringLiteral("Frosted"), QStringLiteral("frosted")}}));
    }
    look->addRow(Bindings::toggle(store, &P::musicColorAccent, QStringLiteral("Use artwork colors")));
    m_indicator = new MivoSettingsPicker(QStringLiteral("Playback indicator"),
                                         {{QStringLiteral("None"), None},
                                          {QStringLiteral("Decorative bars"), Decorative},
                                          {QStringLiteral("System audio levels"), Live}});
    // refresh() sets the picker's value too, so this must be a signal for the user's choices
    // alone. One that also fired on setValue() would lead from refresh() into chooseIndicator()
    // and back again.
    connect(m_indicator, &MivoSettingsPicker::chosenByUser, this, &MivoMediaPage::chooseIndicator);
    look->addRow(m_indicator);
    m_levelsStatus = Style::wrappingLabel(QString(), Style::TextStyle::caption, true);
    look->addRow(m_levelsStatus);
    // single() hands the button back through the pointer, which has no initial value in the class,
    // so the connection below has to come after this call.
    m_levelsRow = MivoSettingsButtonRow::single(QStringLiteral("Allow System Audio Levels"), &m_allowLevels);
    connect(m_allowLevels, &QPushButton::clicked, this, &MivoMediaPage::allowSystemAudioLevels);
    look->addRow(m_levelsRow);
    look->addNote(QStringLiteral("Optional system audio levels read the sound server's monitor of the playing "
                                 "output. Audio stays in memory and is not saved."));

    // Player scripts exist only where the host can run them; elsewhere the section is left out
    // and its switch keeps its stored value.
    const Automation *automation = platform.automation;
    // The platform may have no automation object at all, hence the null check before the question.
    // When the section is left out, m_allowAutomation stays null and playerAutomationButton()
    // returns null.
    if (automation && automation->canScriptPlayers()) {
        MivoSettingsSection *fallback = addSection(QStringLiteral("Player fallback"));
        fallback->addRow(
            Bindings::toggle(store, &P::allowAppleScript, QStringLiteral("Allow AppleScript player control")));
        fallback->addNote(QStringLiteral("Controls Music and Spotify after you allow Automation access. Other sources "
                                         "use the private media integration."));
        fallback->addRow(MivoSettingsButtonRow::single(QStringLiteral("Allow Player Automation"), &m_allowAutomation));
        // The click goes straight to the panel without looking at the preferences. What holds it
        // back while the AppleScript switch is off is refresh(), which disables the button.
        connect(m_allowAutomation, &QPushButton::clicked, &store.mediaAccessPanel(),
                &MediaAccessPanel::requestPlayerAutomation);
        MivoPermissionAccess &permissions = view.permissions();
        // Offered only where the host's settings application has the panel.
        if (const std::optional<QString> title = permissions.settingsTitle(MivoPermissionAccess::Pane::automation)) {
            // A local pointer is enough, as the button is wired here and never changed by
            // refresh().
            QPushButton *automationSettings = nullptr;
            fallback->addRow(MivoSettingsButtonRow::single(*title, &automationSettings));
            connect(automationSettings, &QPushButton::clicked, &permissions,
                    [&permissions] { permissions.openSettings(MivoPermissionAccess::Pane::automation); });
        }
    }

    addSection()->addNote(QStringLiteral("Tessaryn does not need microphone access to show or control media."),
                          QStringLiteral("mic.slash"));

    // The switches and the indicator follow the first signal, the diagnostic and the error the
    // next two, and the levels' status text the last. Each runs the full refresh(), so a row that
    // depends on several sources needs no handling of its own.
    connect(&store, &MivoStore::preferencesChanged, this, &MivoMediaPage::refresh);
    connect(&store.mediaPanel(), &MediaPanel::stateChanged, this, &MivoMediaPage::refresh);
    connect(&store.mediaPanel(), &MediaPanel::errorMessageChanged, this, &MivoMediaPage::refresh);
    connect(&store.mediaAccessPanel(), &MediaAccessPanel::levelsStatusChanged, this, &MivoMediaPage::refresh);
    refresh();
}

MivoMediaPage::~MivoMediaPage() = default;

// The first switch outranks the second: with showPlaybackIndicator off and showLiveWaveform on,
// the result is still "none". The live switch counts only once the indicator shows.
QString MivoMediaPage::indicatorChoice(const MivoPreferences &preferences)
{
    if (!preferences.showPlaybackIndicator)
        return None;
    return preferences.showLiveWaveform ? Live : Decorative;
}

// "none" stores off and off, "decorative" on and off, "live" on and on, and indicatorChoice()
// turns each pair back into the same text. Choosing "none" therefore also clears the live switch.
// A text that is none of the three ends up as "decorative".
void MivoMediaPage::applyIndicatorChoice(MivoPreferences &preferences, const QString &choice)
{
    preferences.showPlaybackIndicator = choice != None;
    preferences.showLiveWaveform = choice == Live;
}

void MivoMediaPage::chooseIndicator(const QString &choice)
{
    MivoStore &store = m_view.store();
    // Both fields in one change of the record and one save.
    MivoPreferences preferences = store.preferences();
    applyIndicatorChoice(preferences, choice);
    // The record has to be in the store before the save, because savePreferences() takes no
    // argument and gets nothing from the local copy.
    store.setPreferences(preferences);
    store.savePreferences();
    // Puts the picker on the stored choice even if the store had no change to announce.
    refresh();
}

void MivoMediaPage::allowSystemAudioLevels()
{
    MivoStore &store = m_view.store();
    const MivoPreferences &preferences = store.preferences();
    // These are the same three preferences that make the button's row visible in refresh(). They
    // are checked again because the method is public and can be called while the row is hidden;
    // when one is off, or the store has not started, the call does nothing.
    if (store.isStarted() && preferences.enableMedia && preferences.showPlaybackIndicator
        && preferences.showLiveWaveform)
        store.mediaAccessPanel().requestLevelsAccess();
}

void MivoMediaPage::refresh()
{
    const MivoStore &store = m_view.store();
    const MivoPreferences &preferences = store.preferences();
    // Each slider shows and hides together with its explanatory note, following the switch above
    // them. Hiding leaves the stored duration or delay as it is.
    m_peekDuration->setVisible(preferences.peekOnSongChange);
    m_peekNote->setVisible(preferences.peekOnSongChange);
    m_pauseDelay->setVisible(preferences.hidePausedMedia);
    m_pauseNote->setVisible(preferences.hidePausedMedia);
    m_integration->setStatus(preferences.enablePrivateAPIs ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));

    const MediaPanel &media = store.mediaPanel();
    const std::optional<QString> &diagnostic = media.state().sourceDiagnostic;
    // Without a diagnostic the text is emptied as well, so no old message stays in the hidden
    // note. Visibility follows the presence of a value and not its text: a diagnostic that is
    // present but empty would still show the note.
    m_diagnostic->setText(diagnostic.value_or(QString()));
    m_diagnostic->setVisible(diagnostic.has_value());
    const std::optional<QString> error = media.errorMessage();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    m_indicator->setValue(indicatorChoice(preferences));
    // All three must be on. With the live indicator chosen but media switched off, for example,
    // the status and the button are hidden although the picker still says "System audio levels".
    const bool levels = preferences.enableMedia && preferences.showPlaybackIndicator && preferences.showLiveWaveform;
    m_levelsStatus->setText(store.mediaAccessPanel().levelsStatus());
    m_levelsStatus->setVisible(levels);
    m_levelsRow->setVisible(levels);
    // Null where the host can't script players and the section was not built.
    if (m_allowAutomation)
        m_allowAutomation->setEnabled(preferences.allowAppleScript);
}
