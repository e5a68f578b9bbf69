#include "Platform/Linux/PulseAudioCapture.h"
#include "Platform/Linux/PulseAudioHardware.h"
#include "Platform/Linux/PulseConnection.h"
#include "SoundServer.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalServer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

// The sound server's outputs, volume and levels, read and written in this process against a real
// PulseAudio: the shared one of scripts/test, or a private one a test kills.

namespace {

using Address = AudioHardware::Address;
using Selector = AudioHardware::Selector;
using Scope = AudioHardware::Scope;

constexpr int Deadline = 15000;

// What a level stream delivered, as the meter would see it: on the server's thread.
class HeardOutput final : public AudioCapture::Output
{
public:
    void didOutput(const AudioCapture::SampleBuffer &buffer) override
    {
        QMutexLocker lock(&m_mutex);
        ++m_buffers;
        const AudioCapture::StreamDescription &d = *buffer.description;
        if (d.formatID != AudioCapture::LinearPCM || d.bitsPerChannel != 32 || d.channelsPerFrame != 2
            || d.bytesPerFrame != 8 || buffer.bufferCount != 1 || buffer.frames < 1
            || buffer.frames > PulseAudioCapture::MaximumSliceFrames
            || buffer.buffers[0].byteSize != quint32(buffer.frames) * 8)
            ++m_malformed;
        const auto *samples = static_cast<const float *>(buffer.buffers[0].data);
        float peak = 0;
        for (qint64 i = 0; i < buffer.frames * 2; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        m_peak = peak;
    }
    void didStopWithError(const QString &description) override
    {
        QMutexLocker lock(&m_mutex);
        m_error = description;
    }

    int buffers() const
    {
        QMutexLocker lock(&m_mutex);
        return m_buffers;
    }
    int malformed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_malformed;
    }
    // The loudest sample of the latest buffer.
    float peak() const
    {
        QMutexLocker lock(&m_mutex);
        return m_peak;
    }
    QString error() const
    {
        QMutexLocker lock(&m_mutex);
        return m_error;
    }

private:
    mutable QMutex m_mutex;
    int m_buffers = 0;
    int m_malformed = 0;
    float m_peak = 0;
    QString m_error;
};

class PulseSoundTest : public SoundServerTest
{
protected:
    // The outputs by name, as the hardware lists them.
    std::map<QString, AudioObjectId> outputs(const AudioHardware &audio)
    {
        std::map<QString, AudioObjectId> named;
        QList<AudioObjectId> ids;
        if (audio.readObjectList(AudioHardware::SystemObject, {Selector::devices}, 1024, &ids) != 0)
            return named;
        for (AudioObjectId id : std::as_const(ids)) {
            std::optional<QString> uid;
            if (audio.readText(id, {Selector::uid}, &uid) == 0 && uid)
                named[*uid] = id;
        }
        return named;
    }
    static AudioObjectId defaultOutput(const AudioHardware &audio)
    {
        quint32 id = 0;
        return audio.readUInt32(AudioHardware::SystemObject, {Selector::defaultOutputDevice}, &id) == 0 ? id : 0;
    }
};

} // namespace

TEST_F(PulseSoundTest, OutputsVolumeAndMuteFollowTheServerBothWays)
{
    PulseConnection connection(m_server.address());
    PulseAudioHardware audio(connection);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, Deadline));
    EXPECT_TRUE(connection.isSubscribed());
    EXPECT_TRUE(connection.serverName().startsWith(QStringLiteral("pulseaudio")))
        << connection.serverName().toStdString();

    std::map<QString, AudioObjectId> named = outputs(audio);
    ASSERT_EQ(named.size(), 2u);
    const AudioObjectId speakers = named[QStringLiteral("speakers")];
    const AudioObjectId headphones = named[QStringLiteral("headphones")];
    std::optional<QString> description;
    ASSERT_EQ(audio.readText(headphones, {Selector::name}, &description), 0);
    EXPECT_EQ(description, QStringLiteral("Studio Headphones"));
    quint32 transport = 0;
    ASSERT_EQ(audio.readUInt32(headphones, {Selector::transportType}, &transport), 0);
    EXPECT_EQ(transport, AudioHardware::TransportBluetooth);
    EXPECT_EQ(defaultOutput(audio), speakers);

    // Changes made by another program reach the listeners, after the call.
    QList<Address> heard;
    AudioHardware::ListenerId defaultListener = 0;
    AudioHardware::ListenerId volumeListener = 0;
    ASSERT_EQ(audio.addListener(
                  AudioHardware::SystemObject, {Selector::defaultOutputDevice},
                  [&](const QList<Address> &changed) { heard += changed; }, &defaultListener),
              0);
    const Address volume{Selector::volumeScalar, Scope::output, 0};
    ASSERT_EQ(audio.addListener(
                  speakers, volume, [&](const QList<Address> &changed) { heard += changed; }, &volumeListener),
              0);
    m_server.pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("30%")});
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.contains(volume); }, Deadline));
    float level = 0;
    ASSERT_EQ(audio.readFloat32(speakers, volume, &level), 0);
    EXPECT_NEAR(level, 0.30, 0.005);
    m_server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});
    EXPECT_TRUE(AppProcess::waitUntil([&] { return defaultOutput(audio) == headphones; }, Deadline));
    EXPECT_TRUE(
        AppProcess::waitUntil([&] { return heard.contains(Address{Selector::defaultOutputDevice}); }, Deadline));

    // Writes read back at once, and the server holds them.
    ASSERT_EQ(audio.writeUInt32(AudioHardware::SystemObject, {Selector::defaultOutputDevice}, speakers), 0);
    EXPECT_EQ(defaultOutput(audio), speakers);
    ASSERT_EQ(audio.writeFloat32(speakers, volume, 0.7f), 0);
    ASSERT_EQ(audio.readFloat32(speakers, volume, &level), 0);
    EXPECT_NEAR(level, 0.7, 0.001);
    const Address mute{Selector::mute, Scope::output, 0};
    ASSERT_EQ(audio.writeUInt32(speakers, mute, 1), 0);
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            return m_server.pactl({QStringLiteral("get-default-sink")}) == QStringLiteral("speakers")
                && m_server.defaultVolumePercent() == 70
                && m_server.pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")})
                == QStringLiteral("Mute: yes");
        },
        Deadline));
    // A burst of writes (a dragged slider) never reads back an older value while the server
    // catches up, and ends where the last one put it.
    QList<float> seen;
    QObject::connect(&connection, &PulseConnection::changed, &connection, [&] {
        float now = 0;
        if (audio.readFloat32(speakers, volume, &now) == 0)
            seen.append(now);
    });
    for (int percent = 10; percent <= 60; percent += 5)
        audio.writeFloat32(speakers, volume, float(percent) / 100);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_server.defaultVolumePercent() == 60; }, Deadline));
    QTest::qWait(300);
    ASSERT_EQ(audio.readFloat32(speakers, volume, &level), 0);
    EXPECT_NEAR(level, 0.6, 0.001);
    EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend())) << QDebug::toString(seen).toStdString();

    // An output that is not there, and a property an output lacks.
    EXPECT_EQ(audio.writeFloat32(headphones + 1000, volume, 0.5f), PulseAudioHardware::BadObject);
    EXPECT_EQ(audio.readFloat32(speakers, {Selector::volumeScalar, Scope::output, 1}, &level),
              PulseAudioHardware::UnknownProperty);
    audio.removeListener(defaultListener);
    audio.removeListener(volumeListener);
}

TEST_F(PulseSoundTest, TheLevelStreamHearsTheDefaultOutputAndFollowsIt)
{
    PulseConnection connection(m_server.address());
    PulseAudioCapture capture(connection);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, Deadline));

    HeardOutput heard;
    auto made = capture.makeStream(capture.mainDisplayID(), heard);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AudioCapture::Stream>>(made));
    std::unique_ptr<AudioCapture::Stream> stream = std::move(std::get<std::unique_ptr<AudioCapture::Stream>>(made));
    std::optional<std::optional<QString>> started;
    stream->startCapture([&](const std::optional<QString> &error) { started = error; });
    ASSERT_TRUE(AppProcess::waitUntil([&] { return started.has_value(); }, Deadline));
    ASSERT_EQ(*started, std::nullopt);

    // Silence is heard as silence, a sine as sound, and silence again when it ends.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return heard.buffers() > 5; }, Deadline));
    EXPECT_EQ(heard.peak(), 0.0f);
    ASSERT_NE(m_server.playSine(0.5), nullptr);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.peak() > 0.01f; }, Deadline)) << heard.peak();
    m_server.stopPlaying();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.peak() == 0.0f; }, Deadline)) << heard.peak();

    // The default output changes: the stream measures the new one.
    m_server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] { return connection.defaultSink() && connection.defaultSink()->name == QStringLiteral("headphones"); },
        Deadline));
    ASSERT_NE(m_server.playSine(0.5), nullptr);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.peak() > 0.01f; }, Deadline)) << heard.peak();
    EXPECT_EQ(heard.malformed(), 0);
    EXPECT_EQ(heard.error(), QString());

    // Once stopped, nothing more arrives.
    bool stopped = false;
    stream->stopCapture([&] { stopped = true; });
    ASSERT_TRUE(AppProcess::waitUntil([&] { return stopped; }, Deadline));
    const int buffers = heard.buffers();
    QTest::qWait(300);
    EXPECT_EQ(heard.buffers(), buffers);
}

TEST_F(PulseSoundTest, AServerThatGoesAwayIsUnavailableUntilItComesBackAndTheLevelsResume)
{
    ASSERT_TRUE(m_server.startPrivate());
    PulseConnection connection(m_server.address());
    PulseAudioHardware audio(connection);
    PulseAudioCapture capture(connection);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, Deadline));
    ASSERT_NE(defaultOutput(audio), 0u);

    int restarts = 0;
    AudioHardware::ListenerId restartListener = 0;
    ASSERT_EQ(audio.addListener(
                  AudioHardware::SystemObject, {Selector::serviceRestarted},
                  [&](const QList<Address> &) { ++restarts; }, &restartListener),
              0);
    HeardOutput heard;
    auto made = capture.makeStream(capture.mainDisplayID(), heard);
    std::unique_ptr<AudioCapture::Stream> stream = std::move(std::get<std::unique_ptr<AudioCapture::Stream>>(made));
    std::optional<std::optional<QString>> started;
    stream->startCapture([&](const std::optional<QString> &error) { started = error; });
    ASSERT_TRUE(AppProcess::waitUntil([&] { return started.has_value(); }, Deadline));
    ASSERT_EQ(*started, std::nullopt);

    m_server.killPrivate();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !connection.isReady(); }, Deadline));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return restarts == 1; }, Deadline));
    quint32 id = 0;
    EXPECT_EQ(audio.readUInt32(AudioHardware::SystemObject, {Selector::defaultOutputDevice}, &id),
              PulseAudioHardware::NotRunning);
    quint32 bytes = 0;
    EXPECT_EQ(audio.dataSize(AudioHardware::SystemObject, {Selector::devices}, &bytes), PulseAudioHardware::NotRunning);
    EXPECT_EQ(audio.writeUInt32(AudioHardware::SystemObject, {Selector::defaultOutputDevice}, 100),
              PulseAudioHardware::NotRunning);
    // The running stream waits for the server instead of ending.
    QTest::qWait(300);
    const int buffersWhileAway = heard.buffers();
    EXPECT_EQ(heard.error(), QString());

    // A new stream while the server is away is refused with the reason.
    HeardOutput later;
    auto again = capture.makeStream(capture.mainDisplayID(), later);
    std::unique_ptr<AudioCapture::Stream> refused = std::move(std::get<std::unique_ptr<AudioCapture::Stream>>(again));
    std::optional<std::optional<QString>> answer;
    refused->startCapture([&](const std::optional<QString> &error) { answer = error; });
    ASSERT_TRUE(AppProcess::waitUntil([&] { return answer.has_value(); }, Deadline));
    EXPECT_EQ(*answer, PulseAudioCapture::unreachableText());

    // The server comes back at the same place: the connection is made again on its own.
    ASSERT_TRUE(m_server.startPrivate());
    EXPECT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, Deadline));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return restarts == 2; }, Deadline));
    EXPECT_NE(defaultOutput(audio), 0u);
    // ...and the stream that waited hears the new server's output.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.buffers() > buffersWhileAway + 5; }, Deadline))
        << heard.buffers();
    EXPECT_EQ(heard.error(), QString());
    EXPECT_EQ(heard.malformed(), 0);
    bool stopped = false;
    stream->stopCapture([&] { stopped = true; });
    EXPECT_TRUE(AppProcess::waitUntil([&] { return stopped; }, Deadline));
    audio.removeListener(restartListener);
}

TEST_F(PulseSoundTest, ConnectingNeverWaitsForTheServerYetTheFirstReadsSeeOneThatAnswered)
{
    // A socket that takes the connection and never says a word: nothing waits for it.
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(directory.filePath(QStringLiteral("native"))));
    QElapsedTimer timer;
    timer.start();
    {
        PulseConnection connection(QStringLiteral("unix:") + silent.fullServerName());
        PulseAudioHardware audio(connection);
        EXPECT_EQ(defaultOutput(audio), 0u);
        EXPECT_FALSE(connection.isReady());
    }
    EXPECT_LT(timer.elapsed(), 300);

    // A server that answers while the program is still busy starting (no event loop yet) is
    // there for its first reads.
    PulseConnection connection(m_server.address());
    PulseAudioHardware audio(connection);
    EXPECT_FALSE(connection.isReady());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Deadline);
    AudioObjectId first = 0;
    while (first == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first = defaultOutput(audio);
    }
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(connection.isReady());
    EXPECT_EQ(outputs(audio).count(QStringLiteral("speakers")), 1u);
}
