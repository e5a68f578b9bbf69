#include "DesktopHostAppTest.h"
#include "SoundServer.h"
#include "TestSupport/App/ControlSession.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cmath>

// The built program on the desktop host with a real PulseAudio, checked from outside through its
// control server: outputs, volume and mute both ways, the HUD another program's change raises,
// the live waveform (which reads the server only while a player plays), and a server that goes
// away under it.

namespace {

class LinuxSoundAppTest : public SoundServerTest
{
protected:
    void SetUp() override
    {
        SoundServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_root.isValid());
    }

    void TearDown() override
    {
        m_session.reset();
        m_peers.reset();
        SoundServerTest::TearDown();
    }

    // A session bus of the test's own with an mpv playing on it, for the program to follow: the
    // live waveform reads the server only while something plays.
    void startPlayer()
    {
        TESSARYN_NEED_DESKTOP_PEERS();
        m_peers = std::make_unique<DesktopPeers>();
        const DesktopPeers::Bus *bus = m_peers->startBus();
        ASSERT_NE(bus, nullptr);
        m_sessionBus = bus->address;
        m_player = m_peers->startPlayer(QStringLiteral("Level Song"), false, m_sessionBus);
        ASSERT_NE(m_player, nullptr);
    }

    // The player ends without a word, as a crash does, and a new one plays on the same bus.
    bool restartPlayer()
    {
        m_peers->killPlayer(m_player);
        m_player = m_peers->startPlayer(QStringLiteral("Level Song"), false, m_sessionBus);
        return m_player != nullptr;
    }

    // Starts the program on the desktop host against the server's address; no bus but the
    // player's, if one was started.
    void startApp()
    {
        m_session = std::make_unique<ControlSession>(m_root.path());
        QProcessEnvironment &environment = m_session->process().environment();
        DesktopHostApp::useBuses(environment, {m_sessionBus, QStringLiteral("disabled:"), {}});
        environment.insert(QStringLiteral("PULSE_SERVER"), m_server.address());
        ASSERT_TRUE(DesktopHostApp::start(*m_session));
    }

    QJsonObject system() { return m_session->state().value(QStringLiteral("system")).toObject(); }
    QJsonObject hud() { return m_session->state().value(QStringLiteral("hud")).toObject(); }
    QJsonObject audioService() { return DesktopHostApp::service(*m_session, QStringLiteral("audio")); }
    QString waveformStatus()
    {
        return m_session->state().value(QStringLiteral("waveform")).toObject().value(QStringLiteral("status")).toString();
    }
    bool mediaPlaying()
    {
        return m_session->state().value(QStringLiteral("media")).toObject().value(QStringLiteral("isPlaying")).toBool();
    }
    // The record streams the server has open (the live waveform's is the only one here).
    int recordStreams()
    {
        const QString listed = m_server.pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
        return int(listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }
    QStringList outputNames()
    {
        QStringList names;
        for (const QJsonValue &output : system().value(QStringLiteral("outputDevices")).toArray())
            names.append(output.toObject().value(QStringLiteral("name")).toString());
        return names;
    }
    double outputId(const QString &name)
    {
        for (const QJsonValue &output : system().value(QStringLiteral("outputDevices")).toArray()) {
            if (output.toObject().value(QStringLiteral("name")).toString() == name)
                return output.toObject().value(QStringLiteral("id")).toDouble();
        }
        return -1;
    }
    bool waitFor(const std::function<bool()> &condition) { return AppProcess::waitUntil(condition, PeerDeadlineMs); }
    std::string dump(const QJsonObject &object) { return QJsonDocument(object).toJson().toStdString(); }

    QTemporaryDir m_root;
    std::unique_ptr<DesktopPeers> m_peers;
    DesktopPeers::Player *m_player = nullptr;
    QString m_sessionBus = QStringLiteral("disabled:");
    std::unique_ptr<ControlSession> m_session;
};

} // namespace

TEST_F(LinuxSoundAppTest, OutputsVolumeAndMuteGoBothWaysAndAnotherProgramsChangeRaisesTheHUD)
{
    startApp();
    // Nothing waits for the server at launch; whether it answers before the program's first read
    // or after, its outputs raise no HUD.
    EXPECT_TRUE(waitFor([&] {
        return system().value(QStringLiteral("outputDevice")).toString() == QStringLiteral("Desk Speakers");
    })) << dump(system());
    EXPECT_TRUE(hud().isEmpty()) << dump(hud());
    ASSERT_TRUE(waitFor([&] { return audioService().value(QStringLiteral("live")).toBool(); })) << dump(audioService());
    EXPECT_EQ(audioService().value(QStringLiteral("backend")).toString(), QStringLiteral("pulseaudio"));
    ASSERT_TRUE(waitFor([&] { return outputNames().size() == 2; })) << dump(system());
    EXPECT_EQ(outputNames(), (QStringList{QStringLiteral("Desk Speakers"), QStringLiteral("Studio Headphones")}));
    EXPECT_EQ(system().value(QStringLiteral("outputDevice")).toString(), QStringLiteral("Desk Speakers"));
    EXPECT_TRUE(system().value(QStringLiteral("canSelectOutputDevice")).toBool());
    EXPECT_TRUE(system().value(QStringLiteral("canSetVolume")).toBool());
    EXPECT_NEAR(system().value(QStringLiteral("volume")).toDouble(), 0.5, 0.005);

    // Another program changes the volume: the volume HUD shows, as for a key press.
    m_server.pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("30%")});
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject shown = hud();
        return shown.value(QStringLiteral("title")).toString() == QStringLiteral("Volume")
            && std::abs(shown.value(QStringLiteral("value")).toDouble() - 0.30) < 0.005;
    })) << dump(hud());
    EXPECT_EQ(hud().value(QStringLiteral("subtitle")).toString(), QStringLiteral("Desk Speakers"));

    // Volume and mute written here are what the server holds.
    const auto volume = m_session->command(QStringLiteral("system.volume"), {{QStringLiteral("value"), 0.65}});
    ASSERT_EQ(volume.status, 200) << volume.describe();
    EXPECT_TRUE(waitFor([&] { return m_server.defaultVolumePercent() == 65; })) << m_server.defaultVolumePercent();
    EXPECT_NEAR(system().value(QStringLiteral("volume")).toDouble(), 0.65, 0.005);
    const auto mute = m_session->command(QStringLiteral("system.mute"));
    ASSERT_EQ(mute.status, 200) << mute.describe();
    EXPECT_TRUE(waitFor([&] {
        return m_server.pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")})
            == QStringLiteral("Mute: yes");
    }));
    EXPECT_TRUE(system().value(QStringLiteral("isMuted")).toBool());
    EXPECT_EQ(hud().value(QStringLiteral("title")).toString(), QStringLiteral("Muted"));

    // The default output switched by another program, then here.
    m_server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});
    EXPECT_TRUE(waitFor([&] {
        return system().value(QStringLiteral("outputDevice")).toString() == QStringLiteral("Studio Headphones");
    })) << dump(system());
    EXPECT_TRUE(system().value(QStringLiteral("audioOutputIsBluetooth")).toBool());
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject shown = hud();
        return shown.value(QStringLiteral("title")).toString() == QStringLiteral("Studio Headphones")
            && shown.value(QStringLiteral("subtitle")).toString() == QStringLiteral("Audio output")
            && shown.value(QStringLiteral("kind")).toString() == QStringLiteral("bluetooth");
    })) << dump(hud());
    const auto selected = m_session->command(QStringLiteral("system.output"),
                                             {{QStringLiteral("id"), outputId(QStringLiteral("Desk Speakers"))}});
    ASSERT_EQ(selected.status, 200) << selected.describe();
    EXPECT_TRUE(
        waitFor([&] { return m_server.pactl({QStringLiteral("get-default-sink")}) == QStringLiteral("speakers"); }));
    EXPECT_EQ(system().value(QStringLiteral("outputDevice")).toString(), QStringLiteral("Desk Speakers"));
    // No audio read or write left an error behind.
    for (const QJsonValue &error : m_session->state().value(QStringLiteral("errors")).toArray()) {
        EXPECT_FALSE(error.toString().contains(QLatin1StringView("audio"), Qt::CaseInsensitive)
                     || error.toString().contains(QLatin1StringView("output"), Qt::CaseInsensitive))
            << error.toString().toStdString();
    }
}

TEST_F(LinuxSoundAppTest, TheLiveWaveformRisesWithSoundFallsInSilenceAndRestsWhilePaused)
{
    startPlayer();
    if (IsSkipped() || HasFatalFailure())
        return;
    startApp();
    ASSERT_TRUE(waitFor([&] { return audioService().value(QStringLiteral("live")).toBool(); }));
    ASSERT_TRUE(waitFor([&] { return mediaPlaying(); }));
    const auto enabled = m_session->command(QStringLiteral("preferences"),
                                            {{QStringLiteral("values"),
                                              QJsonObject{{QStringLiteral("enableMedia"), true},
                                                          {QStringLiteral("showPlaybackIndicator"), true},
                                                          {QStringLiteral("showLiveWaveform"), true}}}});
    ASSERT_EQ(enabled.status, 200) << enabled.describe();
    // The null output plays digital silence when nothing plays into it.
    EXPECT_TRUE(waitFor([&] { return waveformStatus() == QStringLiteral("System audio is quiet."); }))
        << waveformStatus().toStdString();
    ASSERT_NE(m_server.playSine(0.5), nullptr);
    EXPECT_TRUE(waitFor([&] { return waveformStatus() == QStringLiteral("Measuring system audio levels."); }))
        << waveformStatus().toStdString();
    EXPECT_TRUE(
        m_session->state().value(QStringLiteral("waveform")).toObject().value(QStringLiteral("available")).toBool());
    m_server.stopPlaying();
    EXPECT_TRUE(waitFor([&] { return waveformStatus() == QStringLiteral("System audio is quiet."); }))
        << waveformStatus().toStdString();
    EXPECT_EQ(recordStreams(), 1);

    // Paused from the panel: the server's monitor is no longer read and the levels rest.
    ASSERT_EQ(m_session->command(QStringLiteral("media.playPause")).status, 200);
    EXPECT_TRUE(waitFor([&] { return !mediaPlaying(); }));
    EXPECT_TRUE(waitFor([&] { return recordStreams() == 0; })) << recordStreams();
    EXPECT_EQ(waveformStatus(), QStringLiteral("Waiting for system audio."));
    EXPECT_FALSE(
        m_session->state().value(QStringLiteral("waveform")).toObject().value(QStringLiteral("available")).toBool());

    // Playing again reads it again, and sound shows.
    ASSERT_EQ(m_session->command(QStringLiteral("media.playPause")).status, 200);
    EXPECT_TRUE(waitFor([&] { return recordStreams() == 1; })) << recordStreams();
    ASSERT_NE(m_server.playSine(0.5), nullptr);
    EXPECT_TRUE(waitFor([&] { return waveformStatus() == QStringLiteral("Measuring system audio levels."); }))
        << waveformStatus().toStdString();
}

TEST_F(LinuxSoundAppTest, AServerThatGoesAwayLeavesTheProgramAnsweringAndIsFoundAgain)
{
    startPlayer();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(m_server.startPrivate());
    startApp();
    ASSERT_TRUE(waitFor([&] {
        return system().value(QStringLiteral("outputDevice")).toString() == QStringLiteral("Lonely Output");
    })) << dump(system());
    const auto enabled = m_session->command(
        QStringLiteral("preferences"),
        {{QStringLiteral("values"), QJsonObject{{QStringLiteral("showLiveWaveform"), true}}}});
    ASSERT_EQ(enabled.status, 200) << enabled.describe();
    ASSERT_TRUE(waitFor([&] { return waveformStatus() == QStringLiteral("System audio is quiet."); }))
        << waveformStatus().toStdString();

    m_server.killPrivate();
    EXPECT_TRUE(waitFor([&] { return !audioService().value(QStringLiteral("live")).toBool(); }));
    EXPECT_TRUE(waitFor([&] { return system().value(QStringLiteral("outputDevice")).toString().isEmpty(); }))
        << dump(system());
    const QJsonObject gone = system();
    EXPECT_EQ(gone.value(QStringLiteral("outputDevices")).toArray(), QJsonArray());
    EXPECT_FALSE(gone.value(QStringLiteral("volumeAvailable")).toBool());
    EXPECT_FALSE(
        gone.value(QStringLiteral("capabilityMessages")).toObject().value(QStringLiteral("audio")).toString().isEmpty());
    EXPECT_EQ(hud().value(QStringLiteral("title")).toString(), QStringLiteral("Audio output disconnected"));
    // The live waveform waits for the server rather than stopping for good.
    EXPECT_TRUE(waitFor([&] { return waveformStatus().startsWith(QStringLiteral("Waiting for system audio.")); }))
        << waveformStatus().toStdString();
    // Writes are refused with the reason, and the program answers on.
    EXPECT_EQ(m_session->command(QStringLiteral("system.mute")).status, 409);
    EXPECT_TRUE(m_session->process().isRunning());

    ASSERT_TRUE(m_server.startPrivate());
    QElapsedTimer back;
    back.start();
    EXPECT_TRUE(waitFor([&] {
        return system().value(QStringLiteral("outputDevice")).toString() == QStringLiteral("Lonely Output");
    })) << dump(system());
    EXPECT_TRUE(audioService().value(QStringLiteral("live")).toBool());
    EXPECT_TRUE(system().value(QStringLiteral("canSetVolume")).toBool());
    // The levels come back with the server, without touching the setting: the connection tries
    // again every three seconds, and the stream reopens as soon as it is made.
    ASSERT_NE(m_server.playSine(0.5), nullptr);
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] { return waveformStatus() == QStringLiteral("Measuring system audio levels."); }, PeerDeadlineMs))
        << waveformStatus().toStdString();
    RecordProperty("waveformRecoveryMs", int(back.elapsed()));
}

// The server ends and comes back while a player plays, and the player is restarted too, a second
// after the server or while it is away: the live waveform takes the server's monitor again
// without the setting being touched, whichever the program saw first.
TEST_F(LinuxSoundAppTest, TheLiveWaveformComesBackWhenTheServerAndThePlayerRestart)
{
    startPlayer();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(m_server.startPrivate());
    startApp();
    const auto measuring = [&] {
        const QString status = waveformStatus();
        return (status == QStringLiteral("System audio is quiet.")
                || status == QStringLiteral("Measuring system audio levels."))
            && recordStreams() == 1;
    };
    const auto enabled = m_session->command(
        QStringLiteral("preferences"),
        {{QStringLiteral("values"), QJsonObject{{QStringLiteral("showLiveWaveform"), true}}}});
    ASSERT_EQ(enabled.status, 200) << enabled.describe();
    ASSERT_TRUE(waitFor(measuring)) << waveformStatus().toStdString();

    const struct
    {
        const char *what;
        bool serverFirst;
    } cases[] = {{"the player restarts a second after the server", true},
                 {"the player restarts while the server is away", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_server.killPrivate();
        ASSERT_TRUE(waitFor([&] { return !audioService().value(QStringLiteral("live")).toBool(); }));
        if (c.serverFirst) {
            ASSERT_TRUE(m_server.startPrivate());
            QThread::msleep(1000);
            ASSERT_TRUE(restartPlayer());
        } else {
            ASSERT_TRUE(restartPlayer());
            ASSERT_TRUE(waitFor([&] { return mediaPlaying(); }));
            QThread::msleep(1000);
            ASSERT_TRUE(m_server.startPrivate());
        }
        // Counted from the later of the two restarts.
        QElapsedTimer back;
        back.start();
        EXPECT_TRUE(AppProcess::waitUntil(measuring, PeerDeadlineMs))
            << waveformStatus().toStdString() << " after " << back.elapsed() << " ms";
        RecordProperty(c.serverFirst ? "playerAfterServerRecoveryMs" : "serverAfterPlayerRecoveryMs",
                       int(back.elapsed()));
    }
}
