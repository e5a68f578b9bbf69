/*
 * Passes requests for audio level access and player automation to the waveform and media
 * controllers and relays the waveform's status. The automation request returns nothing and has no
 * signal connected here, so its outcome doesn't show through these methods.
 */
#include "Store/StoreMediaAccessPanel.h"

#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"

StoreMediaAccessPanel::StoreMediaAccessPanel(AudioWaveformController &waveform, MediaController &media, QObject *parent)
    : MediaAccessPanel(parent),
      m_waveform(waveform),
      m_media(media)
{
    connect(&m_waveform, &AudioWaveformController::statusChanged, this, &MediaAccessPanel::levelsStatusChanged);
}

QString StoreMediaAccessPanel::levelsStatus() const { return m_waveform.status(); }

void StoreMediaAccessPanel::requestLevelsAccess() { m_waveform.requestAccessAndStart(); }

void StoreMediaAccessPanel::requestPlayerAutomation() { m_media.requestAppleScriptAccess(); }
