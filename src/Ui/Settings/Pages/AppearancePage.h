#pragma once

#include "Ui/Settings/Form/SettingsPageForm.h"

class PreferenceSlider;
class SettingsSegmentedPicker;
class SettingsContext;

// The Appearance page: the accent colour, the panel's outline and simulated notch, the compact
// panel's size and corners, and motion and haptic feedback. What the host lacks (haptics, a
// display with a camera housing) is not mentioned.
class AppearancePage final : public SettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppearancePage)
public:
    explicit AppearancePage(SettingsContext &view, QWidget *parent = nullptr);
    ~AppearancePage() override;

    PreferenceSlider *animationSpeedSlider() const { return m_animationSpeed; }
    SettingsSegmentedPicker *overlayAnimationPicker() const { return m_hudSpeed; }

private:
    void refresh();

    SettingsContext &m_view;
    SettingsSegmentedPicker *m_hudSpeed;
    PreferenceSlider *m_animationSpeed;
};
