#pragma once

#include "Ui/Settings/Form/MivoSettingsPageForm.h"

class MivoPreferenceSlider;
class MivoSettingsSegmentedPicker;
class MivoSettingsContext;

// The Appearance page: the accent colour, the panel's outline and simulated notch, the compact
// panel's size and corners, and motion and haptic feedback. What the host lacks (haptics, a
// display with a camera housing) is not mentioned.
class MivoAppearancePage final : public MivoSettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoAppearancePage)
public:
    explicit MivoAppearancePage(MivoSettingsContext &view, QWidget *parent = nullptr);
    ~MivoAppearancePage() override;

    MivoPreferenceSlider *animationSpeedSlider() const { return m_animationSpeed; }
    MivoSettingsSegmentedPicker *overlayAnimationPicker() const { return m_hudSpeed; }

private:
    void refresh();

    MivoSettingsContext &m_view;
    MivoSettingsSegmentedPicker *m_hudSpeed;
    MivoPreferenceSlider *m_animationSpeed;
};
