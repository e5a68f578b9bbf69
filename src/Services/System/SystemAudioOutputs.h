#pragma once

#include "Models/SystemState.h"
#include "Platform/AudioHardware.h"
#include "Services/System/SystemReadHost.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class SystemAudioEvidence;

// The audio part of the system snapshot: the default output with its volume and mute, and the
// selectable outputs, read from the audio hardware's record; and the guarded volume, mute and
// output writes. Every write is counted as evidence and read back.
class SystemAudioOutputs final
{
public:
    using OperationResult = SystemOperationResult;

    // `audio` may be null (nothing then reads); it, `evidence` and `host` must outlive the outputs.
    SystemAudioOutputs(AudioHardware *audio, SystemAudioEvidence &evidence, SystemReadHost &host);
    Q_DISABLE_COPY_MOVE(SystemAudioOutputs)

    // Reads the default output and the selectable outputs into `next`.
    void read(SystemState &next);
    // The hardware announced a change: the audio part is read shortly, with the Bluetooth part
    // when the default output or the list of outputs moved.
    void changed();
    // Monitoring stopped: nothing is polled for any more.
    void stop();
    // The hardware does not announce its changes, or a part of it did not read: it must be polled.
    bool needsPolling() const;
    // The last read was the first since start to find the default output readable: a sound server
    // that answers after the first read shows then what that read would have shown.
    bool answeredFirstTime() const { return m_answeredFirstTime; }

    // See SystemController::writeVolume, writeMuteControl and selectOutputDeviceWithResult.
    OperationResult writeVolume(std::optional<double> absolute, double delta, std::optional<quint32> expectedDeviceID,
                                const std::optional<QString> &expectedUID);
    OperationResult writeMuteControl(std::optional<quint32> expectedDeviceID,
                                     const std::optional<QString> &expectedUID);
    OperationResult selectOutputDevice(quint32 deviceID);

private:
    // Which output is the default and which are listed: what the Bluetooth part reads along.
    struct Route
    {
        std::optional<quint32> defaultOutput;
        QList<quint32> outputs;
        bool operator==(const Route &) const = default;
    };
    static Route routeOf(const AudioOutputs &audio);

    void readOutputDevices(SystemState &next, const AudioOutputs *audio);
    std::optional<QString> writeMute(bool muted);
    bool matchesAudioTarget(std::optional<quint32> expectedDeviceID, const std::optional<QString> &expectedUID) const;

    AudioHardware *m_audio;
    SystemAudioEvidence &m_evidence;
    SystemReadHost &m_host;
    Route m_route;
    bool m_outputsUnreadable = false;
    bool m_defaultUnreadable = false;
    bool m_answered = false;
    bool m_answeredFirstTime = false;
};
