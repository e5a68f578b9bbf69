#include "Services/Media/AudioWaveformController.h"

#include "Base/Published.h"

#include <algorithm>

AudioWaveformController::AudioWaveformController(QObject *parent) : QObject(parent) { }

QString AudioWaveformController::offText() { return QStringLiteral("Live waveform is off."); }

QString AudioWaveformController::accessText()
{
    return QStringLiteral(
        "Enable live waveform access to continue. In System Settings \u2192 Privacy & Security \u2192 "
        "Screen & System Audio Recording, allow Tessaryn, then relaunch if needed.");
}

void AudioWaveformController::start()
{
    // Capture needs screen and system audio recording access, which this host cannot grant:
    // it offers no capture service yet. The user is told what is needed, as for a denied access.
    clearLevels();
    setStatus(accessText());
}

void AudioWaveformController::stop()
{
    clearLevels();
    setStatus(offText());
}

void AudioWaveformController::clearLevels()
{
    // A NaN counts as not zero, so it is cleared too.
    const bool allZero = std::all_of(m_levels.cbegin(), m_levels.cend(), [](double level) { return level == 0.0; });
    if (!allZero)
        publishAlways(this, m_levels, QList<double>(LevelCount, 0.0), &AudioWaveformController::levelsChanged);
}

void AudioWaveformController::setStatus(const QString &status)
{
    publishIfChanged(this, m_status, status, &AudioWaveformController::statusChanged);
}
