#pragma once

#include "Store/CompactPresence.h"
#include "Ui/Settings/Form/MivoSettingsPageForm.h"

#include <QtCore/QString>

#include <optional>

class MivoDisplayPreference;
class MivoPreferenceSlider;
class MivoSettingsButtonRow;
class MivoSettingsNote;
class MivoSettingsToggle;
class MivoSettingsValueRow;
class MivoSettingsContext;
struct MivoPreferences;
struct SystemState;

// The General page: where the panel shows and when it hides, how it answers the pointer, what
// happens at login, the way back into the onboarding and the reset of every preference.
class MivoGeneralPage final : public MivoSettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoGeneralPage)
public:
    explicit MivoGeneralPage(MivoSettingsContext &view, QWidget *parent = nullptr);
    ~MivoGeneralPage() override;

    // The lock-screen readiness note for a desktop that shows windows over its lock screen or
    // not, these preferences and this system state; none when no note shows.
    static std::optional<QString> lockScreenReadiness(bool windowsAboveLockScreen, const MivoPreferences &preferences,
                                                      const CompactPresence::System &system);
    static std::optional<QString> lockScreenReadiness(bool windowsAboveLockScreen, const MivoPreferences &preferences,
                                                      const SystemState &state)
    {
        return lockScreenReadiness(windowsAboveLockScreen, preferences, CompactPresence::System::of(state));
    }

    MivoDisplayPreference *displayPicker() const { return m_displays; }
    MivoSettingsToggle *privateContentToggle() const { return m_privateContent; }
    MivoPreferenceSlider *hoverDelaySlider() const { return m_hoverDelay; }
    MivoSettingsToggle *launchAtLoginToggle() const { return m_launchAtLogin; }
    MivoSettingsButtonRow *setupRow() const { return m_setup; }
    MivoSettingsButtonRow *resetRow() const { return m_reset; }

private:
    void refresh();

    MivoSettingsContext &m_view;
    const bool m_development;
    MivoDisplayPreference *m_displays;
    // None where the host has no lock-screen widgets.
    MivoSettingsToggle *m_privateContent = nullptr;
    MivoSettingsNote *m_readiness;
    MivoPreferenceSlider *m_hoverDelay;
    MivoSettingsToggle *m_launchAtLogin;
    MivoSettingsValueRow *m_loginItem;
    MivoSettingsButtonRow *m_setup;
    MivoSettingsButtonRow *m_reset;
};
