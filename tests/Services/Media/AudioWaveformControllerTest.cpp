/*
 * Drives AudioWaveformController through starting, metering, pausing, failing, retrying and
 * release, with a hand-operated capture and virtual time in place of real audio and real waiting.
 * A start takes two answers: after runPending() the controller asks for displays, the test answers
 * through displaysDone, a stream is made and started, and the test answers again through
 * startDone. From then on feed() hands samples to the stream's receiver and advancing the time
 * lets the controller publish them. Stopping is asynchronous too: its callbacks wait in stopDone
 * until finishStops(), and a new start holds back until then. Tests empty each callback slot as
 * they answer it, so a filled slot means a new request.
 */
#include "Services/Media/AudioWaveformController.h"

#include "Platform/AudioCapture.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

const QString Quiet = QStringLiteral("System audio is quiet.");
const QString WaitingForAudio = QStringLiteral("Waiting for system audio.");
const QString Protected = QStringLiteral("Waiting for system audio. Some protected audio cannot be measured.");

// A capture whose answers the test gives: displays and stream starts complete when the test says
// so, and the test feeds the receiver as the capture thread would.
class FakeCapture final : public AudioCapture
{
public:
    // Holds no state of its own beyond its two references: everything it is told goes into the
    // FakeCapture, so tests can still inspect it after the controller has destroyed the stream.
    class FakeStream final : public Stream
    {
    public:
        FakeStream(FakeCapture &capture, Output &output) : m_capture(capture), m_output(output) { }
        void startCapture(std::function<void(const std::optional<QString> &)> done) override
        {
            m_capture.startDone = std::move(done);
            // The receiver is connected before the start is answered, so samples or an error could
            // reach it while the start is still pending.
            m_capture.output = &m_output;
        }
        void stopCapture(std::function<void()> done) override
        {
            ++m_capture.stops;
            // Only the stream whose receiver is current disconnects it; a late stop of an older
            // stream must not cut off a newer one that has already started.
            if (m_capture.output == &m_output)
                m_capture.output = nullptr;
            m_capture.stopDone.push_back(std::move(done));
        }
        FakeCapture &m_capture;
        Output &m_output;
    };

    bool preflightAccess() const override { return access; }
    bool requestAccess() override
    {
        ++requests;
        // Access once held is not lost by asking again; with both flags false the request acts as
        // a declined prompt.
        access = access || grantOnRequest;
        return access;
    }
    quint32 mainDisplayID() const override { return 7; }
    // There is one slot, so a second request replaces an unanswered first one. Tests therefore
    // answer or inspect it before the next start.
    void shareableDisplays(std::function<void(const Displays &)> done) override { displaysDone = std::move(done); }
    std::variant<std::unique_ptr<Stream>, QString> makeStream(quint32 displayID, Output &target) override
    {
        chosenDisplay = displayID;
        // Counted before the error check, so streams is the number of attempts, including those
        // that yield an error text instead of a stream.
        ++streams;
        if (outputError)
            return *outputError;
        return std::unique_ptr<Stream>(std::make_unique<FakeStream>(*this, target));
    }
    void setSourceAvailableHandler(std::function<void()> handler) override { sourceAvailable = std::move(handler); }

    // One 50 ms bin of a constant mono signal.
    void feed(float value)
    {
        // 2400 samples at 48000 per second last 0.05 s, and at 4 bytes each they fill 9600 bytes.
        // The buffer only borrows this vector, so the receiver must take what it needs before
        // didOutput() returns.
        std::vector<float> samples(2400, value);
        SampleBuffer buffer;
        buffer.description = StreamDescription{48000, LinearPCM, FloatFlag | PackedFlag, 4, 1, 32};
        buffer.frames = 2400;
        buffer.bufferCount = 1;
        buffer.buffers[0] = {1, quint32(samples.size() * 4), samples.data()};
        // Fails when no stream is started or the last one was stopped. An ASSERT leaves only this
        // helper, not the calling test, which then carries on with the sample missing.
        ASSERT_NE(output, nullptr);
        output->didOutput(buffer);
    }
    void finishStops()
    {
        // The list is emptied before any callback runs, because a callback that leads to another
        // stop would append to the vector being walked. Such a stop stays pending for the next
        // finishStops().
        auto pending = std::exchange(stopDone, {});
        for (auto &done : pending)
            done();
    }

    bool access = true;
    bool grantOnRequest = false;
    int requests = 0;
    int streams = 0;
    int stops = 0;
    quint32 chosenDisplay = 0;
    std::optional<QString> outputError;
    std::function<void(const Displays &)> displaysDone;
    std::function<void(const std::optional<QString> &)> startDone;
    std::vector<std::function<void()>> stopDone;
    std::function<void()> sourceAvailable;
    Output *output = nullptr;
};

// Starts from the build's own bundle information and replaces just the capture description, so a
// test controls whether the controller finds a usable one.
BundleInfo bundleWith(const QString &description)
{
    BundleInfo bundle = BundleInfo::fromBuild();
    bundle.set(QStringLiteral("NSScreenCaptureUsageDescription"), description);
    return bundle;
}

class AudioWaveformControllerTest : public ::testing::Test
{
protected:
    // Runs the start through its displays and stream answers.
    void startRunning(QList<quint32> displays = {3, 7})
    {
        waveform.start();
        time.runPending();
        ASSERT_TRUE(capture.displaysDone);
        // The slot is cleared before the callback runs, so a request made from inside the callback
        // is kept rather than wiped out afterwards.
        std::exchange(capture.displaysDone, nullptr)(displays);
        ASSERT_TRUE(capture.startDone);
        std::exchange(capture.startDone, nullptr)(std::nullopt);
    }

    // Declaration order matters: members are destroyed in reverse, so the controller goes first
    // and can still stop its stream through the capture and use the clock.
    VirtualTime time;
    FakeCapture capture;
    AudioWaveformController waveform{time, time, &capture, bundleWith(QStringLiteral("Audio levels only."))};
};

} // namespace

TEST_F(AudioWaveformControllerTest, StartsOffAndStopsCleanlyWhenNothingRuns)
{
    EXPECT_EQ(waveform.levels(), QList<double>(8, 0.0));
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));
    EXPECT_FALSE(waveform.available());
    waveform.stop();
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));
    EXPECT_EQ(capture.stops, 0);
    EXPECT_EQ(time.pendingCount(), 0) << "nothing ticks at rest";
}

TEST_F(AudioWaveformControllerTest, MeasuresTheMainDisplaysAudioEvery50Milliseconds)
{
    startRunning();
    EXPECT_EQ(capture.chosenDisplay, 7u) << "the main display among the shareable ones";
    EXPECT_EQ(waveform.status(), WaitingForAudio);
    EXPECT_TRUE(waveform.hasSession());
    EXPECT_TRUE(waveform.isMetering());
    waveform.start();
    // The attempt is counted even though the running stream is left alone.
    EXPECT_EQ(waveform.startAttempts(), 2u);
    EXPECT_EQ(capture.streams, 1) << "a second start while running changes nothing else";

    capture.feed(1.0f);
    capture.feed(0.1f);
    time.advance(50ms);
    EXPECT_TRUE(waveform.available());
    // Newest levels sit at the end: the 1.0 fed first is at index 6 and the 0.1 fed second is
    // last. An amplitude of 0.1 is 20 dB below full scale, and 1 - 20/60 gives the expected 2/3,
    // which fits a scale spanning 60 dB.
    EXPECT_NEAR(waveform.levels().last(), 2.0 / 3.0, 1e-7);
    EXPECT_EQ(waveform.levels().at(6), 1.0);
    EXPECT_EQ(waveform.status(), QStringLiteral("Measuring system audio levels."));

    // Digital silence is quiet; no bins for half a second is waiting.
    for (int i = 0; i < 8; ++i)
        capture.feed(0.0f);
    time.advance(50ms);
    EXPECT_TRUE(waveform.available());
    EXPECT_EQ(waveform.status(), Quiet);
    time.advance(500ms);
    EXPECT_FALSE(waveform.available());
    EXPECT_EQ(waveform.levels(), QList<double>(8, 0.0));
    // Once bins have stopped coming the longer text appears, where a stream that had just started
    // showed the plain waiting text.
    EXPECT_EQ(waveform.status(), Protected);
}

TEST_F(AudioWaveformControllerTest, AccessAndDescriptionAreCheckedFirst)
{
    capture.access = false;
    waveform.start();
    EXPECT_EQ(waveform.status(), AudioWaveformController::accessText());
    // Missing access is reported through the status alone; lastError stays empty, unlike the
    // missing description below.
    EXPECT_FALSE(waveform.lastError());
    EXPECT_EQ(capture.requests, 0) << "start never asks";

    waveform.requestAccessAndStart();
    EXPECT_EQ(capture.requests, 1);
    EXPECT_EQ(waveform.status(), AudioWaveformController::accessText()) << "the prompt was declined";

    FakeCapture other;
    // A description of nothing but spaces counts as missing. This capture has access already, so
    // the refusal can come only from the description.
    AudioWaveformController blank(time, time, &other, bundleWith(QStringLiteral("   ")));
    blank.requestAccessAndStart();
    EXPECT_EQ(other.requests, 0) << "no prompt without a description";
    EXPECT_EQ(blank.status(),
              QStringLiteral("Live waveform needs the installed app's capture permission description."));
    EXPECT_EQ(blank.lastError(),
              QStringLiteral("Add NSScreenCaptureUsageDescription to the app's Info.plist, "
                             "explaining audio-only levels with no saved audio."));
}

TEST_F(AudioWaveformControllerTest, FailuresLeaveItOffWithTheirTexts)
{
    const QString advice = QStringLiteral(" Check that the sound server is running and offers a monitor of the "
                                          "playing output, then relaunch Tessaryn and try again.");
    waveform.start();
    time.runPending();
    // With no display the start ends before a stream is made, so there is no stop to finish before
    // the next attempt.
    std::exchange(capture.displaysDone, nullptr)(QList<quint32>{});
    EXPECT_EQ(waveform.status(), QStringLiteral("System audio levels could not start."));
    EXPECT_EQ(waveform.lastError(),
              QStringLiteral("No display is available for the audio-only stream. Connect a "
                             "display and try again.")
                  + advice);
    EXPECT_FALSE(waveform.hasSession());

    waveform.start();
    time.runPending();
    // The main display, 7, is not in this list, yet the start still goes on to make a stream.
    std::exchange(capture.displaysDone, nullptr)(QList<quint32>{1});
    std::exchange(capture.startDone, nullptr)(QStringLiteral("The stream refused to start."));
    EXPECT_EQ(waveform.lastError(), QStringLiteral("The stream refused to start.") + advice);
    EXPECT_EQ(capture.stops, 1) << "the stream that failed is stopped";

    // An error the receiver records while running stops the capture.
    capture.finishStops();
    startRunning();
    capture.output->didStopWithError(QStringLiteral("The display went away."));
    // The receiver only records the error; one 50 ms meter period gives the controller the chance
    // to act on it. The status then says stopped, not could not start, because the stream had been
    // running.
    time.advance(50ms);
    EXPECT_EQ(waveform.status(), QStringLiteral("System audio levels stopped."));
    EXPECT_EQ(waveform.lastError(),
              QStringLiteral("The display went away. Check capture access, then try enabling "
                             "the live waveform again."));
    EXPECT_FALSE(waveform.isMetering());
}

TEST_F(AudioWaveformControllerTest, AccessRevokedWhileRunningStopsWithinASecond)
{
    startRunning();
    capture.access = false;
    // The two steps pin the moment down: still metering at 950 ms, stopped at 1000 ms, which is
    // the twentieth 50 ms period.
    time.advance(950ms);
    EXPECT_TRUE(waveform.isMetering());
    time.advance(50ms);
    EXPECT_FALSE(waveform.isMetering());
    EXPECT_EQ(waveform.status(), AudioWaveformController::accessText());
    EXPECT_FALSE(waveform.lastError());
}

TEST_F(AudioWaveformControllerTest, AStopDuringTheStartPublishesNothingLaterAndANewStartWaitsForTheTeardown)
{
    waveform.start();
    time.runPending();
    waveform.stop();
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));
    // Answers the request of the start that was already stopped. The controller must recognise the
    // answer as outdated, or it would open a stream while switched off.
    std::exchange(capture.displaysDone, nullptr)(QList<quint32>{7});
    EXPECT_EQ(capture.streams, 0) << "the superseded start goes no further";
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));

    startRunning();
    waveform.stop();
    EXPECT_EQ(capture.stops, 1);
    waveform.start();
    time.runPending();
    EXPECT_FALSE(capture.displaysDone) << "waits for the old stream's stop";
    capture.finishStops();
    time.runPending();
    ASSERT_TRUE(capture.displaysDone);

    // A stop while the new stream starts: its late answer publishes nothing and meters nothing.
    std::exchange(capture.displaysDone, nullptr)(QList<quint32>{7});
    ASSERT_TRUE(capture.startDone);
    waveform.stop();
    EXPECT_EQ(capture.stops, 2);
    // The stream reports success after its stop was requested, so success alone must not switch
    // metering on.
    std::exchange(capture.startDone, nullptr)(std::nullopt);
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));
    EXPECT_FALSE(waveform.isMetering());
    EXPECT_FALSE(waveform.hasSession());
    EXPECT_EQ(capture.stops, 2) << "a session stops once";
}

TEST_F(AudioWaveformControllerTest, ReleasingTheControllerStopsItsStream)
{
    auto owned = std::make_unique<AudioWaveformController>(time, time, &capture, bundleWith(QStringLiteral("Levels.")));
    owned->start();
    time.runPending();
    std::exchange(capture.displaysDone, nullptr)(QList<quint32>{7});
    std::exchange(capture.startDone, nullptr)(std::nullopt);
    ASSERT_TRUE(owned->isMetering());
    owned.reset();
    EXPECT_EQ(capture.stops, 1);
    EXPECT_EQ(capture.output, nullptr);
    // The stop completes after the controller is destroyed, so its callback has to manage without
    // the controller.
    capture.finishStops();
    // Two meter periods pass, enough for a leftover tick to show itself.
    time.advance(100ms);
    EXPECT_EQ(time.pendingCount(), 0) << "no meter outlives the controller";
}

TEST_F(AudioWaveformControllerTest, NothingIsReadWhilePlaybackIsPausedAndPlayingStartsAgain)
{
    startRunning();
    capture.feed(0.5f);
    time.advance(50ms);
    ASSERT_TRUE(waveform.available());

    // Paused: the stream stops, no meter ticks, the levels rest at zero.
    waveform.setPlaying(false);
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(waveform.hasSession());
    EXPECT_FALSE(waveform.isMetering());
    EXPECT_TRUE(waveform.isHeld());
    EXPECT_FALSE(waveform.available());
    EXPECT_EQ(waveform.levels(), QList<double>(8, 0.0));
    EXPECT_EQ(waveform.status(), WaitingForAudio);
    capture.finishStops();
    EXPECT_EQ(time.pendingCount(), 0) << "nothing ticks while paused";
    // A save's start while paused changes nothing.
    waveform.start();
    time.runPending();
    EXPECT_EQ(capture.streams, 1);
    EXPECT_FALSE(capture.displaysDone);

    // Playing again opens a new stream and measures.
    waveform.setPlaying(true);
    time.runPending();
    ASSERT_TRUE(capture.displaysDone);
    std::exchange(capture.displaysDone, nullptr)(QList<quint32>{7});
    ASSERT_TRUE(capture.startDone);
    std::exchange(capture.startDone, nullptr)(std::nullopt);
    EXPECT_EQ(capture.streams, 2);
    EXPECT_TRUE(waveform.isMetering());
    capture.feed(0.5f);
    time.advance(50ms);
    EXPECT_TRUE(waveform.available());
    EXPECT_EQ(waveform.status(), QStringLiteral("Measuring system audio levels."));

    // Paused before a start was asked for: nothing opens until playback begins; stop() ends the wait.
    waveform.stop();
    capture.finishStops();
    waveform.setPlaying(false);
    waveform.start();
    time.runPending();
    EXPECT_EQ(capture.streams, 2);
    EXPECT_EQ(waveform.status(), WaitingForAudio);
    // Stopping cancels the held start as well; otherwise the setPlaying(true) below would open a
    // third stream.
    waveform.stop();
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));
    waveform.setPlaying(true);
    time.runPending();
    EXPECT_FALSE(capture.displaysDone) << "a stopped waveform stays off when playback starts";
}

TEST_F(AudioWaveformControllerTest, AStartThatFailedIsTriedAgainWhenTheCaptureHasASourceAgain)
{
    ASSERT_TRUE(capture.sourceAvailable);
    const QString unreachable = QStringLiteral("The sound server is not reachable.");
    // Takes one start through to a refusal by the stream. It also finishes the failed stream's
    // stop, since the next start would wait for it. Its assertions leave only the lambda.
    const auto failStart = [&] {
        time.runPending();
        ASSERT_TRUE(capture.displaysDone);
        std::exchange(capture.displaysDone, nullptr)(QList<quint32>{7});
        ASSERT_TRUE(capture.startDone);
        std::exchange(capture.startDone, nullptr)(unreachable);
        capture.finishStops();
        EXPECT_EQ(waveform.status(), QStringLiteral("System audio levels could not start."));
    };
    waveform.start();
    failStart();

    // The server is back: the capture starts again without the setting being touched.
    capture.sourceAvailable();
    time.runPending();
    ASSERT_TRUE(capture.displaysDone);
    std::exchange(capture.displaysDone, nullptr)(QList<quint32>{7});
    std::exchange(capture.startDone, nullptr)(std::nullopt);
    EXPECT_TRUE(waveform.isMetering());
    EXPECT_EQ(capture.streams, 2);
    // A source that comes while it runs changes nothing.
    capture.sourceAvailable();
    time.runPending();
    EXPECT_FALSE(capture.displaysDone);

    // Playback ended after the failure: the retry waits for it, as a start would.
    waveform.stop();
    capture.finishStops();
    waveform.start();
    failStart();
    // Nothing is running at this point, so pausing has no stream to stop; it only decides what the
    // coming retry does.
    waveform.setPlaying(false);
    capture.sourceAvailable();
    time.runPending();
    EXPECT_TRUE(waveform.isHeld());
    EXPECT_EQ(waveform.status(), WaitingForAudio);
    waveform.setPlaying(true);
    time.runPending();
    EXPECT_TRUE(capture.displaysDone) << "playback starts the retried capture";

    // Turned off after a failure, or retried once already: a source starts nothing.
    std::exchange(capture.displaysDone, nullptr)(QList<quint32>{7});
    std::exchange(capture.startDone, nullptr)(unreachable);
    capture.finishStops();
    waveform.stop();
    capture.sourceAvailable();
    time.runPending();
    EXPECT_FALSE(capture.displaysDone);
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));
    // The four are the first failure, its successful retry, the second failure, and the retry
    // released by playback. The source announced after stop() adds none.
    EXPECT_EQ(capture.streams, 4);
}
