#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "DesktopPeers.h"
#include "Platform/Linux/PulseAudioCapture.h"
#include "Platform/Linux/PulseAudioHardware.h"
#include "Platform/Linux/PulseConnection.h"
#include "SoundServer.h"
#include "TestSupport/App/AppProcess.h"
#include "TestSupport/LeavesWithoutWaiting.h"

#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// The sound server's outputs, volume and levels, read and written in this process against a real
// PulseAudio: the shared one of scripts/test, or a private one a test kills.

namespace {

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
    SystemClock m_clock;
    QtScheduler m_scheduler{m_clock};

    // The outputs by name, as the hardware lists them.
    static std::map<QString, AudioOutput> outputs(const AudioHardware &audio)
    {
        std::map<QString, AudioOutput> named;
        for (const AudioOutput &output : audio.outputs().outputs)
            named[output.uid] = output;
        return named;
    }

    static quint32 defaultOutput(const AudioHardware &audio)
    {
        const std::optional<AudioOutput> &output = audio.outputs().defaultOutput;
        return output ? output->id : 0;
    }

    static double volumeOf(const AudioHardware &audio, quint32 id)
    {
        for (const AudioOutput &output : audio.outputs().outputs) {
            if (output.id == id)
                return output.volume.value_or(-1);
        }
        return -1;
    }
};

} // namespace

TEST_F(PulseSoundTest, OutputsVolumeAndMuteFollowTheServerBothWays)
{
    PulseConnection connection(m_server.address(), m_scheduler);
    PulseAudioHardware audio(connection);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, PeerDeadlineMs));
    EXPECT_TRUE(connection.isSubscribed());
    EXPECT_TRUE(connection.serverName().startsWith(QStringLiteral("pulseaudio")))
        << connection.serverName().toStdString();

    std::map<QString, AudioOutput> named = outputs(audio);
    ASSERT_EQ(named.size(), 2u);
    const quint32 speakers = named[QStringLiteral("speakers")].id;
    const AudioOutput headphones = named[QStringLiteral("headphones")];
    EXPECT_EQ(headphones.name, QStringLiteral("Studio Headphones"));
    EXPECT_EQ(headphones.transport, AudioTransport::bluetooth);
    EXPECT_TRUE(headphones.canSetVolume && headphones.canSetMute);
    EXPECT_EQ(defaultOutput(audio), speakers);
    EXPECT_TRUE(audio.announcesChanges());
    EXPECT_TRUE(audio.outputs().canSetDefault);

    // Changes made by another program are announced, after the call.
    int heard = 0;
    QObject::connect(&audio, &AudioHardware::changed, &audio, [&heard] { ++heard; });
    m_server.pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("30%")});
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard > 0 && std::abs(volumeOf(audio, speakers) - 0.30) < 0.005; },
                                      PeerDeadlineMs))
        << volumeOf(audio, speakers);
    heard = 0;
    m_server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});
    EXPECT_TRUE(
        AppProcess::waitUntil([&] { return heard > 0 && defaultOutput(audio) == headphones.id; }, PeerDeadlineMs));

    // Writes read back at once, and the server holds them.
    ASSERT_EQ(audio.setDefault(speakers), std::nullopt);
    EXPECT_EQ(defaultOutput(audio), speakers);
    ASSERT_EQ(audio.setVolume(speakers, 0.7), std::nullopt);
    EXPECT_NEAR(volumeOf(audio, speakers), 0.7, 0.001);
    EXPECT_NEAR(audio.outputs().defaultOutput->volume.value_or(-1), 0.7, 0.001);
    ASSERT_EQ(audio.setMuted(speakers, true), std::nullopt);
    EXPECT_EQ(audio.outputs().defaultOutput->muted, true);
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            return m_server.pactl({QStringLiteral("get-default-sink")}) == QStringLiteral("speakers")
                && m_server.defaultVolumePercent() == 70
                && m_server.pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")})
                == QStringLiteral("Mute: yes");
        },
        PeerDeadlineMs));

    // A burst of writes (a dragged slider) never reads back an older value while the server
    // catches up, and ends where the last one put it.
    QList<double> seen;
    QObject::connect(&audio, &AudioHardware::changed, &audio, [&] { seen.append(volumeOf(audio, speakers)); });
    for (int percent = 10; percent <= 60; percent += 5)
        audio.setVolume(speakers, double(percent) / 100);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_server.defaultVolumePercent() == 60; }, PeerDeadlineMs));
    // The server's word on the last change comes back.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return std::abs(volumeOf(audio, speakers) - 0.6) < 0.001; }, PeerDeadlineMs))
        << volumeOf(audio, speakers);
    EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend())) << QDebug::toString(seen).toStdString();

    // An output that is not there.
    EXPECT_EQ(audio.setVolume(headphones.id + 1000, 0.5), PulseAudioHardware::noSuchOutputText());
    EXPECT_EQ(audio.setDefault(headphones.id + 1000), PulseAudioHardware::noSuchOutputText());
}

TEST_F(PulseSoundTest, TheDefaultOutputRemovedWhileItIsTheDefaultLeavesNoneBehind)
{
    // A server of its own, so no other test sees its outputs come and go.
    ASSERT_TRUE(m_server.startPrivate());
    PulseConnection connection(m_server.address(), m_scheduler);
    PulseAudioHardware audio(connection);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, PeerDeadlineMs));
    const QString module = m_server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                           QStringLiteral("sink_name=passing"),
                                           QStringLiteral("sink_properties=device.description=Passing")});
    ASSERT_FALSE(module.isEmpty());
    m_server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("passing")});
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            const std::optional<AudioOutput> &output = audio.outputs().defaultOutput;
            return output && output->uid == QStringLiteral("passing");
        },
        PeerDeadlineMs));
    const quint32 passing = defaultOutput(audio);

    // The server falls back to its other output; the removed one is neither listed nor the default.
    m_server.pactl({QStringLiteral("unload-module"), module});
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] { return outputs(audio).count(QStringLiteral("passing")) == 0 && defaultOutput(audio) != passing; },
        PeerDeadlineMs));
    EXPECT_EQ(audio.setVolume(passing, 0.5), PulseAudioHardware::noSuchOutputText());
    EXPECT_EQ(outputs(audio).count(QStringLiteral("lonely")), 1u);
}

TEST_F(PulseSoundTest, TheLevelStreamHearsTheDefaultOutputAndFollowsIt)
{
    PulseConnection connection(m_server.address(), m_scheduler);
    PulseAudioCapture capture(connection);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, PeerDeadlineMs));

    HeardOutput heard;
    auto made = capture.makeStream(capture.mainDisplayID(), heard);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AudioCapture::Stream>>(made));
    std::unique_ptr<AudioCapture::Stream> stream = std::move(std::get<std::unique_ptr<AudioCapture::Stream>>(made));
    std::optional<std::optional<QString>> started;
    stream->startCapture([&](const std::optional<QString> &error) { started = error; });
    ASSERT_TRUE(AppProcess::waitUntil([&] { return started.has_value(); }, PeerDeadlineMs));
    ASSERT_EQ(*started, std::nullopt);

    // Silence is heard as silence, a sine as sound, and silence again when it ends.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return heard.buffers() > 5; }, PeerDeadlineMs));
    EXPECT_EQ(heard.peak(), 0.0f);
    ASSERT_NE(m_server.playSine(0.5), nullptr);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.peak() > 0.01f; }, PeerDeadlineMs)) << heard.peak();
    m_server.stopPlaying();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.peak() == 0.0f; }, PeerDeadlineMs)) << heard.peak();

    // The default output changes: the stream measures the new one.
    m_server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] { return connection.defaultSink() && connection.defaultSink()->name == QStringLiteral("headphones"); },
        PeerDeadlineMs));
    ASSERT_NE(m_server.playSine(0.5), nullptr);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.peak() > 0.01f; }, PeerDeadlineMs)) << heard.peak();
    EXPECT_EQ(heard.malformed(), 0);
    EXPECT_EQ(heard.error(), QString());

    // Once stopped, nothing more arrives.
    bool stopped = false;
    stream->stopCapture([&] { stopped = true; });
    ASSERT_TRUE(AppProcess::waitUntil([&] { return stopped; }, PeerDeadlineMs));
    const int buffers = heard.buffers();
    QTest::qWait(300);
    EXPECT_EQ(heard.buffers(), buffers);
}

TEST_F(PulseSoundTest, AServerThatGoesAwayIsUnavailableUntilItComesBackAndTheLevelsResume)
{
    ASSERT_TRUE(m_server.startPrivate());
    PulseConnection connection(m_server.address(), m_scheduler);
    PulseAudioHardware audio(connection);
    PulseAudioCapture capture(connection);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, PeerDeadlineMs));
    ASSERT_NE(defaultOutput(audio), 0u);

    int announced = 0;
    QObject::connect(&audio, &AudioHardware::changed, &audio, [&announced] { ++announced; });
    HeardOutput heard;
    auto made = capture.makeStream(capture.mainDisplayID(), heard);
    std::unique_ptr<AudioCapture::Stream> stream = std::move(std::get<std::unique_ptr<AudioCapture::Stream>>(made));
    std::optional<std::optional<QString>> started;
    stream->startCapture([&](const std::optional<QString> &error) { started = error; });
    ASSERT_TRUE(AppProcess::waitUntil([&] { return started.has_value(); }, PeerDeadlineMs));
    ASSERT_EQ(*started, std::nullopt);

    m_server.killPrivate();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !connection.isReady(); }, PeerDeadlineMs));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return announced > 0; }, PeerDeadlineMs));
    EXPECT_EQ(audio.outputs().defaultUnreadable, PulseAudioHardware::notRunningText());
    EXPECT_EQ(audio.outputs().outputsUnreadable, PulseAudioHardware::notRunningText());
    EXPECT_TRUE(audio.outputs().outputs.isEmpty());
    EXPECT_EQ(audio.setDefault(100), PulseAudioHardware::notRunningText());
    EXPECT_EQ(audio.setVolume(100, 0.5), PulseAudioHardware::notRunningText());
    announced = 0;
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
    ASSERT_TRUE(AppProcess::waitUntil([&] { return answer.has_value(); }, PeerDeadlineMs));
    EXPECT_EQ(*answer, PulseAudioCapture::unreachableText());

    // The server comes back at the same place: the connection is made again on its own.
    ASSERT_TRUE(m_server.startPrivate());
    EXPECT_TRUE(AppProcess::waitUntil([&] { return connection.isReady(); }, PeerDeadlineMs));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return announced > 0 && defaultOutput(audio) != 0; }, PeerDeadlineMs));
    EXPECT_FALSE(audio.outputs().defaultUnreadable.has_value());
    // ...and the stream that waited hears the new server's output.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return heard.buffers() > buffersWhileAway + 5; }, PeerDeadlineMs))
        << heard.buffers();
    EXPECT_EQ(heard.error(), QString());
    EXPECT_EQ(heard.malformed(), 0);
    bool stopped = false;
    stream->stopCapture([&] { stopped = true; });
    EXPECT_TRUE(AppProcess::waitUntil([&] { return stopped; }, PeerDeadlineMs));
}

TEST_F(PulseSoundTest, ConnectingNeverWaitsForTheServerYetTheFirstReadsSeeOneThatAnswered)
{
    // A socket that takes the connection and never says a word: nothing waits for it. Waiting
    // would last for ever, so the watchdog closes the socket, late, only to end such a wait.
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QByteArray path = QFile::encodeName(directory.filePath(QStringLiteral("native")));
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    std::atomic<bool> closed = false;
    const auto connecting = [&] {
        PulseConnection connection(QStringLiteral("unix:") + QFile::decodeName(path), m_scheduler);
        PulseAudioHardware audio(connection);
        EXPECT_EQ(defaultOutput(audio), 0u);
        EXPECT_FALSE(connection.isReady());
    };
    EXPECT_TRUE(leavesWithoutWaiting(connecting, [&] {
        closed = true;
        ::close(silent);
    })) << "the connection waited for the silent server";
    if (!closed)
        ::close(silent);

    // A server that answers while the program is still busy starting (no event loop yet) is
    // there for its first reads.
    PulseConnection connection(m_server.address(), m_scheduler);
    PulseAudioHardware audio(connection);
    EXPECT_FALSE(connection.isReady());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PeerDeadlineMs);
    quint32 first = 0;
    while (first == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first = defaultOutput(audio);
    }
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(connection.isReady());
    EXPECT_EQ(outputs(audio).count(QStringLiteral("speakers")), 1u);
}
