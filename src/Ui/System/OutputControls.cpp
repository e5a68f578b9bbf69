/*
 * Wires a picker, a mute button and a slider to the system controller in both directions. User
 * input goes out through toggleMute and setVolume, while stateChanged brings each new snapshot
 * back into mirrorState. The constructor connects that signal and then calls mirrorState itself,
 * so the row is filled before the first change arrives. The static helpers work out the shown
 * level, its spoken text and the mute glyph from a snapshot alone.
 */
#include "Ui/System/OutputControls.h"

#include "Store/SystemPanel.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/MiniSlider.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/System/AudioOutputPicker.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

#include <cmath>

namespace {

const QString OwnControlsHelp = QStringLiteral("Use the output device’s own volume controls.");

} // namespace

OutputControls::OutputControls(SystemPanel &system, bool condensed, QWidget *parent)
    : QWidget(parent),
      m_system(system),
      m_condensed(condensed)
{
    // The whole row takes the panel's secondary tone.
    QPalette tones = palette();
    tones.setColor(QPalette::WindowText, NotchStyle::secondary());
    tones.setColor(QPalette::Text, NotchStyle::secondary());
    setPalette(tones);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);

    m_picker = new AudioOutputPicker(system, this);
    m_picker->setMaximumWidth(condensed ? 85 : 165);
    row->addWidget(m_picker, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addSpacerItem(new QSpacerItem(condensed ? 0 : 8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_mute = new IconButton(QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Mute"), 11, true, this);
    row->addWidget(m_mute, 0, Qt::AlignVCenter);
    // Toggles the default output's mute; a refusal is the controller's to report.
    connect(m_mute, &IconButton::clicked, this, [this] { m_system.toggleMute(); });

    // The slider and the "Unavailable" label share this width, so swapping one for the other does
    // not shift the row.
    const int width = condensed ? 56 : 98;
    m_slider = new MiniSlider(this);
    m_slider->setRange(0, SliderSteps);
    m_slider->setFixedWidth(width);
    m_slider->setAccessibleName(QStringLiteral("Output volume"));
    row->addWidget(m_slider, 0, Qt::AlignVCenter);
    // Every value the user moves to is written at once, while dragging too; a value set to
    // mirror the controller is set with signals blocked, so it writes nothing.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { m_system.setVolume(double(value) / SliderSteps); });

    m_unavailable = new QLabel(QStringLiteral("Unavailable"), this);
    m_unavailable->setTextFormat(Qt::PlainText);
    m_unavailable->setFont(Font::system(9));
    m_unavailable->setFixedWidth(width);
    m_unavailable->setToolTip(OwnControlsHelp);
    row->addWidget(m_unavailable, 0, Qt::AlignVCenter);

    connect(&m_system, &SystemPanel::stateChanged, this, &OutputControls::mirrorState);
    mirrorState();
}

OutputControls::~OutputControls() = default;

// isHidden reads the widget's own hide flag, so the answer is right even before the window is on
// screen, where isVisible would still be false.
QSlider *OutputControls::volumeSlider() const { return m_slider->isHidden() ? nullptr : m_slider; }

QLabel *OutputControls::unavailableLabel() const { return m_unavailable->isHidden() ? nullptr : m_unavailable; }

double OutputControls::sliderLevel(const SystemState &state)
{
    // The finite test has to come first: clamp passes NaN through, and rounding that to a slider
    // step has no defined result. An infinite volume also gives 0, not 1.
    return std::isfinite(state.volume) ? std::clamp(state.volume, 0.0, 1.0) : 0.0;
}

QString OutputControls::volumeDescription(const SystemState &state)
{
    // Rounded down, so 0.999 reads "99 percent" and "100 percent" is kept for the full level.
    return QStringLiteral("%1 percent").arg(int(std::floor(sliderLevel(state) * 100)));
}

QString OutputControls::muteSymbol(const SystemState &state)
{
    // A volume of exactly 0 shows the slashed speaker even when the output is not muted. Each
    // reading counts only while its own availability flag is set.
    const bool silent = (state.muteAvailable && state.isMuted) || (state.volumeAvailable && state.volume == 0);
    return silent ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

void OutputControls::mirrorState()
{
    const SystemState &state = m_system.state();
    m_mute->setSymbol(muteSymbol(state));
    m_mute->setLabel(state.isMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    m_mute->setEnabled(state.canSetMute);

    m_slider->setVisible(state.volumeAvailable);
    m_unavailable->setVisible(!state.volumeAvailable);
    {
        const QSignalBlocker mirror(m_slider);
        // Rounds to the nearest step: 0.4567 becomes step 457 of 1000.
        m_slider->setValue(int(std::lround(sliderLevel(state) * SliderSteps)));
    }
    // A volume can be readable but not settable. The slider then stays visible at its level,
    // disabled, and its help points to the device's own controls.
    m_slider->setEnabled(state.canSetVolume);
    m_slider->setToolTip(state.canSetVolume ? QStringLiteral("Output volume") : OwnControlsHelp);
    m_slider->setAccessibleDescription(volumeDescription(state));
}
