#pragma once

#include "Platform/AudioHardware.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <map>
#include <optional>

class Scheduler;
class SimulationScenario;

// In-memory audio devices. Starts with one built-in stereo output at half volume, unmuted, as
// the default output. A write or a new device list calls the listeners of every property whose
// answer changed, after the call returns (posted to the scheduler), as the audio system does.
class SimulatedAudioHardware final : public AudioHardware
{
public:
    struct Device
    {
        AudioObjectId id = 0;
        std::optional<QString> name; // none: the name does not read
        std::optional<QString> uid;  // none: the UID does not read
        quint32 transport = fourCC("bltn");
        bool alive = true;
        bool hidden = false;
        bool canBeDefault = true;
        // Output channels per stream buffer; empty: the device has no output stream.
        QList<quint32> streams{2};
        // The main element's volume; none: volume only per channel (or not at all).
        std::optional<float> volume = 0.5f;
        // Channel volumes, channel 1 first; a channel without an entry has no volume.
        QList<std::optional<float>> channelVolumes;
        bool volumeSettable = true;
        std::optional<bool> muted = false;
        QList<std::optional<bool>> channelMutes;
        bool muteSettable = true;
        // Every write to this device fails with this status when it is not 0.
        AudioStatus writeStatus = 0;

        bool operator==(const Device &) const = default;
    };

    struct State
    {
        QList<Device> devices;
        AudioObjectId defaultOutput = 0;
        bool canSelectOutput = true;
        // Non-zero: reading the default output, listing the devices, selecting an output or
        // registering a listener fails with this status.
        AudioStatus defaultOutputStatus = 0;
        AudioStatus deviceListStatus = 0;
        AudioStatus selectStatus = 0;
        AudioStatus listenerStatus = 0;

        bool operator==(const State &) const = default;
    };

    static State defaultState();

    // The scheduler delivers listener calls and must outlive the hardware.
    explicit SimulatedAudioHardware(Scheduler &scheduler);
    ~SimulatedAudioHardware() override;

    const State &state() const { return m_state; }
    // Replaces the whole state, calling the listeners of what changed.
    void setState(State state);
    // Writes through the application's interface land here too; counts every accepted write.
    int writeCount() const { return m_writeCount; }
    int listenerCount() const { return int(m_listeners.size()); }

    // Registers the "audio" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

    bool hasProperty(AudioObjectId object, const Address &address) const override;
    AudioStatus isSettable(AudioObjectId object, const Address &address, bool *settable) const override;
    AudioStatus readUInt32(AudioObjectId object, const Address &address, quint32 *value) const override;
    AudioStatus readFloat32(AudioObjectId object, const Address &address, float *value) const override;
    AudioStatus readText(AudioObjectId object, const Address &address, std::optional<QString> *value) const override;
    AudioStatus dataSize(AudioObjectId object, const Address &address, quint32 *bytes) const override;
    AudioStatus readObjectList(AudioObjectId object, const Address &address, quint32 capacityBytes,
                               QList<AudioObjectId> *ids) const override;
    AudioStatus readStreamChannels(AudioObjectId object, const Address &address,
                                   QList<quint32> *channelsPerBuffer) const override;
    AudioStatus writeUInt32(AudioObjectId object, const Address &address, quint32 value) override;
    AudioStatus writeFloat32(AudioObjectId object, const Address &address, float value) override;
    AudioStatus addListener(AudioObjectId object, const Address &address, Listener listener, ListenerId *id) override;
    void removeListener(ListenerId id) override;

    // The audio system's "unknown property" and "bad object" codes.
    static constexpr AudioStatus UnknownProperty = AudioStatus(fourCC("who?"));
    static constexpr AudioStatus BadObject = AudioStatus(fourCC("!obj"));
    static constexpr AudioStatus IllegalOperation = AudioStatus(fourCC("nope"));

private:
    struct Registration
    {
        AudioObjectId object = 0;
        Address address;
        Listener listener;
    };

    const Device *device(AudioObjectId id) const;
    Device *device(AudioObjectId id);
    // Applies a change and calls, later, the listeners whose property now answers differently.
    template<class Change> void change(Change &&change);

    Scheduler &m_scheduler;
    State m_state;
    std::map<ListenerId, Registration> m_listeners;
    ListenerId m_nextListener = 1;
    int m_writeCount = 0;
};
