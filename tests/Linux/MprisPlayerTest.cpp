#include "Platform/Linux/MprisPlayer.h"

#include "Base/Text.h"
#include "Platform/Linux/MprisNowPlaying.h"
#include "TestSupport/VirtualTime.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

// One player's properties as they come off the bus, fed in directly: what is kept, what is
// refused, and when a change is news. The bus here is not connected, so nothing is sent.

namespace {

class MprisPlayerTest : public ::testing::Test
{
protected:
    MprisPlayerTest()
        : m_player(QDBusConnection(QStringLiteral("mpris-player-test-none")),
                   QStringLiteral("org.mpris.MediaPlayer2.vlc.instance4242"), m_time)
    {
        QObject::connect(&m_player, &MprisPlayer::changed, [this] { ++m_changes; });
    }

    static QVariantMap playing(const QString &title, qint64 position)
    {
        const QVariantMap metadata{
            {QStringLiteral("xesam:title"), title},
            {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Miles Davis"), QStringLiteral("Bill Evans")}},
            {QStringLiteral("xesam:album"), QStringLiteral("Kind of Blue")},
            {QStringLiteral("mpris:length"), qlonglong(337'500'000)},
            {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/vlc/1")))},
        };
        return {{QStringLiteral("Metadata"), metadata}, {QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                {QStringLiteral("Rate"), 1.0},          {QStringLiteral("Position"), qlonglong(position)},
                {QStringLiteral("CanControl"), true},   {QStringLiteral("CanPause"), true},
                {QStringLiteral("CanSeek"), true}};
    }

    VirtualTime m_time;
    MprisPlayer m_player;
    int m_changes = 0;
};

} // namespace

TEST_F(MprisPlayerTest, KeepsTheTrackAndCarriesThePositionAtItsRate)
{
    m_player.applyPlayerProperties(playing(QStringLiteral("Blue in Green"), 12'000'000));
    const MprisPlayer::State &state = m_player.state();
    EXPECT_EQ(state.track.title, QStringLiteral("Blue in Green"));
    EXPECT_EQ(state.track.artist, QStringLiteral("Miles Davis, Bill Evans"));
    EXPECT_EQ(state.track.trackID, QStringLiteral("/org/vlc/1"));
    EXPECT_EQ(state.track.length, 337'500'000);
    EXPECT_TRUE(m_player.isPlaying());

    // A player that never announces its position is carried forward, at double rate too.
    m_time.advance(std::chrono::seconds(3));
    EXPECT_EQ(m_player.position(), 15'000'000);
    m_player.applyPlayerProperties({{QStringLiteral("Rate"), 2.0}});
    m_time.advance(std::chrono::seconds(2));
    EXPECT_EQ(m_player.position(), 19'000'000);
    // Paused, it stays put; it never runs past the end.
    m_player.applyPlayerProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}});
    m_time.advance(std::chrono::seconds(10));
    EXPECT_EQ(m_player.position(), 19'000'000);
    m_player.applyPlayerProperties({{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                                    {QStringLiteral("Position"), qlonglong(337'000'000)}});
    m_time.advance(std::chrono::seconds(10));
    EXPECT_EQ(m_player.position(), 337'500'000);
}

TEST_F(MprisPlayerTest, RepeatedChangesAndPositionTicksAreNoNews)
{
    m_player.applyPlayerProperties(playing(QStringLiteral("So What"), 0));
    ASSERT_EQ(m_changes, 1);
    // The same change sent twice, as some players do.
    m_player.applyPlayerProperties(playing(QStringLiteral("So What"), 0));
    EXPECT_EQ(m_changes, 1);
    // A player that announces every tick of its position, on time.
    for (int tick = 1; tick <= 20; ++tick) {
        m_time.advance(std::chrono::milliseconds(250));
        m_player.applyPlayerProperties({{QStringLiteral("Position"), qlonglong(tick) * 250'000}});
    }
    EXPECT_EQ(m_changes, 1);
    // A jump is news, whether announced as a position or by Seeked.
    m_player.applyPlayerProperties({{QStringLiteral("Position"), qlonglong(200'000'000)}});
    EXPECT_EQ(m_changes, 2);
    EXPECT_EQ(m_player.position(), 200'000'000);
}

TEST_F(MprisPlayerTest, HostileValuesAreRefusedOrBounded)
{
    m_player.applyPlayerProperties(playing(QStringLiteral("Freddie Freeloader"), 1'000'000));
    const MprisPlayer::State before = m_player.state();

    // Wrong types, unknown states, absurd numbers: every one ignored.
    m_player.applyPlayerProperties({
        {QStringLiteral("Metadata"), QStringLiteral("not a dictionary")},
        {QStringLiteral("PlaybackStatus"), QStringLiteral("Exploding")},
        {QStringLiteral("Rate"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("MaximumRate"), -4.0},
        {QStringLiteral("CanSeek"), QStringLiteral("yes")},
        {QStringLiteral("LoopStatus"), QStringLiteral("Forever")},
        {QStringLiteral("Shuffle"), 1},
    });
    EXPECT_EQ(m_player.state(), before);

    // Texts are stripped and bounded; a track id that is too long or holds controls is dropped, and
    // a length beyond a week is held at a week.
    const QVariantMap metadata{
        {QStringLiteral("xesam:title"), QString(QStringLiteral("All\x1b[2J \u202EBlues\n") + QString(100'000, u'!'))},
        {QStringLiteral("xesam:artist"), 42},
        {QStringLiteral("mpris:trackid"), QString(5000, u'/')},
        {QStringLiteral("mpris:length"), std::numeric_limits<qlonglong>::max()},
        {QStringLiteral("mpris:artUrl"), QStringLiteral("file:///tmp/a\nb.png")},
    };
    m_player.applyPlayerProperties({{QStringLiteral("Metadata"), metadata}});
    const MprisPlayer::Track &track = m_player.state().track;
    EXPECT_TRUE(track.title.startsWith(QStringLiteral("All[2J Blues\n!")));
    EXPECT_EQ(track.title.size(), Text::MaximumOutsideLength);
    EXPECT_EQ(track.artist, QString());
    EXPECT_EQ(track.trackID, QString());
    EXPECT_EQ(track.length, qint64(7) * 24 * 3600 * 1000000);
    EXPECT_EQ(track.artUrl, QString());
    // Without a track id there is nothing to seek in safely.
    EXPECT_FALSE(m_player.setPosition(1'000'000));
}

TEST(MprisNowPlayingTest, OffersOnlyRatesThePlayerAllows)
{
    EXPECT_EQ(MprisNowPlaying::offeredRates(0.01, 100), (QList<double>{0.5, 0.75, 1.0, 1.25, 1.5, 2.0}));
    EXPECT_EQ(MprisNowPlaying::offeredRates(1.0, 1.5), (QList<double>{1.0, 1.25, 1.5}));
    // A player with one fixed rate offers none.
    EXPECT_TRUE(MprisNowPlaying::offeredRates(1.0, 1.0).isEmpty());
    EXPECT_TRUE(MprisNowPlaying::offeredRates(1.9, 1.95).isEmpty());
}
