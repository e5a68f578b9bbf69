#pragma once

#include "Store/MediaAccessPanel.h"

class AudioWaveformController;
class MediaController;

// The media access of the running application: the waveform and now-playing controllers'.
class StoreMediaAccessPanel final : public MediaAccessPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreMediaAccessPanel)
public:
    // The controllers must outlive the panel.
    StoreMediaAccessPanel(AudioWaveformController &waveform, MediaController &media, QObject *parent = nullptr);

    QString levelsStatus() const override;
    void requestLevelsAccess() override;
    void requestPlayerAutomation() override;

private:
    AudioWaveformController &m_waveform;
    MediaController &m_media;
};
