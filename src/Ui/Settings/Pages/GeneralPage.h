#pragma once

#include "Store/CompactPresence.h"
#include "Ui/Settings/Form/SettingsPageForm.h"

#include <QtCore/QString>

#include <optional>

class DisplayPreference;
class PreferenceSlider;
class SettingsButtonRow;
class SettingsNote;
class SettingsToggle;
class SettingsValueRow;
class SettingsContext;
struct Preferences;
struct SystemState;

// The General page: where the panel shows and when it hides, how it answers the pointer, what
// happens at login, the way back into the onboarding and the reset of every preference.
class GeneralPage final : public SettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralPage)
public:
    explicit GeneralPage(SettingsContext &view, QWidget *parent = nullptr);
    ~GeneralPage() override;

    // The lock-screen readiness note for a desktop that shows windows over its lock screen or
    // not, these preferences and this system state; none when no note shows.
    static std::optional<QString> lockScreenReadiness(bool windowsAboveLockScreen, const Preferences &preferences,
                                                      const CompactPresence::System &system);
    static std::optional<QString> lockScreenReadiness(bool windowsAboveLockScreen, const Preferences &preferences,
                                                      const SystemState &state)
    {
        return lockScreenReadiness(windowsAboveLockScreen, preferences, CompactPresence::System::of(state));
    }

    DisplayPreference *displayPicker() const { return m_displays; }
    SettingsToggle *privateContentToggle() const { return m_privateContent; }
    PreferenceSlider *hoverDelaySlider() const { return m_hoverDelay; }
    SettingsToggle *launchAtLoginToggle() const { return m_launchAtLogin; }
    SettingsButtonRow *setupRow() const { return m_setup; }
    SettingsButtonRow *resetRow() const { return m_reset; }

private:
    void refresh();

    SettingsContext &m_view;
    const bool m_development;
    DisplayPreference *m_displays;
    // None where the host has no lock-screen widgets.
    SettingsToggle *m_privateContent = nullptr;
    SettingsNote *m_readiness;
    PreferenceSlider *m_hoverDelay;
    SettingsToggle *m_launchAtLogin;
    SettingsValueRow *m_loginItem;
    SettingsButtonRow *m_setup;
    SettingsButtonRow *m_reset;
};
