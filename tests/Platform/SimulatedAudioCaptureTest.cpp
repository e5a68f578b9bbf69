/*
 * Drives the simulated audio capture through a host whose scenario sets access, displays, signal
 * and errors. Two clocks are at work: answers to start, stop and the display list wait on virtual
 * time and need time.runPending(), while a running stream delivers from its own thread in real
 * time and needs waitFor(). The recording output is where the two threads meet, so its state is
 * guarded by a mutex. A test makes a stream on an output, starts it, waits for buffers or errors,
 * and stops it before comparing final counts.
 */
#include "Platform/Simulated/SimulatedAudioCapture.h"

#include "Platform/Simulated/SimulatedHost.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Collects what a stream hands over on its worker thread.
class RecordingOutput final : public AudioCapture::Output
{
public:
    // Runs on the stream's thread. The lock is held for the whole call, so a reader sees the
    // count, the last buffer and the peak of the same delivery.
    void didOutput(const AudioCapture::SampleBuffer &buffer) override
    {
        const QMutexLocker lock(&m_mutex);
        ++m_buffers;
        m_last = buffer;
        // The data is valid only during the call: keep its peak, not the pointer.
        if (buffer.description && buffer.description->bitsPerChannel == 32) {
            // 32 bits a channel are read as float; the 16-bit buffers of the badFormat signal skip
            // this, so they leave the peak at 0.
            const auto *samples = static_cast<const float *>(buffer.buffers[0].data);
            // Channels are interleaved in the first buffer, so 441 frames of 2 channels make 882
            // samples.
            for (qint64 i = 0; i < buffer.frames * buffer.buffers[0].channels; ++i)
                m_peak = std::max(m_peak, std::abs(samples[i]));
        }
        // The copy above took the data pointers along. They are cleared so that last() cannot hand
        // out one that dangles after this call; the description, frame count and buffer count
        // remain.
        m_last.buffers = {};
    }
    void didStopWithError(const QString &description) override
    {
        const QMutexLocker lock(&m_mutex);
        m_errors.append(description);
    }

    int buffers() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_buffers;
    }
    AudioCapture::SampleBuffer last() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_last;
    }
    float peak() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_peak;
    }
    QStringList errors() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_errors;
    }

private:
    // Mutable so that the const getters can lock it; they return copies, which stay valid after
    // the lock is released.
    mutable QMutex m_mutex;
    int m_buffers = 0;
    AudioCapture::SampleBuffer m_last;
    // Largest absolute sample over all buffers so far; it is not reset between them.
    float m_peak = 0;
    QStringList m_errors;
};

// The stream's thread runs on real time: waits for a condition, at most five seconds.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(5000);
    // The condition is tried before the deadline, so one that already holds returns at once.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Only sleeps: virtual time does not move here, so a condition that depends on a queued
        // answer would run into the timeout.
        QThread::msleep(5);
    }
    return true;
}

// Gives each test a fresh host on virtual time and turns the callback-based stream calls into
// plain ones: start() and stop() run the queue themselves and check that the answer came.
class SimulatedAudioCaptureTest : public ::testing::Test
{
protected:
    SimulatedAudioCaptureTest()
    {
        SimulatedHost::Options options;
        options.report = [this](const QString &message) { reports.append(message); };
        host = std::make_unique<SimulatedHost>(time, options);
    }

    // Starts a stream of display 1 and returns the start's answer.
    std::optional<QString> start(AudioCapture::Stream &stream)
    {
        // The outer optional tells whether an answer came, the inner one holds the error. An
        // answer without error is therefore a set outer value around an empty inner one.
        std::optional<std::optional<QString>> answer;
        stream.startCapture([&](const std::optional<QString> &error) { answer = error; });
        EXPECT_FALSE(answer) << "the answer comes later on the main thread";
        time.runPending();
        EXPECT_TRUE(answer);
        // A missing answer also returns nullopt, the value of a successful start; the expectation
        // above is what marks the test as failed then.
        return answer.value_or(std::nullopt);
    }
    // The callback writes to a local, so it has to run before this returns. It must also answer
    // for a stream whose start was refused.
    void stop(AudioCapture::Stream &stream)
    {
        bool done = false;
        stream.stopCapture([&] { done = true; });
        time.runPending();
        EXPECT_TRUE(done);
    }
    // Unpacks the variant of stream or error text. On an error it records a failure and returns
    // null, but that does not end the calling test, hence the ASSERT_TRUE(stream) in the callers.
    std::unique_ptr<AudioCapture::Stream> makeStream(RecordingOutput &output)
    {
        auto made = capture().makeStream(1, output);
        if (auto *error = std::get_if<QString>(&made)) {
            ADD_FAILURE() << error->toStdString();
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<AudioCapture::Stream>>(made));
    }
    SimulatedAudioCapture &capture() { return host->audioCapture(); }

    // Declared before the host, like the reports, so both are still there while the host is
    // destroyed.
    VirtualTime time;
    QStringList reports;
    std::unique_ptr<SimulatedHost> host;
};

} // namespace

TEST_F(SimulatedAudioCaptureTest, TheScenarioSetsAccessDisplaysAndFailures)
{
    EXPECT_FALSE(capture().preflightAccess()) << "undecided at first";
    EXPECT_FALSE(capture().requestAccess()) << "an undecided request is declined unless the scenario grants it";
    EXPECT_FALSE(capture().preflightAccess());

    ASSERT_TRUE(host->applyScenario(R"({"audioCapture": {"access": "notDetermined", "requestAnswer": "grant"}})"));
    EXPECT_FALSE(capture().preflightAccess()) << "preflight never asks";
    EXPECT_TRUE(capture().requestAccess());
    EXPECT_TRUE(capture().preflightAccess());
    // The document before this one set requestAnswer to grant, yet a denied access is not turned
    // into a grant by asking.
    ASSERT_TRUE(host->applyScenario(R"({"audioCapture": {"access": "denied"}})"));
    EXPECT_FALSE(capture().requestAccess()) << "a denied access is not asked again";

    ASSERT_TRUE(
        host->applyScenario(R"({"audioCapture": {"displays": [4, 9], "mainDisplay": 9, "shareableError": null}})"));
    EXPECT_EQ(capture().mainDisplayID(), 9u);
    std::optional<AudioCapture::Displays> displays;
    capture().shareableDisplays([&](const AudioCapture::Displays &answer) { displays = answer; });
    EXPECT_FALSE(displays) << "the list comes later on the main thread";
    time.runPending();
    ASSERT_TRUE(displays);
    EXPECT_EQ(std::get<QList<quint32>>(*displays), (QList<quint32>{4, 9}));

    ASSERT_TRUE(host->applyScenario(
        R"({"audioCapture": {"shareableError": "The list is unavailable.", "outputError": "No output."}})"));
    // The variable still holds the earlier list, so the text read below can only come from a new
    // answer.
    capture().shareableDisplays([&](const AudioCapture::Displays &answer) { displays = answer; });
    time.runPending();
    EXPECT_EQ(std::get<QString>(*displays), QStringLiteral("The list is unavailable."));
    RecordingOutput output;
    // Display 9 is in the list set above, so the refusal comes from outputError and not from an
    // unknown display.
    auto made = capture().makeStream(9, output);
    ASSERT_TRUE(std::holds_alternative<QString>(made));
    EXPECT_EQ(std::get<QString>(made), QStringLiteral("No output."));

    // A bad member is refused whole: nothing of it applies.
    for (const char *bad :
         {R"({"audioCapture": {"access": "maybe"}})", R"({"audioCapture": {"amplitude": 2}})",
          R"({"audioCapture": {"signal": "loud", "mainDisplay": 3}})", R"({"audioCapture": {"displays": [1.5]}})",
          R"({"audioCapture": []})", R"({"audioCapture": {"sampleRate": 0}})"}) {
        EXPECT_FALSE(host->applyScenario(bad)) << bad;
    }
    // One of the refused documents paired a bad signal with a valid mainDisplay of 3; still seeing
    // 9 shows that the valid half was dropped too.
    EXPECT_EQ(capture().mainDisplayID(), 9u);
    EXPECT_EQ(capture().configuration().amplitude, 0.5);
    EXPECT_TRUE(
        reports.join(u'\n').contains(QStringLiteral("\"signal\" must be none, silence, sine, gaps or badFormat")))
        << reports.join(u'\n').toStdString();
}

TEST_F(SimulatedAudioCaptureTest, AStreamDeliversTheSignalFromItsThreadUntilItStops)
{
    ASSERT_TRUE(host->applyScenario(R"({"audioCapture": {"signal": "sine", "sampleRate": 44100}})"));
    RecordingOutput output;
    std::unique_ptr<AudioCapture::Stream> stream = makeStream(output);
    ASSERT_TRUE(stream);
    EXPECT_EQ(start(*stream), std::nullopt);
    EXPECT_EQ(capture().streamsRunning(), 1);
    ASSERT_TRUE(waitFor([&] { return output.buffers() >= 3; }));
    // One copy serves all the checks, because the thread goes on replacing the last buffer
    // meanwhile.
    const AudioCapture::SampleBuffer buffer = output.last();
    ASSERT_TRUE(buffer.description);
    EXPECT_EQ(buffer.description->formatID, AudioCapture::LinearPCM);
    EXPECT_EQ(buffer.description->formatFlags, AudioCapture::FloatFlag | AudioCapture::PackedFlag);
    EXPECT_EQ(buffer.description->channelsPerFrame, 2u);
    // Two channels of 4-byte floats, packed and interleaved, make 8 bytes a frame and need just
    // one buffer.
    EXPECT_EQ(buffer.description->bytesPerFrame, 8u);
    EXPECT_EQ(buffer.description->sampleRate, 44100);
    EXPECT_EQ(buffer.frames, 441) << "10 ms a buffer";
    EXPECT_EQ(buffer.bufferCount, 1);
    EXPECT_GT(output.peak(), 0.0f);
    EXPECT_LE(output.peak(), 0.5f) << "the default amplitude";

    stop(*stream);
    EXPECT_EQ(capture().streamsRunning(), 0);
    const int delivered = output.buffers();
    // Long enough for four more buffers of 10 ms, so a thread still running would show in the
    // count.
    QThread::msleep(40);
    EXPECT_EQ(output.buffers(), delivered) << "nothing arrives once the stop has answered";
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}

TEST_F(SimulatedAudioCaptureTest, BadFormatsStartErrorsAndStreamErrorsReachTheOutput)
{
    ASSERT_TRUE(host->applyScenario(R"({"audioCapture": {"signal": "badFormat"}})"));
    RecordingOutput integers;
    std::unique_ptr<AudioCapture::Stream> stream = makeStream(integers);
    ASSERT_TRUE(stream);
    start(*stream);
    ASSERT_TRUE(waitFor([&] { return integers.buffers() >= 1; }));
    ASSERT_TRUE(integers.last().description);
    EXPECT_EQ(integers.last().description->bitsPerChannel, 16u);
    EXPECT_FALSE(integers.last().description->formatFlags & AudioCapture::FloatFlag);

    // A running stream takes a new signal at once, and reports a stream error after half a second.
    ASSERT_TRUE(host->applyScenario(R"({"audioCapture": {"signal": "none", "streamError": "The stream ended."}})"));
    ASSERT_TRUE(waitFor([&] { return !integers.errors().isEmpty(); }));
    EXPECT_EQ(integers.errors(), QStringList{QStringLiteral("The stream ended.")});
    stop(*stream);

    ASSERT_TRUE(host->applyScenario(R"({"audioCapture": {"startError": "The stream refused.", "streamError": null}})"));
    RecordingOutput refused;
    // The assignment destroys the first stream, which was stopped above.
    stream = makeStream(refused);
    ASSERT_TRUE(stream);
    EXPECT_EQ(start(*stream), QStringLiteral("The stream refused."));
    EXPECT_EQ(capture().streamsRunning(), 0);
    stop(*stream);
}
