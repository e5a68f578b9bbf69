/*
 * Feeds hand-built PCM buffers to a receiver and reads its mailbox, which shows eight level bins,
 * the time of the last sample and the first error. Frames gather in an open bin of 1/20 second,
 * and a full bin is turned into a level from 0 to 1 and pushed in at the back. Sample time stays
 * empty until a bin completes, so the tests use it to tell a measured zero from an untouched
 * mailbox. An error sticks to its receiver, which is why the table tests build a new one for each
 * case.
 */
#include "Services/Media/WaveformAudioReceiver.h"

#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Description = AudioCapture::StreamDescription;

constexpr quint32 FloatPacked = AudioCapture::FloatFlag | AudioCapture::PackedFlag;

// The caller gives bytesPerFrame because it depends on the layout: 4 for mono or for stereo split
// over two buffers, 8 for interleaved stereo.
Description floats(double rate, quint32 channels, quint32 bytesPerFrame)
{
    return Description{rate, AudioCapture::LinearPCM, FloatPacked, bytesPerFrame, channels, 32};
}

// Interleaved samples of `channels` channels in one buffer.
struct Samples
{
    std::vector<float> data;
    // The result points into data, so the Samples object must outlive each use of the buffer. With
    // 4800 floats and 2 channels it reports 2400 frames and 19200 bytes.
    AudioCapture::SampleBuffer buffer(const Description &description, quint32 channels) const
    {
        AudioCapture::SampleBuffer b;
        b.description = description;
        b.frames = qint64(data.size() / channels);
        b.bufferCount = 1;
        b.buffers[0] = {channels, quint32(data.size() * sizeof(float)), data.data()};
        return b;
    }
};

Samples constant(float value, qint64 frames, quint32 channels = 1)
{
    return Samples{std::vector<float>(size_t(frames * channels), value)};
}

class WaveformAudioReceiverTest : public ::testing::Test
{
protected:
    // Feeds frames of one value, mono at the rate, in one buffer.
    void feed(float value, qint64 frames, double rate = 48000)
    {
        // A named local keeps the floats alive until didOutput returns.
        const Samples s = constant(value, frames);
        receiver.didOutput(s.buffer(floats(rate, 1, 4), 1));
    }
    double newest() const { return receiver.mailbox().levels.back(); }

    // Declared before the receiver, which is constructed with it. The clock moves only when a test
    // advances it, so consecutive feeds show no gap.
    VirtualTime time;
    WaveformAudioReceiver receiver{time};
};

} // namespace

TEST_F(WaveformAudioReceiverTest, ABinsLevelIsItsRmsInDecibelsFromMinus60ToFullScale)
{
    struct Case
    {
        float sample;
        double level;
    };
    // The rule itself, exactly: -60 dBFS and below give 0, -20 dBFS 2/3, full scale 1.
    EXPECT_EQ(WaveformAudioReceiver::level(1.0), 1.0);
    // The argument is a linear RMS: 20·log10(0.1) is -20 dB, and (-20 + 60) / 60 gives 2/3.
    EXPECT_DOUBLE_EQ(WaveformAudioReceiver::level(0.1), 2.0 / 3.0);
    EXPECT_EQ(WaveformAudioReceiver::level(0.001), 0.0);
    EXPECT_EQ(WaveformAudioReceiver::level(0.0), 0.0);
    // Through whole bins of samples, which are floats (0.1f is not exactly 0.1).
    for (const Case &c : {Case{1.0f, 1.0}, Case{-1.0f, 1.0}, Case{0.0f, 0.0}, Case{0.001f, 0.0}, Case{0.1f, 2.0 / 3.0},
                          Case{2.0f, 1.0}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0}}) {
        WaveformAudioReceiver fresh(time);
        // 2400 frames are exactly one bin at 48 kHz. The cases show that the sign does not matter,
        // that 2.0 is capped at 1 and that NaN counts as silence.
        const Samples s = constant(c.sample, 2400);
        fresh.didOutput(s.buffer(floats(48000, 1, 4), 1));
        // The silent cases expect 0, which an empty mailbox would show as well, so a completed bin
        // has to be proved first.
        ASSERT_TRUE(fresh.mailbox().sampleTime) << c.sample;
        EXPECT_NEAR(fresh.mailbox().levels.back(), c.level, 1e-7) << c.sample;
    }
    // A bin is rate / 20 frames, for example 44100 / 20 = 2205.
    for (const auto &[rate, frames] : {std::pair{44100.0, 2205}, {8000.0, 400}, {192000.0, 9600}, {48000.0, 2400}})
        EXPECT_EQ(WaveformAudioReceiver::binFrames(rate), frames) << rate;
}

TEST_F(WaveformAudioReceiverTest, BinsCompleteAcrossBuffersAndTheMailboxHoldsTheLastEightOldestFirst)
{
    feed(1.0f, 2204, 44100);
    EXPECT_FALSE(receiver.mailbox().sampleTime) << "one frame short of a 44.1 kHz bin";
    feed(1.0f, 1, 44100);
    ASSERT_TRUE(receiver.mailbox().sampleTime);
    EXPECT_EQ(newest(), 1.0);
    // Eight more bins push out the full-scale one. The front then holds i = 0, which was silent,
    // and the back holds i = 7, fed with 0.1.
    for (int i = 0; i < 8; ++i)
        feed(i % 2 ? 0.1f : 0.0f, 2205, 44100);
    const auto levels = receiver.mailbox().levels;
    EXPECT_EQ(levels.front(), 0.0);
    EXPECT_NEAR(levels.back(), 2.0 / 3.0, 1e-7);
}

TEST_F(WaveformAudioReceiverTest, AGapOrANewRateDropsTheOpenBinAndTheHistory)
{
    // The first feed completes a bin at 1.0 and the second leaves half a bin open.
    feed(1.0f, 2400);
    feed(1.0f, 1200);
    time.advance(500ms);
    // Had the open half survived, this feed would have completed a mixed bin with an RMS of about
    // 0.71, or a level near 0.95.
    feed(0.1f, 1200);
    EXPECT_EQ(receiver.mailbox().levels.back(), 1.0) << "the open half bin was dropped: nothing new completed";
    feed(0.1f, 1200);
    auto levels = receiver.mailbox().levels;
    EXPECT_NEAR(levels.back(), 2.0 / 3.0, 1e-7);
    // This slot would hold the 1.0 from before the gap if the history had been kept.
    EXPECT_EQ(levels[6], 0.0) << "the older bins were zeroed";

    // One buffer fills two bins of 2205 frames, so slots 6 and 7 are new. Slot 5 would hold the
    // earlier 2/3 if the rate change had not cleared it.
    feed(1.0f, 4410, 44100);
    levels = receiver.mailbox().levels;
    EXPECT_EQ(levels[6], 1.0);
    EXPECT_EQ(levels[5], 0.0);
}

TEST_F(WaveformAudioReceiverTest, AcceptsMonoAndBothStereoLayouts)
{
    const Samples mono = constant(1.0f, 2400);
    const Samples stereo = constant(1.0f, 2400, 2);
    // Split stereo describes two channels at 4 bytes a frame, with one single-channel buffer for
    // each. Both entries may point at the same floats.
    AudioCapture::SampleBuffer split = mono.buffer(floats(48000, 2, 4), 1);
    split.bufferCount = 2;
    split.buffers[1] = split.buffers[0];
    for (const AudioCapture::SampleBuffer &buffer :
         {mono.buffer(floats(48000, 1, 4), 1), stereo.buffer(floats(48000, 2, 8), 2), split}) {
        WaveformAudioReceiver fresh(time);
        fresh.didOutput(buffer);
        EXPECT_FALSE(fresh.mailbox().error) << fresh.mailbox().error.value_or(QString()).toStdString();
        EXPECT_EQ(fresh.mailbox().levels.back(), 1.0);
    }
}

TEST_F(WaveformAudioReceiverTest, RefusesWhatItCannotMeasureWithTheFirstErrorWinning)
{
    const QString unsupported = QStringLiteral("The sound server returned an unsupported audio format.");
    const QString invalid = QStringLiteral("System audio returned an invalid PCM buffer.");
    const Samples mono = constant(0.5f, 100);
    // The 100 frames of data stay valid mono, so a refusal comes from the description alone.
    const auto withDescription = [&](Description d) { return mono.buffer(d, 1); };
    // Eight bytes a frame fits interleaved stereo, but each of these separate buffers holds 4
    // bytes a frame.
    AudioCapture::SampleBuffer split = mono.buffer(floats(48000, 2, 8), 1);
    split.bufferCount = 2;
    split.buffers[1] = split.buffers[0];
    AudioCapture::SampleBuffer threeBuffers = mono.buffer(floats(48000, 1, 4), 1);
    threeBuffers.bufferCount = 3;
    AudioCapture::SampleBuffer listFailed = mono.buffer(floats(48000, 1, 4), 1);
    listFailed.bufferListStatus = -50;
    AudioCapture::SampleBuffer tooLarge = mono.buffer(floats(48000, 1, 4), 1);
    // Only 100 frames of data back this count, so the "too large" answer also shows that the frame
    // limit is tested before the byte count.
    tooLarge.frames = 48001;
    AudioCapture::SampleBuffer shortData = mono.buffer(floats(48000, 1, 4), 1);
    // 101 mono frames need 404 bytes and the buffer has 400.
    shortData.frames = 101;
    // The description announces two channels while the only buffer carries one.
    AudioCapture::SampleBuffer wrongTotal = mono.buffer(floats(48000, 2, 4), 1);
    wrongTotal.description->channelsPerFrame = 2;

    struct Case
    {
        const char *name;
        AudioCapture::SampleBuffer buffer;
        QString error;
    };
    // The copied buffers still point into mono, which has to live as long as this table.
    const std::vector<Case> cases{
        {"16-bit integers", withDescription({48000, AudioCapture::LinearPCM, 12, 2, 1, 16}), unsupported},
        {"big-endian floats", withDescription({48000, AudioCapture::LinearPCM, FloatPacked | 2, 4, 1, 32}),
         unsupported},
        {"three channels", withDescription({48000, AudioCapture::LinearPCM, FloatPacked, 12, 3, 32}), unsupported},
        {"7,999 Hz", withDescription(floats(7999, 1, 4)), unsupported},
        {"192,001 Hz", withDescription(floats(192001, 1, 4)), unsupported},
        {"no description",
         [&] {
             auto b = mono.buffer(floats(48000, 1, 4), 1);
             b.description.reset();
             return b;
         }(),
         unsupported},
        {"48,001 frames", tooLarge, QStringLiteral("The sound server returned an unexpectedly large audio buffer.")},
        {"list status", listFailed, QStringLiteral("System audio samples could not be read (-50).")},
        {"three buffers", threeBuffers, QStringLiteral("System audio returned an unsupported channel layout.")},
        {"two mono buffers at 8 bytes a frame", split, invalid},
        {"too few bytes", shortData, invalid},
        {"channels that do not add up", wrongTotal,
         QStringLiteral("System audio returned inconsistent channel counts.")},
    };
    for (const Case &c : cases) {
        WaveformAudioReceiver fresh(time);
        fresh.didOutput(c.buffer);
        EXPECT_EQ(fresh.mailbox().error, c.error) << c.name;
        EXPECT_FALSE(fresh.mailbox().sampleTime) << c.name;
    }
    // Both rate limits are inclusive; one hertz beyond either is refused above.
    for (const double rate : {8000.0, 192000.0}) {
        WaveformAudioReceiver fresh(time);
        fresh.didOutput(withDescription(floats(rate, 1, 4)));
        EXPECT_FALSE(fresh.mailbox().error) << rate;
    }
    {
        WaveformAudioReceiver fresh(time);
        // 48000 frames are the largest buffer accepted at this rate, one fewer than the refused
        // case, and span 20 bins.
        const Samples second = constant(1.0f, 48000);
        fresh.didOutput(second.buffer(floats(48000, 1, 4), 1));
        EXPECT_FALSE(fresh.mailbox().error) << "a full second is measured";
    }

    receiver.didOutput(cases.front().buffer);
    receiver.fail(QStringLiteral("later"));
    // These frames would complete a bin on a receiver without an error.
    feed(1.0f, 2400);
    EXPECT_EQ(receiver.mailbox().error, unsupported);
    EXPECT_FALSE(receiver.mailbox().sampleTime) << "buffers after an error are ignored";

    WaveformAudioReceiver stopped(time);
    // After deactivation neither samples nor a stop error may change the mailbox, so it must equal
    // a default Snapshot.
    stopped.deactivate();
    const Samples loud = constant(1.0f, 2400);
    stopped.didOutput(loud.buffer(floats(48000, 1, 4), 1));
    stopped.didStopWithError(QStringLiteral("gone"));
    EXPECT_EQ(stopped.mailbox(), WaveformAudioReceiver::Snapshot());
}
