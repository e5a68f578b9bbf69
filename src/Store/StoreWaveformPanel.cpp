/*
 * Puts a read-only face on the waveform controller for the views. Each getter asks the controller
 * at the moment of the call and keeps no copy.
 */
#include "Store/StoreWaveformPanel.h"

#include "Services/Media/AudioWaveformController.h"

StoreWaveformPanel::StoreWaveformPanel(AudioWaveformController &waveform, QObject *parent)
    : WaveformPanel(parent),
      m_waveform(waveform)
{
    // Signal to signal: the controller's values pass straight through as the panel's own signals,
    // so a view connects to the panel and needs no controller.
    connect(&m_waveform, &AudioWaveformController::levelsChanged, this, &WaveformPanel::levelsChanged);
    connect(&m_waveform, &AudioWaveformController::availableChanged, this, &WaveformPanel::availableChanged);
    connect(&m_waveform, &AudioWaveformController::statusChanged, this, &WaveformPanel::statusChanged);
    connect(&m_waveform, &AudioWaveformController::lastErrorChanged, this, &WaveformPanel::lastErrorChanged);
}

const QList<double> &StoreWaveformPanel::levels() const { return m_waveform.levels(); }

bool StoreWaveformPanel::available() const { return m_waveform.available(); }

QString StoreWaveformPanel::status() const { return m_waveform.status(); }

std::optional<QString> StoreWaveformPanel::lastError() const { return m_waveform.lastError(); }
