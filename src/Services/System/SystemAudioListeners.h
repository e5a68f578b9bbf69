#pragma once

#include "Platform/AudioHardware.h"
#include "Services/System/SystemAudioProperties.h"

#include <QtCore/QList>
#include <QtCore/QSet>

#include <functional>
#include <memory>

// The system controller's listeners on the audio hardware: on the system object (default
// output, device list, service restart), on the default output's name, liveness, layout and
// controls, and on every listed output. A change asks for a re-read; a registration that fails
// asks for polling instead. A restart of the audio service voids every registration.
class SystemAudioListeners final
{
public:
    // Told of a change; `fromSystemObject` when the system object reported it.
    using Changed = std::function<void(bool fromSystemObject)>;

    // `audio` may be null (nothing is then registered); it must outlive the listeners.
    SystemAudioListeners(AudioHardware *audio, const SystemAudioProperties &properties, Changed changed);
    ~SystemAudioListeners();
    Q_DISABLE_COPY_MOVE(SystemAudioListeners)

    void installSystemObservers();
    // Follows the default output `device` (0 for none): the device's listeners are renewed when
    // it changed or a change asked for it.
    void followDefaultOutput(AudioObjectId device);
    // Listens to every output of `ids`, unless those are the ones already listened to.
    void followOutputs(const QList<AudioObjectId> &ids);
    // Removes every registration and forgets what was followed; changes reported by a
    // registration made before are dropped.
    void removeAll();

    // The default output being followed; 0 for none.
    AudioObjectId defaultOutput() const { return m_device; }
    // Whether some registration failed, so the part must be polled.
    bool needsPolling() const { return m_systemNeedsPolling || m_deviceNeedsPolling || m_outputsNeedPolling; }
    bool systemNeedsPolling() const { return m_systemNeedsPolling; }
    bool deviceNeedsPolling() const { return m_deviceNeedsPolling; }
    bool outputsNeedPolling() const { return m_outputsNeedPolling; }
    // The default output could not be read: poll for it while a device was named.
    void setDeviceNeedsPolling(bool needed) { m_deviceNeedsPolling = needed; }

private:
    struct Listener
    {
        AudioObjectId object = 0;
        AudioHardware::Address address;
        AudioHardware::ListenerId id = 0;
        bool isDevice = false;
        bool isOutputList = false;
    };

    bool add(AudioObjectId object, const AudioHardware::Address &address, bool isDevice, bool isOutputList);
    void remove(bool devices, bool outputList, bool system);
    void installDeviceObservers(AudioObjectId device);
    void handle(const QList<AudioHardware::Address> &changed, bool fromSystemObject);

    AudioHardware *m_audio;
    const SystemAudioProperties &m_properties;
    Changed m_changed;
    QList<Listener> m_listeners;
    AudioObjectId m_device = 0;
    bool m_systemNeedsPolling = false;
    bool m_deviceNeedsPolling = false;
    bool m_deviceNeedsRefresh = false;
    bool m_outputsNeedPolling = false;
    QSet<AudioObjectId> m_observedOutputs;
    // Reached by the registrations' callbacks; replaced by removeAll, so older ones drop out.
    std::shared_ptr<SystemAudioListeners *> m_run;
};
