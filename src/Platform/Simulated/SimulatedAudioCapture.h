#pragma once

#include "Platform/AudioCapture.h"

#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>

#include <memory>
#include <optional>

class Scheduler;
class SimulationScenario;

// System audio capture on the simulated host: access answers and displays from the scenario's
// "audioCapture" member, and streams whose worker thread delivers 10 ms buffers of the signal
// the scenario names (silence, a sine, a sine with gaps, or an unsupported format).
class SimulatedAudioCapture final : public AudioCapture
{
public:
    enum class Access { notDetermined, denied, granted };
    enum class Signal { none, silence, sine, gaps, badFormat };

    struct Configuration
    {
        Access access = Access::notDetermined;
        bool grantOnRequest = false;
        QList<quint32> displays{1};
        quint32 mainDisplay = 1;
        std::optional<QString> shareableError;
        std::optional<QString> outputError;
        std::optional<QString> startError;
        std::optional<QString> streamError; // reported by a running stream after half a second
        Signal signal = Signal::sine;
        double amplitude = 0.5;
        double frequency = 440;
        double sampleRate = 48000;
    };

    // The scheduler delivers answers on the main thread and must outlive the capture.
    explicit SimulatedAudioCapture(Scheduler &scheduler);
    ~SimulatedAudioCapture() override;

    void registerScenarioMember(SimulationScenario &scenario);
    void setConfiguration(const Configuration &configuration);
    Configuration configuration() const;
    int streamsRunning() const;

    bool preflightAccess() const override;
    bool requestAccess() override;
    quint32 mainDisplayID() const override;
    void shareableDisplays(std::function<void(const Displays &)> done) override;
    std::variant<std::unique_ptr<Stream>, QString> makeStream(quint32 displayID, Output &output) override;

private:
    class SimulatedStream;

    Scheduler &m_scheduler;
    mutable QMutex m_mutex;
    Configuration m_configuration;
    int m_running = 0;
};
