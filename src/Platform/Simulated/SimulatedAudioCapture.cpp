/*
 * Simulates system audio capture from one configuration guarded by a mutex. A stream made here
 * runs a worker thread that copies that configuration on each pass, builds a buffer from it and
 * hands it to the stream's output, so changes take effect while a stream is running. Answers about
 * displays, starting and stopping go through the scheduler instead of being given inside the call.
 * Scenario input is checked in full before it replaces the configuration.
 */
#include "Platform/Simulated/SimulatedAudioCapture.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMutexLocker>
#include <QtCore/QThread>

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

// Holds references to the capture and the output, so both must outlive the stream. The thread
// pointer doubles as the running state: it is set exactly while a worker exists and is counted in
// the capture's m_running.
class SimulatedAudioCapture::SimulatedStream final : public AudioCapture::Stream
{
public:
    SimulatedStream(SimulatedAudioCapture &capture, Output &output) : m_capture(capture), m_output(output) { }
    // Waits for the worker, which uses this object's members until it ends.
    ~SimulatedStream() override { halt(); }

    void startCapture(std::function<void(const std::optional<QString> &)> done) override
    {
        // A configured error prevents the thread from being created but is still reported through
        // done. Starting a stream that already runs creates no second thread and reports success.
        const std::optional<QString> error = m_capture.configuration().startError;
        if (!error && !m_thread) {
            // An earlier stop leaves the flag true, so it must be cleared before a new worker
            // looks at it.
            m_stop = false;
            m_thread.reset(QThread::create([this] { run(); }));
            m_thread->setObjectName(QStringLiteral("Tessaryn.audio-levels"));
            m_thread->start();
            QMutexLocker lock(&m_capture.m_mutex);
            ++m_capture.m_running;
        }
        m_capture.m_scheduler.post([done = std::move(done), error] { done(error); });
    }

    void stopCapture(std::function<void()> done) override
    {
        // The worker has ended by the time done is posted, so no buffer arrives after it. Call
        // this from a thread other than the worker, which cannot wait for its own end.
        halt();
        m_capture.m_scheduler.post(std::move(done));
    }

private:
    void halt()
    {
        // Stopping twice, or destroying a stopped stream, must not lower the running count again.
        if (!m_thread)
            return;
        m_stop = true;
        // The thread object may be destroyed only once its thread has finished, hence flag, wait,
        // reset in this order.
        m_thread->wait();
        m_thread.reset();
        // Taken only after the wait: the worker locks the same mutex to read the configuration, so
        // holding it while waiting would block both threads for good.
        QMutexLocker lock(&m_capture.m_mutex);
        --m_capture.m_running;
    }

    void run()
    {
        QElapsedTimer clock;
        clock.start();
        std::vector<float> samples;
        std::vector<qint16> integers;
        double phase = 0;
        bool errorSent = false;
        while (!m_stop) {
            // One copy serves the whole pass, so a change made meanwhile cannot mix two settings
            // in a buffer.
            const Configuration c = m_capture.configuration();
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            // Sent at most once per start. The loop goes on afterwards, and buffers keep coming
            // until the stream is stopped.
            if (c.streamError && !errorSent && seconds >= 0.5) {
                errorSent = true;
                m_output.didStopWithError(*c.streamError);
            }
            // One hundredth of a second: 48000 gives 480 frames. The lower bound of 1 matters for
            // rates below 100, which setConfiguration does not refuse.
            const qint64 frames = std::max<qint64>(1, qint64(c.sampleRate / 100));
            // With gaps, the first second of every two has sound: at 3.4 seconds the remainder is
            // 1.4, so the pass is quiet. Quiet means no buffer at all, whereas silence delivers
            // buffers of zeros.
            const bool quiet = c.signal == Signal::none || (c.signal == Signal::gaps && std::fmod(seconds, 2.0) >= 1.0);
            if (!quiet) {
                SampleBuffer buffer;
                buffer.frames = frames;
                buffer.bufferCount = 1;
                if (c.signal == Signal::badFormat) {
                    integers.assign(size_t(frames * 2), 1000);
                    // Describes interleaved 16-bit pairs, 4 bytes a frame; 480 frames make 960
                    // values and 1920 bytes.
                    buffer.description = StreamDescription{c.sampleRate, LinearPCM, 4 | PackedFlag, 4, 2, 16};
                    buffer.buffers[0] = {2, quint32(integers.size() * sizeof(qint16)), integers.data()};
                } else {
                    // A swelling tone, so the bars move.
                    const double swell = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 0.7 * seconds);
                    // The swell moves between 0.1 and 1, so an amplitude of 0.5 peaks between 0.05
                    // and 0.5.
                    const double amplitude = c.signal == Signal::silence ? 0 : c.amplitude * swell;
                    samples.resize(size_t(frames * 2));
                    for (qint64 f = 0; f < frames; ++f) {
                        const float x = float(amplitude * std::sin(phase));
                        // The phase carries on from one buffer to the next. At 440 Hz and 48000
                        // frames a second a buffer holds 4.4 cycles, so restarting at zero would
                        // put a click at each boundary.
                        phase += 2 * std::numbers::pi * c.frequency / c.sampleRate;
                        samples[size_t(2 * f)] = x;
                        samples[size_t(2 * f + 1)] = x;
                    }
                    // Dropping whole turns leaves the sine unchanged and keeps the number small,
                    // so precision does not fade in a long run.
                    phase = std::fmod(phase, 2 * std::numbers::pi);
                    buffer.description = StreamDescription{c.sampleRate, LinearPCM, FloatFlag | PackedFlag, 8, 2, 32};
                    // Points into the vector owned by this loop, which later passes overwrite. An
                    // output that needs the samples after didOutput returns must copy them.
                    buffer.buffers[0] = {2, quint32(samples.size() * sizeof(float)), samples.data()};
                }
                m_output.didOutput(buffer);
            }
            // Sets the pace and limits how long halt waits for an idle worker. Work time is not
            // subtracted, so passes come slightly more than 10 ms apart.
            QThread::msleep(10);
        }
    }

    SimulatedAudioCapture &m_capture;
    Output &m_output;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
};

SimulatedAudioCapture::SimulatedAudioCapture(Scheduler &scheduler) : m_scheduler(scheduler) { }

SimulatedAudioCapture::~SimulatedAudioCapture() = default;

void SimulatedAudioCapture::setConfiguration(const Configuration &configuration)
{
    QMutexLocker lock(&m_mutex);
    m_configuration = configuration;
}

SimulatedAudioCapture::Configuration SimulatedAudioCapture::configuration() const
{
    // The result is copied while the lock is held, so callers work on a snapshot.
    QMutexLocker lock(&m_mutex);
    return m_configuration;
}

int SimulatedAudioCapture::streamsRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_running;
}

bool SimulatedAudioCapture::preflightAccess() const { return configuration().access == Access::granted; }

bool SimulatedAudioCapture::requestAccess()
{
    // Held across the test and the change, so two requests cannot both decide. The fields are read
    // directly, because calling configuration() here would lock the non-recursive mutex twice.
    QMutexLocker lock(&m_mutex);
    // Only an undecided answer asks; the user's later choice is the scenario's.
    if (m_configuration.access == Access::notDetermined)
        m_configuration.access = m_configuration.grantOnRequest ? Access::granted : Access::denied;
    return m_configuration.access == Access::granted;
}

quint32 SimulatedAudioCapture::mainDisplayID() const { return configuration().mainDisplay; }

void SimulatedAudioCapture::shareableDisplays(std::function<void(const Displays &)> done)
{
    // The answer is fixed at the time of the call; a configuration set before the scheduler
    // delivers it has no effect on it.
    const Configuration c = configuration();
    Displays answer = c.shareableError ? Displays(*c.shareableError) : Displays(c.displays);
    m_scheduler.post([done = std::move(done), answer] { done(answer); });
}

std::variant<std::unique_ptr<AudioCapture::Stream>, QString> SimulatedAudioCapture::makeStream(quint32, Output &output)
{
    // Fails at creation, before any thread exists; startError instead takes effect when the stream
    // is started. The display number does not influence the result.
    if (const std::optional<QString> error = configuration().outputError)
        return *error;
    return std::unique_ptr<Stream>(std::make_unique<SimulatedStream>(*this, output));
}

void SimulatedAudioCapture::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("audioCapture"),
        {QStringLiteral("access"), QStringLiteral("requestAnswer"), QStringLiteral("displays"),
         QStringLiteral("mainDisplay"), QStringLiteral("shareableError"), QStringLiteral("outputError"),
         QStringLiteral("startError"), QStringLiteral("streamError"), QStringLiteral("signal"),
         QStringLiteral("amplitude"), QStringLiteral("frequency"), QStringLiteral("sampleRate")},
        [this](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            // Begins with the current settings, so an object without "displays" keeps the present
            // list.
            Configuration next = configuration();
            QString error;
            using Scenario = SimulationScenario;
            if (!Scenario::readChoice(object, QStringLiteral("access"),
                                      {std::pair(QStringView(u"notDetermined"), Access::notDetermined),
                                       std::pair(QStringView(u"denied"), Access::denied),
                                       std::pair(QStringView(u"granted"), Access::granted)},
                                      &next.access, &error, Scenario::Listing::bare)
                || !Scenario::readChoice(
                    object, QStringLiteral("requestAnswer"),
                    {std::pair(QStringView(u"grant"), true), std::pair(QStringView(u"deny"), false)},
                    &next.grantOnRequest, &error, Scenario::Listing::bare))
                return Parsed::failure(error);
            if (object.contains(QStringLiteral("displays"))) {
                const QJsonValue displays = object.value(QStringLiteral("displays"));
                if (!displays.isArray())
                    return Parsed::failure(QStringLiteral("\"displays\" must be a list of display numbers"));
                // A given list replaces the old one instead of adding to it; an empty list leaves
                // no displays.
                next.displays.clear();
                for (const QJsonValue &display : displays.toArray()) {
                    const double id = display.toDouble(-1);
                    // The bound is the largest quint32, so the conversion below loses nothing. A
                    // text or 1.5 is refused.
                    if (!display.isDouble() || id < 0 || id > 4294967295.0 || id != std::floor(id))
                        return Parsed::failure(QStringLiteral("\"displays\" must be a list of display numbers"));
                    next.displays.append(quint32(id));
                }
            }
            double number = next.mainDisplay;
            if (!SimulationScenario::readFiniteNumber(object, QStringLiteral("mainDisplay"), &number, &error))
                return Parsed::failure(error);
            if (number < 0 || number > 4294967295.0 || number != std::floor(number))
                return Parsed::failure(QStringLiteral("\"mainDisplay\" must be a display number"));
            next.mainDisplay = quint32(number);
            if (!SimulationScenario::readOptionalText(object, QStringLiteral("shareableError"), &next.shareableError,
                                                      &error)
                || !SimulationScenario::readOptionalText(object, QStringLiteral("outputError"), &next.outputError,
                                                         &error)
                || !SimulationScenario::readOptionalText(object, QStringLiteral("startError"), &next.startError, &error)
                || !SimulationScenario::readOptionalText(object, QStringLiteral("streamError"), &next.streamError,
                                                         &error)
                || !SimulationScenario::readFiniteNumber(object, QStringLiteral("amplitude"), &next.amplitude, &error)
                || !SimulationScenario::readFiniteNumber(object, QStringLiteral("frequency"), &next.frequency, &error)
                || !SimulationScenario::readFiniteNumber(object, QStringLiteral("sampleRate"), &next.sampleRate,
                                                         &error))
                return Parsed::failure(error);
            if (next.amplitude < 0 || next.amplitude > 1)
                return Parsed::failure(QStringLiteral("\"amplitude\" must be from 0 to 1"));
            if (next.frequency <= 0 || next.frequency > 20000)
                return Parsed::failure(QStringLiteral("\"frequency\" must be above 0 and at most 20000"));
            // Checked on the merged settings. The lower bound keeps the rate usable as a divisor
            // in the worker and gives at least 10 frames a buffer.
            if (next.sampleRate < 1000 || next.sampleRate > 400000)
                return Parsed::failure(QStringLiteral("\"sampleRate\" must be from 1000 to 400000"));
            if (!Scenario::readChoice(
                    object, QStringLiteral("signal"),
                    {std::pair(QStringView(u"none"), Signal::none), std::pair(QStringView(u"silence"), Signal::silence),
                     std::pair(QStringView(u"sine"), Signal::sine), std::pair(QStringView(u"gaps"), Signal::gaps),
                     std::pair(QStringView(u"badFormat"), Signal::badFormat)},
                    &next.signal, &error, Scenario::Listing::bare))
                return Parsed::failure(error);
            // Nothing is stored until this runs, so a failure above leaves the settings alone. The
            // capture must still exist when it does.
            return Parsed::ok([this, next] { setConfiguration(next); });
        });
}
