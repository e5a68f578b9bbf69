#pragma once

#include "Models/SystemState.h"
#include "Platform/AudioHardware.h"
#include "Services/System/SystemAudioListeners.h"
#include "Services/System/SystemAudioProperties.h"
#include "Services/System/SystemReadHost.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class SystemAudioEvidence;

// The audio part of the system snapshot: the default output with its volume and mute, the
// selectable outputs, the listeners that follow them, and the guarded volume, mute and output
// writes. Every write is counted as evidence and read back.
class SystemAudioOutputs final
{
public:
    using OperationResult = SystemOperationResult;

    // `audio` may be null (nothing then reads); it, `evidence` and `host` must outlive the outputs.
    SystemAudioOutputs(AudioHardware *audio, SystemAudioEvidence &evidence, SystemReadHost &host);
    Q_DISABLE_COPY_MOVE(SystemAudioOutputs)

    // Reads the default output and the selectable outputs into `next`.
    void read(SystemState &next);
    void installSystemObservers() { m_listeners.installSystemObservers(); }
    void removeListeners() { m_listeners.removeAll(); }
    // Monitoring stopped: the device list is no longer polled for.
    void stop() { m_devicesNeedPolling = false; }
    // Some listener could not be registered or a list did not read: the part must be polled.
    bool needsPolling() const;

    // See SystemController::writeVolume, writeMuteControl and selectOutputDeviceWithResult.
    OperationResult writeVolume(std::optional<double> absolute, double delta, std::optional<quint32> expectedDeviceID,
                                const std::optional<QString> &expectedUID);
    OperationResult writeMuteControl(std::optional<quint32> expectedDeviceID,
                                     const std::optional<QString> &expectedUID);
    OperationResult selectOutputDevice(quint32 deviceID);

private:
    void readOutputDevices(SystemState &next);
    QStringList writeMute(bool muted);
    bool matchesAudioTarget(std::optional<quint32> expectedDeviceID, const std::optional<QString> &expectedUID) const;

    AudioHardware *m_audio;
    SystemAudioEvidence &m_evidence;
    SystemReadHost &m_host;
    SystemAudioProperties m_properties;
    SystemAudioListeners m_listeners;
    bool m_devicesNeedPolling = false;
};
