#pragma once

#include <QtWidgets/QWidget>

class AudioOutputPicker;
class IconButton;
class QLabel;
class QSlider;
class SystemPanel;
struct SystemState;

// One compact row for the sound output: the output picker, a mute button and a volume slider
// (or "Unavailable" when the output reports no volume). Every change goes straight to the
// system controller's writes for whatever output is the default at that moment; the row keeps
// no state and shows only what the controller publishes back.
class OutputControls final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutputControls)

public:
    // `system` must outlive the row. Condensed: the narrower layout.
    OutputControls(SystemPanel &system, bool condensed, QWidget *parent = nullptr);
    ~OutputControls() override;

    bool condensed() const { return m_condensed; }

    AudioOutputPicker *picker() const { return m_picker; }
    IconButton *muteButton() const { return m_mute; }
    // The slider while the output reports a volume, else null.
    QSlider *volumeSlider() const;
    // "Unavailable" while the output reports no volume, else null.
    QLabel *unavailableLabel() const;

    // The slider's steps over 0...1.
    static constexpr int SliderSteps = 1000;
    // The level the slider shows: the volume limited to 0...1, 0 when it is not a number.
    static double sliderLevel(const SystemState &state);
    // The slider's accessible value, "N percent" with N the shown level's whole percent.
    static QString volumeDescription(const SystemState &state);
    static QString muteSymbol(const SystemState &state);

private:
    // Shows the controller's current snapshot.
    void mirrorState();

    SystemPanel &m_system;
    bool m_condensed;
    AudioOutputPicker *m_picker = nullptr;
    IconButton *m_mute = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_unavailable = nullptr;
};
