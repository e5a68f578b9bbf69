#pragma once

#include "Ui/Settings/Form/SettingsPageForm.h"

#include <QtCore/QString>

class PreferenceSlider;
class SettingsButtonRow;
class SettingsError;
class SettingsNote;
class SettingsPicker;
class QLabel;
class QPushButton;
class SettingsContext;
struct Preferences;

// The Media page: whether media shows and which player is preferred, the song-change peek,
// hiding paused media, the lock widget's surface, artwork colours, the playback indicator with
// the optional live system audio levels, and the script fallback for Music and Spotify; with the
// now-playing source's diagnostic and error and the live levels' status.
class MediaPage final : public SettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaPage)
public:
    explicit MediaPage(SettingsContext &view, QWidget *parent = nullptr);
    ~MediaPage() override;

    // The playback indicator is two switches edited as one choice: "none", "decorative" or "live".
    static QString indicatorChoice(const Preferences &preferences);
    static void applyIndicatorChoice(Preferences &preferences, const QString &choice);
    // Writes a choice into the store's preferences and saves once.
    void chooseIndicator(const QString &choice);
    // "Allow System Audio Levels": asks for access and starts, only once the store runs and the
    // live levels are switched on.
    void allowSystemAudioLevels();

    SettingsPicker *indicatorPicker() const { return m_indicator; }
    QPushButton *audioLevelsButton() const { return m_allowLevels; }
    QPushButton *playerAutomationButton() const { return m_allowAutomation; }
    SettingsButtonRow *integrationRow() const { return m_integration; }

private:
    void refresh();

    SettingsContext &m_view;
    PreferenceSlider *m_peekDuration;
    SettingsNote *m_peekNote;
    PreferenceSlider *m_pauseDelay;
    SettingsNote *m_pauseNote;
    SettingsButtonRow *m_integration;
    SettingsNote *m_diagnostic;
    SettingsError *m_error;
    SettingsPicker *m_indicator;
    QLabel *m_levelsStatus;
    QWidget *m_levelsRow;
    QPushButton *m_allowLevels;
    QPushButton *m_allowAutomation = nullptr;
};
