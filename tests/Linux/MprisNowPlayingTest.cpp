#include "Platform/Linux/MprisNowPlaying.h"

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "DesktopPeers.h"
#include "Platform/Linux/MprisPlayer.h"
#include "Platform/Linux/MprisPlayers.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

// The MPRIS source against a stand-in player on a private session bus: what its record says,
// when it is announced, and what happens as the player and the bus go.

namespace {

// A player on its own connection to the bus, serving its properties from plain values and
// announcing the changes a test makes with PropertiesChanged, as a player does.
class StandInPlayer final : public QDBusVirtualObject
{
public:
    StandInPlayer(const QString &address, const QString &name)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("standin-") + QUuid::createUuid().toString())),
          m_name(name)
    {
    }
    ~StandInPlayer() override
    {
        // Taken off first, so that the connection no longer holds a pointer to this object while
        // it is being destroyed.
        m_bus.unregisterObject(MprisPlayer::pathName());
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    // Puts the player on the bus with these properties. False means that the object or the name
    // could not be registered, for example because the name is already owned.
    bool start(const QVariantMap &player)
    {
        m_player = player;
        // The object comes before the name: the name is what makes a player appear, and whoever
        // then asks for its properties must find something that answers.
        return m_bus.registerVirtualObject(MprisPlayer::pathName(), this) && m_bus.registerService(m_name);
    }
    // Leaves the bus without a word.
    void leave() { m_bus.unregisterService(m_name); }

    // Merges the changed values into the stored ones and announces just those. Keys that are not
    // mentioned keep their value, and an interface other than the root one means the player's.
    void change(const QVariantMap &changed, const QString &interface = MprisPlayer::playerInterface())
    {
        QVariantMap &properties = interface == MprisPlayer::rootInterface() ? m_root : m_player;
        // Stored before the signal is sent, so that a GetAll prompted by the signal already reads
        // the new values.
        for (auto it = changed.begin(); it != changed.end(); ++it)
            properties.insert(it.key(), it.value());
        QDBusMessage signal = QDBusMessage::createSignal(MprisPlayer::pathName(),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The arguments PropertiesChanged calls for, in order: the interface, the changed values,
        // and the names of properties that are invalidated without a value, here none.
        signal << interface << changed << QStringList();
        m_bus.send(signal);
    }
    // The methods called on the root and the player interface, in order.
    const QStringList &rootCalls() const { return m_rootCalls; }
    // Calls are recorded and answered but carry out nothing: after a Play the stored
    // PlaybackStatus is still what the test put there.
    const QStringList &playerCalls() const { return m_playerCalls; }

    QString introspect(const QString &) const override { return {}; }
    // Answers what is sent to the player's path. True means that a reply has been sent; false
    // leaves the message to QtDBus as not handled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == MprisPlayer::rootInterface()) {
            m_rootCalls.append(message.member());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == MprisPlayer::playerInterface()) {
            m_playerCalls.append(message.member());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != QLatin1StringView("org.freedesktop.DBus.Properties"))
            return false;
        // value() gives an empty string when the argument is missing, and that is then served as
        // the player interface.
        const QString interface = message.arguments().value(0).toString();
        if (message.member() == QLatin1StringView("GetAll")) {
            connection.send(message.createReply(
                QVariant::fromValue(interface == MprisPlayer::rootInterface() ? m_root : m_player)));
        } else if (message.member() == QLatin1StringView("Get")) {
            // Looks among the player's properties whichever interface was asked for. The value is
            // the stored one, so Position does not advance here by itself.
            const QVariant value = m_player.value(message.arguments().value(1).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        } else {
            // Other members, Set among them, get an empty reply and change nothing.
            connection.send(message.createReply());
        }
        return true;
    }

private:
    QDBusConnection m_bus;
    QString m_name;
    QVariantMap m_player;
    // There is no CanRaise to begin with; a test that wants the player raised adds it through
    // change().
    QVariantMap m_root{{QStringLiteral("Identity"), QStringLiteral("Stand-in")}};
    QStringList m_rootCalls;
    QStringList m_playerCalls;
};

// A track as MPRIS describes it. The length is in microseconds, so 60'000'000 is the 60 seconds a
// record shows, and the track id is sent as a D-Bus object path, not as a string.
QVariantMap metadata(const QString &title, const QString &track, const QString &artUrl = {})
{
    QVariantMap metadata{{QStringLiteral("xesam:title"), title},
                         {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Artist")}},
                         {QStringLiteral("mpris:length"), qlonglong(60'000'000)},
                         {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track))}};
    // Without a cover the key is left out altogether instead of being sent as an empty link.
    if (!artUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);
    return metadata;
}

// A player in the middle of a track: 10 seconds in, at double speed. It says it can play, pause
// and seek, and says nothing of next, previous or shuffle, which the first test relies on.
QVariantMap playing(const QString &title, const QString &artUrl = {})
{
    return {{QStringLiteral("Metadata"), metadata(title, QStringLiteral("/track/1"), artUrl)},
            {QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
            {QStringLiteral("Rate"), 2.0},
            {QStringLiteral("Position"), qlonglong(10'000'000)},
            {QStringLiteral("CanControl"), true},
            {QStringLiteral("CanPlay"), true},
            {QStringLiteral("CanPause"), true},
            {QStringLiteral("CanSeek"), true}};
}

class MprisSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_DESKTOP_PEERS();
        m_peers = std::make_unique<DesktopPeers>();
        m_bus = m_peers->startBus();
        ASSERT_NE(m_bus, nullptr);
        m_connection = QStringLiteral("mpris-source-") + QUuid::createUuid().toString();
        // The connection is opened by name, and TearDown() needs the same name to close it.
        m_players = std::make_unique<MprisPlayers>(QDBusConnection::connectToBus(m_bus->address, m_connection),
                                                   m_clock);
        m_source = std::make_unique<MprisNowPlaying>(*m_players, m_clock, m_scheduler);
        QObject::connect(m_source.get(), &NowPlayingSource::changed, [this] { ++m_announced; });
        // It is connected now but owns no player name yet, so each test starts with no player
        // present and decides when one appears.
        m_player = std::make_unique<StandInPlayer>(m_bus->address, QStringLiteral("org.mpris.MediaPlayer2.standin"));
    }

    // Runs after a skipped or failed SetUp() too, when some of these are still null. The source
    // goes before the players it refers to, and the bus process goes last, after the connections
    // to it have been given up.
    void TearDown() override
    {
        m_player.reset();
        m_source.reset();
        m_players.reset();
        QDBusConnection::disconnectFromBus(m_connection);
        m_peers.reset();
    }

    // Asks for a fresh record each time until the condition holds, or gives up after five seconds
    // and returns false. The condition is handed an empty optional while nothing plays and has to
    // cope with it.
    bool waitForRecord(const std::function<bool(const std::optional<NowPlayingRecord> &)> &condition)
    {
        return AppProcess::waitUntil([&] { return condition(m_source->record()); }, 5000);
    }
    static bool titled(const std::optional<NowPlayingRecord> &record, const char *title)
    {
        return record && record->title == QLatin1StringView(title);
    }

    // The clock is declared first because the scheduler is constructed from it, and both outlive
    // the source, which is given them as well.
    SystemClock m_clock;
    QtScheduler m_scheduler{m_clock};
    std::unique_ptr<DesktopPeers> m_peers;
    DesktopPeers::Bus *m_bus = nullptr;
    QString m_connection;
    std::unique_ptr<MprisPlayers> m_players;
    std::unique_ptr<MprisNowPlaying> m_source;
    std::unique_ptr<StandInPlayer> m_player;
    // Goes up by one for each changed() signal. Tests compare it with an earlier reading, since
    // the player's arrival is announced as well.
    int m_announced = 0;
};

} // namespace

TEST_F(MprisSourceTest, ThePlayersStateIsTheRecordAndItsPositionRunsOnAtItsRateUnannounced)
{
    ASSERT_TRUE(m_player->start(playing(QStringLiteral("One"))));
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "One"); }));
    EXPECT_TRUE(m_source->isAvailable());
    EXPECT_TRUE(m_source->announcesChanges());
    EXPECT_EQ(m_source->playerNames(), QStringList{QStringLiteral("Stand-in")});

    // A copy, to be compared with a later record once time has passed.
    const NowPlayingRecord first = *m_source->record();
    EXPECT_EQ(first.artist, QStringLiteral("Artist"));
    EXPECT_DOUBLE_EQ(first.duration, 60);
    EXPECT_EQ(first.itemID, QStringLiteral("/track/1"));
    EXPECT_TRUE(first.playing);
    EXPECT_DOUBLE_EQ(first.position.rate, 2);
    EXPECT_EQ(first.player.identifier, QStringLiteral("standin"));
    EXPECT_EQ(first.player.name, QStringLiteral("Stand-in"));
    using Kind = NowPlayingCommand::Kind;
    EXPECT_TRUE(first.takes(Kind::togglePlayPause) && first.takes(Kind::seek));
    EXPECT_FALSE(first.takes(Kind::next) || first.takes(Kind::shuffle) || first.takes(Kind::rate));

    // The player says nothing for a while; the position still moves, at twice the time.
    const int announced = m_announced;
    QTest::qWait(1500);
    const NowPlayingRecord later = *m_source->record();
    EXPECT_EQ(m_announced, announced);
    // Measured between the two samples' own timestamps rather than taken as 1.5 seconds, so a wait
    // that overruns does not disturb the comparison.
    const double waited = std::chrono::duration<double>(later.position.sampledAt - first.position.sampledAt).count();
    // Each sample is stamped when its reply arrives, after the stand-in computed it: on a loaded
    // machine that lag reaches a few hundred milliseconds, doubled by the rate. A wrong rate
    // misses by the whole wait, 1.5 s or more.
    EXPECT_NEAR(later.position.elapsed - first.position.elapsed, 2 * waited, 0.5);
    // The first sample projected to the time of the second has to agree with it: 10 seconds at
    // rate 2 is about 13 after 1.5 seconds.
    EXPECT_NEAR(first.position.at(later.position.sampledAt, first.duration), later.position.elapsed, 0.5);

    // It leaves the bus: announced, and nothing plays.
    m_player->leave();
    // Both are required: an announcement beyond those already counted, and an empty record.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_announced > announced && !m_source->record(); }, 5000));
    EXPECT_TRUE(m_source->playerNames().isEmpty());
}

TEST_F(MprisSourceTest, ACoverRewrittenInPlaceForTheNextTrackIsReadAgain)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("cover.jpg"));
    // Truncates and rewrites the same path, so the link stays identical and only the content
    // differs. The file is closed as the lambda returns, before anything reads it.
    const auto write = [&path](const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    const QString link = QUrl::fromLocalFile(path).toString();
    ASSERT_TRUE(write("first cover"));
    ASSERT_TRUE(m_player->start(playing(QStringLiteral("One"), link)));
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "One"); }));
    EXPECT_EQ(m_source->record()->artwork, QByteArray("first cover"));

    // Another read of the same track does not touch the file again.
    ASSERT_TRUE(write("unannounced"));
    // The disk now holds "unannounced", but the track has not changed, so the bytes read earlier
    // are still given.
    EXPECT_EQ(m_source->record()->artwork, QByteArray("first cover"));

    ASSERT_TRUE(write("second cover"));
    // New title and track id, same link: the link alone cannot decide whether a cover is still
    // current.
    m_player->change({{QStringLiteral("Metadata"), metadata(QStringLiteral("Two"), QStringLiteral("/track/2"), link)}});
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "Two"); }));
    EXPECT_EQ(m_source->record()->artwork, QByteArray("second cover"));
}

TEST_F(MprisSourceTest, AFloodOfChangesIsAnnouncedAFewTimesASecondAndEndsOnTheLastOne)
{
    ASSERT_TRUE(m_player->start(playing(QStringLiteral("Start"))));
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "Start"); }));
    // Lets the window opened by the first announcements run out, so that they do not count against
    // the flood.
    QTest::qWait(int(MprisNowPlaying::AnnouncementWindow.count()) + 100);

    const int before = m_announced;
    QElapsedTimer flooding;
    flooding.start();
    for (int i = 0; i < 200; ++i)
        m_player->change({{QStringLiteral("Metadata"),
                           metadata(QStringLiteral("Flood %1").arg(i), QStringLiteral("/track/%1").arg(i))}});
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "Flood 199"); }));
    // Whatever arrived after the burst is announced once, at the end of its window.
    QTest::qWait(int(MprisNowPlaying::AnnouncementWindow.count()) + 200);
    const int announced = m_announced - before;
    // At least one announcement as the flood begins and one for what was held back after it.
    EXPECT_GE(announced, 2);
    // A burst and the rest as one for every window the flood took to arrive (more on a loaded
    // machine), and one window more where it began inside one.
    const qint64 windows = flooding.elapsed() / MprisNowPlaying::AnnouncementWindow.count() + 2;
    // The division rounds down, hence the two extra windows: a flood measured at 3.4 windows is
    // allowed 3 + 2 = 5, each with a full burst and one announcement at its end.
    EXPECT_LE(announced, windows * (MprisNowPlaying::AnnouncementBurst + 1));
    EXPECT_EQ(m_source->record()->title, QStringLiteral("Flood 199"));
}

TEST_F(MprisSourceTest, TheBusGoingAwayIsAnnouncedAndLeavesNothingToRead)
{
    ASSERT_TRUE(m_player->start(playing(QStringLiteral("Doomed"))));
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "Doomed"); }));
    // Read before the bus is killed, so that the announcement waited for below can only be a later
    // one.
    const int announced = m_announced;
    // The whole bus goes, the player still on it: no player says it leaves.
    m_peers->killBus(m_bus);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_announced > announced; }, 5000));
    EXPECT_FALSE(m_source->isAvailable());
    EXPECT_FALSE(m_source->record());
    // With the bus gone a command is refused straight away with false.
    EXPECT_FALSE(m_source->send(NowPlayingCommand::of(NowPlayingCommand::Kind::togglePlayPause)));
}

TEST_F(MprisSourceTest, APlayerIsRaisedOnlyWhereItSaysItCanBe)
{
    using Kind = NowPlayingCommand::Kind;
    // mpv playing audio says it cannot be raised.
    DesktopPeers::Player *mpv = m_peers->startPlayer(QStringLiteral("Audio Only"), false, m_bus->address);
    ASSERT_NE(mpv, nullptr);
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "Audio Only"); }));
    EXPECT_FALSE(m_source->record()->takes(Kind::raise));
    EXPECT_FALSE(m_source->send(NowPlayingCommand::of(Kind::raise)));
    m_peers->killPlayer(mpv);
    ASSERT_TRUE(waitForRecord([](const auto &r) { return !r; }));

    // A player that comes to offer it takes it, and the call reaches its root interface.
    ASSERT_TRUE(m_player->start(playing(QStringLiteral("Windowed"))));
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "Windowed"); }));
    EXPECT_FALSE(m_source->record()->takes(Kind::raise));
    // Announced on the root interface, where CanRaise belongs; the other abilities are the player
    // interface's.
    m_player->change({{QStringLiteral("CanRaise"), true}}, MprisPlayer::rootInterface());
    ASSERT_TRUE(waitForRecord([](const auto &r) { return r && r->takes(Kind::raise); }));
    EXPECT_TRUE(m_source->send(NowPlayingCommand::of(Kind::raise)));
    // send() returns before the call has crossed the bus, so its arrival is waited for. Comparing
    // the whole list also shows that it came just once.
    EXPECT_TRUE(
        AppProcess::waitUntil([&] { return m_player->rootCalls() == QStringList{QStringLiteral("Raise")}; }, 5000));
    // Raising needs no control of playback.
    m_player->change({{QStringLiteral("CanControl"), false}});
    // Asks that a record is still there: losing control of playback must take the commands away,
    // not the player.
    ASSERT_TRUE(waitForRecord([](const auto &r) { return r && !r->takes(Kind::togglePlayPause); }));
    EXPECT_TRUE(m_source->record()->takes(Kind::raise));
}

TEST_F(MprisSourceTest, APreferredPlayerIsFollowedWhilePausedWhateverElsePlays)
{
    using Kind = NowPlayingCommand::Kind;
    ASSERT_TRUE(m_player->start(playing(QStringLiteral("Elsewhere"))));
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "Elsewhere"); }));
    // A second player with a connection of its own, on the same bus as the fixture's.
    StandInPlayer spotify(m_bus->address, QStringLiteral("org.mpris.MediaPlayer2.spotify"));
    QVariantMap paused = playing(QStringLiteral("Paused Stream"));
    paused.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused"));
    ASSERT_TRUE(spotify.start(paused));
    // The record cannot show that the paused player has been noticed, because it follows the one
    // playing; the list of players can.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_players->players().size() == 2; }, 5000));

    const struct
    {
        const char *what;
        // Unset means no preference. An empty string is a preference that matches no player, so it
        // shows nothing.
        std::optional<QString> preferred;
        const char *shown; // null: nothing
    } cases[] = {
        {"any player: the one playing", std::nullopt, "Elsewhere"},
        {"the streaming player, paused", QStringLiteral("com.spotify.client"), "Paused Stream"},
        {"a player that is not there", QStringLiteral("org.example.Absent"), nullptr},
        {"no player named", QString(), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Takes effect at once: the record is read straight after it, without a wait.
        m_source->setPreferredPlayer(c.preferred);
        if (c.shown) {
            EXPECT_TRUE(titled(m_source->record(), c.shown));
        } else {
            EXPECT_FALSE(m_source->record());
        }
    }

    // Chosen, the paused player's record offers play, and play reaches it, not the one playing.
    m_source->setPreferredPlayer(QStringLiteral("com.spotify.client"));
    const std::optional<NowPlayingRecord> chosen = m_source->record();
    ASSERT_TRUE(titled(chosen, "Paused Stream"));
    EXPECT_FALSE(chosen->playing);
    // The bus name ends in "spotify", yet the record carries the same identifier the preference
    // was set with.
    EXPECT_EQ(chosen->player.identifier, QStringLiteral("com.spotify.client"));
    EXPECT_TRUE(chosen->takes(Kind::play));
    EXPECT_TRUE(m_source->send(NowPlayingCommand::of(Kind::play)));
    EXPECT_TRUE(
        AppProcess::waitUntil([&] { return spotify.playerCalls() == QStringList{QStringLiteral("Play")}; }, 5000));
    // Checked after Play has reached the chosen player, so a call sent to the wrong one would have
    // had time to show.
    EXPECT_TRUE(m_player->playerCalls().isEmpty());

    // A new track elsewhere does not take the record away from it.
    m_player->change(
        {{QStringLiteral("Metadata"), metadata(QStringLiteral("Next Elsewhere"), QStringLiteral("/t/2"))}});
    // Waits on the players' own state, not on the record. The record is expected to stay as it is,
    // so checking it before the change arrived would prove nothing.
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            const QList<const MprisPlayer *> players = m_players->players();
            return std::any_of(players.cbegin(), players.cend(), [](const MprisPlayer *player) {
                return player->state().track.title == QStringLiteral("Next Elsewhere");
            });
        },
        5000));
    EXPECT_TRUE(titled(m_source->record(), "Paused Stream"));

    // It leaves: nothing is read, though the other one plays on.
    spotify.leave();
    // The preference stays in force after its player has gone; there is no falling back to another
    // one.
    EXPECT_TRUE(waitForRecord([](const auto &r) { return !r; }));
}

TEST_F(MprisSourceTest, ThePlayersNameIsItsIdentityOnOneLineAndNeverItsBusName)
{
    ASSERT_TRUE(m_player->start(playing(QStringLiteral("One"))));
    ASSERT_TRUE(waitForRecord([](const auto &r) { return titled(r, "One"); }));
    // Each name differs from the one before it, so a wait cannot be satisfied by a value left over
    // from the previous case. In the second, the outer spaces and the control character go, and
    // the line break and tab become one space. The empty identity must give an empty name.
    const struct
    {
        QString identity;
        QString name;
    } cases[] = {
        {QStringLiteral("Spotify"), QStringLiteral("Spotify")},
        {QStringLiteral(" Spotify\n\tFree\u0007 "), QStringLiteral("Spotify Free")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        m_player->change({{QStringLiteral("Identity"), c.identity}}, MprisPlayer::rootInterface());
        EXPECT_TRUE(waitForRecord([&](const auto &r) { return r && r->player.name == c.name; }))
            << "wanted \"" << c.name.toStdString() << "\", read \""
            << (m_source->record() ? m_source->record()->player.name.toStdString() : "no record") << "\"";
        // The identifier comes from the bus name org.mpris.MediaPlayer2.standin, so a changed
        // identity leaves it alone.
        EXPECT_EQ(m_source->record()->player.identifier, QStringLiteral("standin"));
    }
}
