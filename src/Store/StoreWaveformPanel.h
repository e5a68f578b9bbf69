#pragma once

#include "Store/WaveformPanel.h"

class AudioWaveformController;

// The waveform panel of the running application: the waveform controller's levels.
class StoreWaveformPanel final : public WaveformPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreWaveformPanel)
public:
    // The controller must outlive the panel.
    explicit StoreWaveformPanel(AudioWaveformController &waveform, QObject *parent = nullptr);

    const QList<double> &levels() const override;
    bool available() const override;
    QString status() const override;
    std::optional<QString> lastError() const override;

private:
    AudioWaveformController &m_waveform;
};
