#include "DesktopHostAppTest.h"
#include "Platform/Linux/MprisArtwork.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/DesktopWords.h"
#include "TestSupport/ProgressiveJpeg.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <unistd.h>

// The built program on the desktop host, against private buses, a logind stand-in and real mpv
// players, checked from outside through its control server.

namespace {

class LinuxHostAppTest : public DesktopHostAppTest
{
protected:
    // Starts the program on the desktop host against `sessionBus` and `systemBus` (the shared
    // ones by default).
    void startApp(const QString &sessionBus = DesktopPeers::sessionAddress(),
                  const QString &systemBus = DesktopPeers::systemAddress(), const QByteArray &preferences = {})
    {
        SavedFiles saved;
        if (!preferences.isEmpty())
            saved.append({QStringLiteral("preferences.json"), preferences});
        ASSERT_TRUE(startOnDesktopHost({sessionBus, systemBus}, saved,
                                       [&](QProcessEnvironment &environment) { environment.insert(m_environment); }));
    }

    QJsonObject media() { return m_session->state().value(QStringLiteral("media")).toObject(); }
    bool waitForMedia(const std::function<bool(const QJsonObject &)> &condition, int timeoutMs = 10000)
    {
        return AppProcess::waitUntil([&] { return condition(media()); }, timeoutMs);
    }
    static bool titled(const QJsonObject &m, const char *title)
    {
        return m.value(QStringLiteral("title")).toString() == QLatin1StringView(title);
    }

    QByteArray errors() { return QJsonDocument(m_session->state().value(QStringLiteral("errors")).toArray()).toJson(); }

    // Added to the program's environment by startApp().
    QProcessEnvironment m_environment;
};

} // namespace

TEST_F(LinuxHostAppTest, ARealPlayerShowsAndTakesPlayPauseAndSeek)
{
    // Already playing before the program starts: read at once. A loaded player may announce the
    // title before it has read the file's length (and can seek): the wait is for both.
    DesktopPeers::Player *player = m_peers->startPlayer(QStringLiteral("First Song"));
    ASSERT_NE(player, nullptr);
    startApp();
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) {
        return titled(m, "First Song") && std::abs(m.value(QStringLiteral("duration")).toDouble() - 60.0) < 0.001
            && m.value(QStringLiteral("isPlaying")).toBool();
    })) << QJsonDocument(media()).toJson().toStdString();

    const QJsonObject nowPlaying = service(QStringLiteral("nowPlaying"));
    EXPECT_EQ(nowPlaying.value(QStringLiteral("backend")).toString(), QStringLiteral("mpris"));
    EXPECT_TRUE(nowPlaying.value(QStringLiteral("live")).toBool());
    EXPECT_EQ(nowPlaying.value(QStringLiteral("detail")).toString(), player->busName);
    EXPECT_EQ(m_session->state().value(QStringLiteral("hostBackend")).toObject().value(QStringLiteral("host")),
              QStringLiteral("linux"));
    // Links go to xdg-open and the applications come from desktop entries, never the stand-ins.
    EXPECT_EQ(service(QStringLiteral("urlOpener")).value(QStringLiteral("backend")).toString(),
              QStringLiteral("xdg-open"));
    EXPECT_EQ(service(QStringLiteral("applications")).value(QStringLiteral("backend")).toString(),
              QStringLiteral("desktopEntries"));

    QJsonObject shown = media();
    EXPECT_TRUE(shown.value(QStringLiteral("isPlaying")).toBool());
    EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("duration")).toDouble(), 60.0);
    // The position runs with the player's own.
    const double playerSeconds = double(m_peers->playerProperty(*player, QStringLiteral("Position")).toLongLong())
        / 1e6;
    EXPECT_NEAR(shown.value(QStringLiteral("elapsed")).toDouble(), playerSeconds, 1.5);

    // Play/pause reaches the player: its own status changes, and the panel follows.
    ASSERT_EQ(m_session->command(QStringLiteral("media.playPause")).status, 200);
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] { return m_peers->playerProperty(*player, QStringLiteral("PlaybackStatus")).toString() == "Paused"; },
        5000));
    EXPECT_TRUE(waitForMedia([](const QJsonObject &m) { return !m.value(QStringLiteral("isPlaying")).toBool(); }));

    // A seek with the track's id lands in the player.
    shown = media();
    const auto seek = m_session->command(
        QStringLiteral("media.seek"),
        {{QStringLiteral("seconds"), 42}, {QStringLiteral("target"), shown.value(QStringLiteral("seekTarget"))}});
    ASSERT_EQ(seek.status, 200) << seek.describe();
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            const double at = double(m_peers->playerProperty(*player, QStringLiteral("Position")).toLongLong()) / 1e6;
            return std::abs(at - 42) < 1;
        },
        5000));
    EXPECT_TRUE(waitForMedia(
        [](const QJsonObject &m) { return std::abs(m.value(QStringLiteral("elapsed")).toDouble() - 42) < 1; }));
}

TEST_F(LinuxHostAppTest, AnotherPlayerTakesOverWhenTheChosenOneStopsOrLeaves)
{
    DesktopPeers::Player *first = m_peers->startPlayer(QStringLiteral("First Song"));
    DesktopPeers::Player *second = m_peers->startPlayer(QStringLiteral("Second Song"), true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    startApp();
    // The playing one is chosen over the paused one.
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return titled(m, "First Song"); }));

    // The first pauses and the second plays: the playing one takes over at once.
    ASSERT_TRUE(m_peers->callPlayer(*first, QStringLiteral("Pause")));
    ASSERT_TRUE(m_peers->callPlayer(*second, QStringLiteral("Play")));
    QElapsedTimer switched;
    switched.start();
    EXPECT_TRUE(waitForMedia([](const QJsonObject &m) {
        return titled(m, "Second Song") && m.value(QStringLiteral("isPlaying")).toBool();
    }));
    // Well before the readers' own poll would have found it.
    EXPECT_LT(switched.elapsed(), 3500);

    // The chosen one leaves the bus without a word: the other one shows.
    ASSERT_TRUE(m_peers->callPlayer(*first, QStringLiteral("Play")));
    ASSERT_TRUE(m_peers->callPlayer(*second, QStringLiteral("Pause")));
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return titled(m, "First Song"); }));
    m_peers->killPlayer(first);
    EXPECT_TRUE(waitForMedia([](const QJsonObject &m) { return titled(m, "Second Song"); }));
    EXPECT_EQ(service(QStringLiteral("nowPlaying")).value(QStringLiteral("detail")).toString(), second->busName);

    // The last one leaves: nothing plays, and the program answers on.
    m_peers->killPlayer(second);
    EXPECT_TRUE(waitForMedia([](const QJsonObject &m) { return !m.value(QStringLiteral("available")).toBool(); }));
    EXPECT_EQ(service(QStringLiteral("nowPlaying")).value(QStringLiteral("detail")).toString(), QString());
}

TEST_F(LinuxHostAppTest, NowPlayingNeedsNoPrivateIntegrationSwitch)
{
    // Both switches off, and a file that names neither (which reads them as off).
    const struct
    {
        const char *name;
        QByteArray preferences;
    } cases[] = {
        {"switches off", R"({"enablePrivateAPIs": false, "allowAppleScript": false})"},
        {"keys missing", R"({"enableMedia": true})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopPeers::Player *player = m_peers->startPlayer(QStringLiteral("Private Song"));
        ASSERT_NE(player, nullptr);
        startApp(DesktopPeers::sessionAddress(), DesktopPeers::systemAddress(), c.preferences);
        const QJsonObject preferences = m_session->state().value(QStringLiteral("preferences")).toObject();
        EXPECT_FALSE(preferences.value(QStringLiteral("enablePrivateAPIs")).toBool(true))
            << QJsonDocument(preferences).toJson().toStdString();
        ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return titled(m, "Private Song"); }))
            << QJsonDocument(media()).toJson().toStdString() << errors().toStdString();
        EXPECT_FALSE(errors().contains("Enable private APIs"));

        // Commands reach the player as well.
        ASSERT_EQ(m_session->command(QStringLiteral("media.playPause")).status, 200);
        EXPECT_TRUE(AppProcess::waitUntil(
            [&] { return m_peers->playerProperty(*player, QStringLiteral("PlaybackStatus")).toString() == "Paused"; },
            5000));

        // No player left: the reason says so, in this desktop's terms.
        m_peers->killPlayer(player);
        EXPECT_TRUE(AppProcess::waitUntil([&] { return errors().contains("No media player is running."); }, 10000))
            << errors().toStdString();
        EXPECT_FALSE(errors().contains("adapter"));
        m_session.reset();
        QFile::remove(m_root.filePath(QStringLiteral("private/preferences.json")));
    }
}

TEST_F(LinuxHostAppTest, LogindsLockAndUnlockShowTheirHUDs)
{
    startApp();
    const auto enabled = m_session->command(
        QStringLiteral("preferences"),
        {{QStringLiteral("values"), QJsonObject{{QStringLiteral("showOnLockScreen"), true}}}});
    ASSERT_EQ(enabled.status, 200) << enabled.describe();
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] { return service(QStringLiteral("session")).value(QStringLiteral("live")).toBool(); }, 10000));
    EXPECT_EQ(service(QStringLiteral("session")).value(QStringLiteral("backend")).toString(), QStringLiteral("logind"));

    const auto system = [&] { return m_session->state().value(QStringLiteral("system")).toObject(); };
    const auto hudTitle = [&] {
        return m_session->state().value(QStringLiteral("hud")).toObject().value(QStringLiteral("title")).toString();
    };
    ASSERT_TRUE(callSession(QStringLiteral("Lock")));
    m_locked = true;
    EXPECT_TRUE(AppProcess::waitUntil([&] { return system().value(QStringLiteral("isLocked")).toBool(); }, 5000));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return hudTitle() == QStringLiteral("Locked"); }, 5000))
        << QJsonDocument(m_session->state().value(QStringLiteral("hud")).toObject()).toJson().toStdString();

    ASSERT_TRUE(callSession(QStringLiteral("Unlock")));
    m_locked = false;
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !system().value(QStringLiteral("isLocked")).toBool(); }, 5000));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return hudTitle() == QStringLiteral("Unlocked"); }, 5000));

    // Sleep and wake announced by logind leave the program answering and the lock known.
    for (const bool sleeping : {true, false}) {
        QDBusMessage emitted = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        emitted << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
                << QStringLiteral("b") << QVariant(QVariantList{sleeping});
        const QDBusMessage reply = m_peers->system().call(emitted, QDBus::Block, 3000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    EXPECT_TRUE(AppProcess::waitUntil([&] { return system().value(QStringLiteral("lockStateKnown")).toBool(); }, 5000));
}

TEST_F(LinuxHostAppTest, ABusThatDiesMidReadLeavesTheProgramAnswering)
{
    DesktopPeers::Bus *bus = m_peers->startBus();
    ASSERT_NE(bus, nullptr);
    DesktopPeers::Player *player = m_peers->startPlayer(QStringLiteral("Doomed Song"), false, bus->address);
    ASSERT_NE(player, nullptr);
    startApp(bus->address);
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return titled(m, "Doomed Song"); }));

    // The player and then the whole bus vanish under the program.
    m_peers->killBus(bus);
    m_peers->killPlayer(player);
    QElapsedTimer answered;
    answered.start();
    const QJsonObject state = m_session->state();
    ASSERT_FALSE(state.isEmpty());
    // Far below the bus's 25 s time-out that a call waited for would take.
    EXPECT_LT(answered.elapsed(), 10000);
    EXPECT_TRUE(m_session->process().isRunning());
    EXPECT_TRUE(waitForMedia([](const QJsonObject &m) { return !m.value(QStringLiteral("available")).toBool(); }));
    EXPECT_FALSE(service(QStringLiteral("nowPlaying")).value(QStringLiteral("live")).toBool());
}

TEST_F(LinuxHostAppTest, WithoutAnyBusEveryServiceIsMissingAndNothingFails)
{
    startApp(QStringLiteral("disabled:"));
    const QJsonObject state = m_session->state();
    EXPECT_FALSE(service(QStringLiteral("nowPlaying")).value(QStringLiteral("live")).toBool());
    EXPECT_FALSE(media().value(QStringLiteral("available")).toBool());
    EXPECT_TRUE(m_session->process().isRunning());
}

TEST_F(LinuxHostAppTest, OnAWaylandSessionTheDesktopKeepsItsKeysAndOwnWindowsAreCapturedFromTheirOwnRendering)
{
    // The session says it is Wayland; Qt itself draws off screen, as it does on no display.
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    startApp();
    const auto backend = [&](const QString &name) { return service(name).value(QStringLiteral("backend")).toString(); };
    // No grabs through XWayland; the shared bus has no desktop portal, and the detail says so.
    EXPECT_EQ(backend(QStringLiteral("keys")), QStringLiteral("none"));
    EXPECT_FALSE(service(QStringLiteral("keys")).value(QStringLiteral("live")).toBool());
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        return service(QStringLiteral("keys")).value(QStringLiteral("detail")).toString()
            == QStringLiteral("Wayland session; no GlobalShortcuts portal: org.freedesktop.DBus.Error.ServiceUnknown");
    })) << service(QStringLiteral("keys")).value(QStringLiteral("detail")).toString().toStdString();
    EXPECT_EQ(backend(QStringLiteral("frontmost")), QStringLiteral("none"));
    EXPECT_EQ(service(QStringLiteral("frontmost")).value(QStringLiteral("detail")).toString(),
              QStringLiteral("this Wayland session names no window in front to other programs"));
    EXPECT_EQ(backend(QStringLiteral("pasteboard")), QStringLiteral("clipboard"));
    for (const char *name : {"haptics", "sharing", "automation"}) {
        EXPECT_EQ(backend(QLatin1StringView(name)), QStringLiteral("none")) << name;
        EXPECT_FALSE(service(QLatin1StringView(name)).value(QStringLiteral("live")).toBool()) << name;
        EXPECT_FALSE(service(QLatin1StringView(name)).value(QStringLiteral("detail")).toString().isEmpty()) << name;
    }

    // The open panel captured through its own rendering: a picture of its size with its drawing.
    EXPECT_EQ(backend(QStringLiteral("windowCapture")), QStringLiteral("own-rendering"));
    ASSERT_EQ(m_session->command(QStringLiteral("expand")).status, 200);
    LoopbackClient::Reply captured;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        captured = m_session->request("GET", "/render?surface=live-notch-compositor");
        return captured.status == 200;
    })) << captured.body.constData();
    const QImage image = QImage::fromData(captured.body, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.height(), 100);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 2);
}

TEST_F(LinuxHostAppTest, TheStateSpeaksThisDesktopWithItsServicesAndWithoutThem)
{
    for (const QString &bus : {DesktopPeers::sessionAddress(), QStringLiteral("disabled:")}) {
        SCOPED_TRACE(bus.toStdString());
        startApp(bus);
        // Every service has answered or failed once the system readings carry their messages.
        EXPECT_TRUE(AppProcess::waitUntil([&] {
            return !m_session->state()
                        .value(QStringLiteral("system"))
                        .toObject()
                        .value(QStringLiteral("capabilityMessages"))
                        .toObject()
                        .isEmpty();
        }));
        const QStringList texts = DesktopWords::strings(m_session->state(), QStringLiteral("/state"));
        EXPECT_GT(texts.size(), 20);
        EXPECT_EQ(DesktopWords::foreign(texts), QStringList()) << "texts that name another system";
        m_session.reset();
    }
}

TEST_F(LinuxHostAppTest, LaunchAtLoginIsServedByAnAutostartEntryInTheUsersConfiguration)
{
    startApp();
    // Only the release application registers, so the entry is checked where the host serves it
    // from (named after the desktop entry); AutostartLoginItemTest writes and removes it.
    const QJsonObject state = m_session->state();
    const QJsonObject loginItem = service(QStringLiteral("launchAtLogin"));
    EXPECT_EQ(loginItem.value(QStringLiteral("backend")).toString(), QStringLiteral("autostart"));
    EXPECT_EQ(loginItem.value(QStringLiteral("detail")).toString(),
              m_root.filePath(QStringLiteral("config/autostart/")
                              + state.value(QStringLiteral("bundleIdentifier")).toString()
                              + QStringLiteral(".desktop")));
}

TEST_F(LinuxHostAppTest, TheDevicePositionComesFromGeoClueWhichIsFollowedAsItComesAndGoes)
{
    DesktopPeers::Bus *system = m_peers->startBus(QStringLiteral("dbus/system.conf"));
    ASSERT_NE(system, nullptr);
    QProcess *geoclue = m_peers->startGeoClue(system->address);
    ASSERT_NE(geoclue, nullptr);
    startApp(DesktopPeers::sessionAddress(), system->address);
    const auto located = [&](bool live) {
        return AppProcess::waitUntil(
            [&] {
                const QJsonObject location = service(QStringLiteral("location"));
                return location.value(QStringLiteral("backend")).toString() == QLatin1StringView("geoclue")
                    && location.value(QStringLiteral("live")).toBool() == live;
            },
            10000);
    };
    EXPECT_TRUE(located(true)) << QJsonDocument(service(QStringLiteral("location"))).toJson().toStdString();
    m_peers->killProcess(geoclue);
    EXPECT_TRUE(located(false));
    ASSERT_NE(m_peers->startGeoClue(system->address), nullptr);
    EXPECT_TRUE(located(true));
}

TEST_F(LinuxHostAppTest, ACoverWithThousandsOfScansCostsNoCPUAndQuitWaitsForNoDecode)
{
    // The player hands out the cover beside its file as a file:// artUrl; an ordinary
    // progressive cover shows.
    ASSERT_TRUE(m_peers->setCover(progressiveJpeg(QSize(640, 640))));
    DesktopPeers::Player *plain = m_peers->startPlayer(QStringLiteral("Plain Cover"));
    ASSERT_NE(plain, nullptr);
    const auto artUrl = [&](const DesktopPeers::Player &player) {
        const QVariant metadata = m_peers->playerProperty(player, QStringLiteral("Metadata"));
        const QVariantMap map = metadata.canConvert<QDBusArgument>()
            ? qdbus_cast<QVariantMap>(metadata.value<QDBusArgument>())
            : metadata.toMap();
        return map.value(QStringLiteral("mpris:artUrl")).toString();
    };
    ASSERT_TRUE(AppProcess::waitUntil([&] { return artUrl(*plain).endsWith(QStringLiteral("/cover.jpg")); }, 5000))
        << artUrl(*plain).toStdString();
    startApp();
    const auto artworkShown = [&] { return m_session->state().value(QStringLiteral("artworkAvailable")).toBool(); };
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return titled(m, "Plain Cover"); }));
    ASSERT_TRUE(AppProcess::waitUntil(artworkShown, 10000));
    m_peers->killPlayer(plain);
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return !m.value(QStringLiteral("available")).toBool(); }));

    // The next one's cover is a flat 4096-pixel square, within the size bound, whose last scan
    // repeats 3,000 times: tens of seconds of decoding in a file of about a hundred kilobytes.
    const QByteArray bomb = progressiveJpeg(QSize(4096, 4096), 3000, true);
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), MprisArtwork::MaximumBytes / 4) << "well within the byte limit";
    ASSERT_TRUE(m_peers->setCover(bomb));
    DesktopPeers::Player *heavy = m_peers->startPlayer(QStringLiteral("Heavy Cover"));
    ASSERT_NE(heavy, nullptr);
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return titled(m, "Heavy Cover"); }))
        << QJsonDocument(media()).toJson().toStdString();
    // The earlier cover goes with its track; the refused one never takes its place.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !artworkShown(); }, 5000));

    // Over two seconds the program stays near rest rather than burning a core on the cover.
    const double before = m_session->process().processorSeconds();
    ASSERT_GE(before, 0);
    QTest::qWait(2000);
    const double used = m_session->process().processorSeconds() - before;
    RecordProperty("cpuMsOverTwoSeconds", int(used * 1000));
    EXPECT_LT(used, 0.6);
    EXPECT_FALSE(artworkShown());
    EXPECT_TRUE(titled(media(), "Heavy Cover"));

    // Quit completes at once, not after the tens of seconds of decoding: within a bound that holds
    // on a loaded machine in a sanitized build.
    QElapsedTimer quitting;
    quitting.start();
    ASSERT_TRUE(m_session->process().sendSignal(SIGTERM));
    EXPECT_TRUE(m_session->process().waitForFinished(10000));
    RecordProperty("quitMs", int(quitting.elapsed()));
    EXPECT_LT(quitting.elapsed(), 5000);
}
