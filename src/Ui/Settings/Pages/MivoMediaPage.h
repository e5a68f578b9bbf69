#pragma once

#include "Ui/Settings/Form/MivoSettingsPageForm.h"

#include <QtCore/QString>

class MivoPreferenceSlider;
class MivoSettingsButtonRow;
class MivoSettingsError;
class MivoSettingsNote;
class MivoSettingsPicker;
class QLabel;
class QPushButton;
class MivoSettingsContext;
struct MivoPreferences;

// The Media page: whether media shows and which player is preferred, the song-change peek,
// hiding paused media, the lock widget's surface, artwork colours, the playback indicator with
// the optional live system audio levels, and the script fallback for Music and Spotify; with the
// now-playing source's diagnostic and error and the live levels' status.
class MivoMediaPage final : public MivoSettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoMediaPage)
public:
    explicit MivoMediaPage(MivoSettingsContext &view, QWidget *parent = nullptr);
    ~MivoMediaPage() override;

    // The playback indicator is two switches edited as one choice: "none", "decorative" or "live".
    static QString indicatorChoice(const MivoPreferences &preferences);
    static void applyIndicatorChoice(MivoPreferences &preferences, const QString &choice);
    // Writes a choice into the store's preferences and saves once.
    void chooseIndicator(const QString &choice);
    // "Allow System Audio Levels": asks for access and starts, only once the store runs and the
    // live levels are switched on.
    void allowSystemAudioLevels();

    MivoSettingsPicker *indicatorPicker() const { return m_indicator; }
    QPushButton *audioLevelsButton() const { return m_allowLevels; }
    QPushButton *playerAutomationButton() const { return m_allowAutomation; }
    MivoSettingsButtonRow *integrationRow() const { return m_integration; }

private:
    void refresh();

    MivoSettingsContext &m_view;
    MivoPreferenceSlider *m_peekDuration;
    MivoSettingsNote *m_peekNote;
    MivoPreferenceSlider *m_pauseDelay;
    MivoSettingsNote *m_pauseNote;
    MivoSettingsButtonRow *m_integration;
    MivoSettingsNote *m_diagnostic;
    MivoSettingsError *m_error;
    MivoSettingsPicker *m_indicator;
    QLabel *m_levelsStatus;
    QWidget *m_levelsRow;
    QPushButton *m_allowLevels;
    QPushButton *m_allowAutomation = nullptr;
};
