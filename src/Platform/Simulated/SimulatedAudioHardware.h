#pragma once

#include "Platform/AudioHardware.h"
#include "Platform/Simulated/SimulatedAudioDevices.h"

class Scheduler;
class SimulationScenario;

// In-memory audio devices (SimulatedAudioDevices), read into the program's record after every
// change. Starts with one built-in stereo output at half volume, unmuted, as the default output.
// A change of the record is announced after the call that made it returns (posted to the
// scheduler), unless the devices are set to refuse listeners.
class SimulatedAudioHardware final : public AudioHardware
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedAudioHardware)
public:
    using Device = SimulatedAudioDevices::Device;
    using State = SimulatedAudioDevices::State;

    static State defaultState();

    // The scheduler delivers the announcements and must outlive the hardware.
    explicit SimulatedAudioHardware(Scheduler &scheduler, QObject *parent = nullptr);
    ~SimulatedAudioHardware() override;

    const State &state() const { return m_state; }
    // Replaces the whole state.
    void setState(State state);
    // Writes through the application's interface land here too; counts every element written.
    int writeCount() const { return m_writeCount; }

    // Registers the "audio" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

    const AudioOutputs &outputs() const override { return m_outputs; }
    bool announcesChanges() const override { return m_state.listenerStatus == 0; }
    std::optional<QString> setVolume(quint32 id, double level) override;
    std::optional<QString> setMuted(quint32 id, bool muted) override;
    std::optional<QString> setDefault(quint32 id) override;

private:
    // Reads the record again and announces it when it moved.
    void reread();

    Scheduler &m_scheduler;
    State m_state;
    AudioOutputs m_outputs;
    int m_writeCount = 0;
    bool m_announcing = false;
};
