/*
 * Keeps the audio hardware registrations in three groups, for the system object, the followed
 * default output and the listed outputs, so that each can be dropped and renewed alone. The follow
 * methods compare the wanted devices with those already observed and re-register only on a
 * difference or after a change that voided the old set. Hardware callbacks arrive in one handler,
 * which first marks or removes what is outdated and then notifies the owner. Registrations that
 * fail raise a polling flag for their group.
 */
#include "Services/System/SystemAudioListeners.h"

#include <algorithm>

// `properties` is held by reference and must outlive this object too. `changed` is called without
// a check for an empty function, so it has to be callable.
SystemAudioListeners::SystemAudioListeners(AudioHardware *audio, const SystemAudioProperties &properties,
                                           Changed changed)
    : m_audio(audio),
      m_properties(properties),
      m_changed(std::move(changed)),
      m_run(std::make_shared<SystemAudioListeners *>(this))
{
}

// Callbacks hold the shared pointer rather than this object, so one that arrives after destruction
// reads null and does nothing.
SystemAudioListeners::~SystemAudioListeners() { *m_run = nullptr; }

bool SystemAudioListeners::add(AudioObjectId object, const AudioHardware::Address &address, bool isDevice,
                               bool isOutputList)
{
    if (!m_audio)
        return false;
    // The system group has no flag of its own: it is whatever belongs to neither of the other two
    // groups.
    const bool fromSystemObject = !isDevice && !isOutputList;
    AudioHardware::ListenerId id = 0;
    const AudioStatus status = m_audio->addListener(
        object, address,
        [run = m_run, fromSystemObject](const QList<AudioHardware::Address> &changed) {
            if (SystemAudioListeners *self = *run)
                self->handle(changed, fromSystemObject);
        },
        &id);
    if (status != 0)
        return false;
    // Stored only after a successful registration, so each entry has an id that can be passed to
    // removeListener.
    m_listeners.append(Listener{object, address, id, isDevice, isOutputList});
    return true;
}

// Drops the selected groups and keeps the rest in order. The polling flags and followed devices
// are left alone; callers reset those that apply.
void SystemAudioListeners::remove(bool devices, bool outputList, bool system)
{
    QList<Listener> kept;
    for (const Listener &listener : std::as_const(m_listeners)) {
        const bool isSystem = !listener.isDevice && !listener.isOutputList;
        if ((listener.isDevice && devices) || (listener.isOutputList && outputList) || (isSystem && system)) {
            if (m_audio)
                m_audio->removeListener(listener.id);
        } else {
            kept.append(listener);
        }
    }
    m_listeners = kept;
}

void SystemAudioListeners::removeAll()
{
    remove(true, true, true);
    *m_run = nullptr;
    // Later registrations get a fresh pointer, while callbacks made before still hold the nulled
    // one. Nothing is observed again until the install and follow methods are called.
    m_run = std::make_shared<SystemAudioListeners *>(this);
    m_device = 0;
    m_systemNeedsPolling = false;
    m_deviceNeedsPolling = false;
    m_deviceNeedsRefresh = false;
    m_outputsNeedPolling = false;
    m_observedOutputs.clear();
}

void SystemAudioListeners::installSystemObservers()
{
    using Selector = AudioHardware::Selector;
    // This adds without removing, so the system group must be empty beforehand or its listeners
    // would be registered twice. One failure out of three is enough to ask for polling.
    m_systemNeedsPolling = false;
    for (Selector selector : {Selector::defaultOutputDevice, Selector::devices, Selector::serviceRestarted}) {
        if (!add(AudioHardware::SystemObject, SystemAudioProperties::global(selector), false, false))
            m_systemNeedsPolling = true;
    }
}

void SystemAudioListeners::followDefaultOutput(AudioObjectId device)
{
    // The same device is normally a no-op. The refresh flag overrides that, because a layout
    // change or service restart can outdate the listeners while the id stays the same.
    if (device == m_device && !m_deviceNeedsRefresh)
        return;
    remove(true, false, false);
    m_device = device;
    m_deviceNeedsRefresh = false;
    if (device != 0)
        installDeviceObservers(device);
}

void SystemAudioListeners::installDeviceObservers(AudioObjectId device)
{
    using Selector = AudioHardware::Selector;
    m_deviceNeedsPolling = false;
    QList<AudioHardware::Address> addresses{SystemAudioProperties::global(Selector::name),
                                            SystemAudioProperties::global(Selector::isAlive),
                                            SystemAudioProperties::output(Selector::streamConfiguration)};
    // The volume and mute addresses are looked up for this device, so the set differs between
    // outputs and has to be rebuilt on a refresh.
    addresses += m_properties.volumeAddresses(device, false);
    addresses += m_properties.muteAddresses(device, false);
    for (const AudioHardware::Address &address : std::as_const(addresses)) {
        if (!add(device, address, true, false))
            m_deviceNeedsPolling = true;
    }
}

void SystemAudioListeners::followOutputs(const QList<AudioObjectId> &ids)
{
    using Selector = AudioHardware::Selector;
    // Compared as a set without 0, so a reordered list, such as 5, 7 becoming 7, 5, keeps the
    // existing registrations.
    QSet<AudioObjectId> devices(ids.cbegin(), ids.cend());
    devices.remove(0);
    if (devices == m_observedOutputs)
        return;
    remove(false, true, false);
    m_observedOutputs = devices;
    m_outputsNeedPolling = false;
    const QList<AudioHardware::Address> addresses{SystemAudioProperties::global(Selector::name),
                                                  SystemAudioProperties::global(Selector::uid),
                                                  SystemAudioProperties::global(Selector::isAlive),
                                                  SystemAudioProperties::global(Selector::isHidden),
                                                  SystemAudioProperties::global(Selector::transportType),
                                                  SystemAudioProperties::output(Selector::canBeDefault),
                                                  SystemAudioProperties::output(Selector::streamConfiguration)};
    for (AudioObjectId device : std::as_const(ids)) {
        if (device == 0)
            continue;
        for (const AudioHardware::Address &address : addresses) {
            // A property the device lacks is skipped and does not count as a failure; polling is
            // needed only when an existing property can't be listened to.
            if (m_audio->hasProperty(device, address) && !add(device, address, false, true))
                m_outputsNeedPolling = true;
        }
    }
}

void SystemAudioListeners::handle(const QList<AudioHardware::Address> &changed, bool fromSystemObject)
{
    using Selector = AudioHardware::Selector;
    const auto names = [&changed](Selector selector) {
        return std::any_of(changed.cbegin(), changed.cend(),
                           [selector](const AudioHardware::Address &address) { return address.selector == selector; });
    };
    // The branches run from widest to narrowest effect and only the first match applies, so a
    // batch naming both a restart and a device list change gets the full renewal.
    if (names(Selector::serviceRestarted)) {
        // The audio service restarted: every registration is void; start again from the system object.
        remove(true, true, true);
        // Forgetting the observed set makes the next followOutputs register again even if the ids
        // are unchanged; the refresh flag does the same for the default output.
        m_observedOutputs.clear();
        m_outputsNeedPolling = false;
        m_deviceNeedsRefresh = true;
        installSystemObservers();
    } else if (names(Selector::devices)) {
        remove(false, true, false);
        m_observedOutputs.clear();
        m_deviceNeedsRefresh = true;
    } else if (names(Selector::streamConfiguration) || names(Selector::defaultOutputDevice) || names(Selector::uid)) {
        // The default output's listeners are only marked here; followDefaultOutput replaces them
        // on its next call.
        m_deviceNeedsRefresh = true;
    }
    // Runs last and for every change, including plain volume or mute ones that match no branch, so
    // a re-read started from it already sees the updated flags.
    m_changed(fromSystemObject);
}
