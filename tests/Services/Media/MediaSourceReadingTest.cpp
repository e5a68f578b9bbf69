#include "Models/PlaybackClock.h"
#include "Platform/MediaPrograms.h"
#include "Platform/Simulated/SimulatedApplications.h"
#include "Services/Media/MediaController.h"
#include "TestSupport/PlainNowPlayingSource.h"
#include "TestSupport/VirtualTime.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

// The media controller reading a host's own now-playing source (the desktop's MPRIS players,
// say): one typed record, read when the source announces a change, commands handed back typed.
namespace {

using Kind = NowPlayingCommand::Kind;

NowPlayingRecord track(const QString &title = QStringLiteral("Song"), const QString &item = QStringLiteral("/track/1"))
{
    NowPlayingRecord record;
    record.title = title;
    record.artist = QStringLiteral("Artist");
    record.album = QStringLiteral("Album");
    record.duration = 200;
    record.itemID = item;
    record.playing = true;
    record.defaultRate = 1;
    record.commands = Kind::togglePlayPause | Kind::play | Kind::pause | Kind::next | Kind::previous | Kind::seek
        | Kind::rate;
    record.rates = {0.5, 1.0, 2.0};
    record.player.identifier = QStringLiteral("org.example.Player");
    return record;
}

class MediaSourceReadingTest : public ::testing::Test
{
protected:
    MediaSourceReadingTest() : applications(time), media(time, time, platform())
    {
        applications.setApplications(
            {{QStringLiteral("org.example.Player"), QStringLiteral("Example Player"), 0,
              QStringLiteral("/usr/share/applications/org.example.Player.desktop"), std::nullopt, true}});
    }

    Platform platform()
    {
        Platform p;
        p.nowPlayingSource = &source;
        p.applications = &applications;
        p.mediaPrograms = &programs;
        return p;
    }

    // A record sampled now, `elapsed` seconds in, at `rate`.
    NowPlayingRecord sampled(NowPlayingRecord record, double elapsed, double rate = 1)
    {
        record.position = {elapsed, time.uptime(), record.playing ? rate : 0};
        return record;
    }

    // Reading with both switches off: a host's own source needs neither.
    void startReading()
    {
        media.start(false, false);
        time.runPending();
    }

    VirtualTime time;
    PlainNowPlayingSource source;
    SimulatedApplications applications;
    MediaPrograms programs;
    MediaController media;
};

} // namespace

TEST_F(MediaSourceReadingTest, AnAnnouncedRecordIsPublishedAtOnceAndTheClockRunsItOnWithoutAnyRead)
{
    startReading();
    source.set(sampled(track(), 10, 1.5));

    const MediaState &state = media.state();
    EXPECT_TRUE(state.available);
    EXPECT_EQ(state.title, QStringLiteral("Song"));
    EXPECT_EQ(state.source, QStringLiteral("Example Player"));
    EXPECT_EQ(state.sourceBundleIdentifier, QStringLiteral("org.example.Player"));
    EXPECT_EQ(state.contentItemIdentifier, QStringLiteral("/track/1"));
    EXPECT_TRUE(state.isPlaying);
    EXPECT_DOUBLE_EQ(state.elapsed, 10);
    EXPECT_EQ(state.playbackSpeed, 1.5);
    EXPECT_EQ(state.metadataBackend, QStringLiteral("mediaremote"));
    EXPECT_FALSE(media.errorMessage());

    // The player says nothing for a minute: nothing is read again, yet the position runs on at
    // the player's rate.
    const quint64 reads = media.playback().receivedSamples();
    time.advanceSeconds(60);
    EXPECT_EQ(media.playback().receivedSamples(), reads);
    EXPECT_NEAR(media.playback().elapsed(), 10 + 60 * 1.5, 1e-6);
}

TEST_F(MediaSourceReadingTest, ThePlayerIsNamedByItsApplicationElseByItselfAndNeverByAnIdentifier)
{
    startReading();
    const struct
    {
        const char *identifier;
        const char *name;
        const char *shown;
    } cases[] = {
        {"org.example.Player", "example", "Example Player"},
        {"com.spotify.client", "Spotify", "Spotify"},
        {"com.spotify.client", "", ""},
        {"mpv", "", ""},
    };
    for (const auto &c : cases) {
        NowPlayingRecord record = sampled(track(), 5);
        record.artist.clear();
        record.player.identifier = QString::fromUtf8(c.identifier);
        record.player.name = QString::fromUtf8(c.name);
        source.set(record);
        ASSERT_TRUE(media.state().available) << c.identifier;
        EXPECT_EQ(media.state().source, QString::fromUtf8(c.shown)) << c.identifier << " named " << c.name;
        EXPECT_EQ(media.state().sourceBundleIdentifier, QString::fromUtf8(c.identifier));
    }
}

TEST_F(MediaSourceReadingTest, ASourceThatAnnouncesNothingIsPolled)
{
    source.announces = false;
    startReading();
    EXPECT_FALSE(media.state().available);
    source.set(sampled(track(), 0));
    EXPECT_FALSE(media.state().available);
    time.advance(MediaController::IdlePoll + std::chrono::seconds(4));
    EXPECT_TRUE(media.state().available);

    const quint64 reads = media.playback().receivedSamples();
    time.advance(MediaController::PlayingPoll + std::chrono::seconds(1));
    EXPECT_GT(media.playback().receivedSamples(), reads);
}

TEST_F(MediaSourceReadingTest, WhatARecordOffersDecidesWhatTheStateOffers)
{
    const struct
    {
        const char *name;
        std::function<void(NowPlayingRecord &)> change;
        bool seek;
        bool speed;
        bool playPause;
    } cases[] = {
        {"everything", [](NowPlayingRecord &) {}, true, true, true},
        {"no item identifier", [](NowPlayingRecord &r) { r.itemID.clear(); }, false, false, true},
        {"blank item identifier", [](NowPlayingRecord &r) { r.itemID = QStringLiteral("  "); }, false, false, true},
        {"unknown duration", [](NowPlayingRecord &r) { r.duration = 0; }, false, true, true},
        {"no seek", [](NowPlayingRecord &r) { r.commands &= ~NowPlayingCommands(Kind::seek); }, false, true, true},
        {"no rates", [](NowPlayingRecord &r) { r.rates.clear(); }, true, false, true},
        {"no control", [](NowPlayingRecord &r) { r.commands = {}; }, false, false, false},
        {"no player", [](NowPlayingRecord &r) { r.player.identifier.clear(); }, false, false, false},
    };
    startReading();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NowPlayingRecord record = sampled(track(QString::fromLatin1(c.name)), 5);
        c.change(record);
        source.set(record);
        ASSERT_TRUE(media.state().available);
        EXPECT_EQ(media.state().supportsSeek, c.seek);
        EXPECT_EQ(media.state().supportsPlaybackSpeed, c.speed);
        EXPECT_EQ(media.state().supportsPlayPause, c.playPause);
    }
}

TEST_F(MediaSourceReadingTest, APausedPlayerStandsStillAndShowsTheRateItWouldPlayAt)
{
    startReading();
    NowPlayingRecord paused = track();
    paused.playing = false;
    paused.defaultRate = 2;
    source.set(sampled(paused, 30, 2));
    EXPECT_FALSE(media.state().isPlaying);
    EXPECT_EQ(media.state().playbackSpeed, 2.0);
    time.advanceSeconds(20);
    EXPECT_DOUBLE_EQ(media.playback().elapsed(), 30);
}

TEST_F(MediaSourceReadingTest, ARemovedPlayersRecordClearsAndTheReasonNamesThePlayersLeft)
{
    startReading();
    source.players = {QStringLiteral("Example Player")};
    source.set(sampled(track(), 5));
    ASSERT_TRUE(media.state().available);

    source.set(std::nullopt);
    EXPECT_FALSE(media.state().available);
    EXPECT_TRUE(media.state().title.isEmpty());
    EXPECT_EQ(media.errorMessage(), QStringLiteral("No media player is playing. Players seen: Example Player."));

    source.players.clear();
    source.set(std::nullopt);
    EXPECT_EQ(media.errorMessage(), QStringLiteral("No media player is running."));

    // The source's bus goes away: said so, and announced like any change.
    source.available = false;
    source.set(sampled(track(), 5));
    EXPECT_FALSE(media.state().available);
    EXPECT_EQ(media.errorMessage(),
              QStringLiteral("Media players cannot be reached: the session bus is not connected."));
}

TEST_F(MediaSourceReadingTest, APreferredPlayerHidesEveryOtherOne)
{
    startReading();
    media.setPreferredSource(QStringLiteral("spotify"));
    // The source is told whom to follow, so a paused preferred player is not passed over for one
    // that plays.
    EXPECT_EQ(source.preferredPlayer, QStringLiteral("com.spotify.client"));
    source.set(sampled(track(), 5));
    EXPECT_FALSE(media.state().available);

    NowPlayingRecord spotify = sampled(track(QStringLiteral("Streamed")), 5);
    spotify.player.identifier = QStringLiteral("com.spotify.client");
    spotify.playing = false;
    source.set(spotify);
    EXPECT_TRUE(media.state().available);
    EXPECT_EQ(media.state().title, QStringLiteral("Streamed"));
    EXPECT_TRUE(media.state().supportsPlayPause);

    media.setPreferredSource(QStringLiteral("system"));
    EXPECT_EQ(source.preferredPlayer, std::nullopt);
}

TEST_F(MediaSourceReadingTest, WithAPreferredPlayerTheReasonForNothingShownIsAboutThatPlayer)
{
    startReading();
    const struct
    {
        const char *what;
        QString preferred;
        QStringList players;
        QString reason;
    } cases[] = {
        {"preferred one running without a track",
         QStringLiteral("spotify"),
         {QStringLiteral("mpv"), QStringLiteral("Spotify")},
         QStringLiteral("Spotify has no track loaded. Play something in Spotify.")},
        {"preferred one not running while another plays",
         QStringLiteral("spotify"),
         {QStringLiteral("mpv")},
         QStringLiteral("Spotify is not running. Open Spotify, or choose Any player as the preferred player in "
                        "Tessaryn Settings > Media.")},
        {"any player",
         QStringLiteral("system"),
         {QStringLiteral("mpv")},
         QStringLiteral("No media player is playing. Players seen: mpv.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        media.setPreferredSource(c.preferred);
        source.players = c.players;
        source.set(std::nullopt);
        EXPECT_FALSE(media.state().available);
        EXPECT_EQ(media.errorMessage(), c.reason);
    }
}

TEST_F(MediaSourceReadingTest, CommandsReachThePlayerTypedOnlyWhileItStillPlaysTheItemShown)
{
    startReading();
    source.set(sampled(track(), 5));

    media.playPause();
    media.next();
    ASSERT_EQ(source.sent.size(), 2);
    EXPECT_EQ(source.sent.at(0), NowPlayingCommand::of(Kind::togglePlayPause));
    EXPECT_EQ(source.sent.at(1), NowPlayingCommand::of(Kind::next));
    EXPECT_FALSE(media.errorMessage());

    // A seek past the end lands at the end; a speed is one the player offers.
    EXPECT_TRUE(media.seek(500, media.state().seekTarget));
    EXPECT_EQ(source.sent.last(), NowPlayingCommand::seek(200));
    EXPECT_TRUE(media.setPlaybackSpeed(2, QStringLiteral("org.example.Player"), QStringLiteral("/track/1")));
    EXPECT_EQ(source.sent.last(), NowPlayingCommand::rate(2));

    // The player refuses.
    source.accepts = false;
    media.previous();
    EXPECT_EQ(media.errorMessage(), QStringLiteral("The player rejected the media command."));
    source.accepts = true;

    // A command the player does not take now is not sent.
    NowPlayingRecord noNext = sampled(track(), 5);
    noNext.commands &= ~NowPlayingCommands(Kind::next);
    source.current = noNext;
    const qsizetype sent = source.sent.size();
    media.next();
    EXPECT_EQ(source.sent.size(), sent);
    EXPECT_EQ(media.errorMessage(), QStringLiteral("This source does not enable that media command."));

    // Another player took over before the record was read again: nothing reaches it.
    NowPlayingRecord other = sampled(track(QStringLiteral("Other")), 5);
    other.player.identifier = QStringLiteral("org.example.Other");
    source.current = other;
    media.playPause();
    EXPECT_FALSE(media.seek(20, std::nullopt));
    EXPECT_EQ(source.sent.size(), sent);

    // The same player moved to another item: a seek aimed at the old one is refused.
    source.set(sampled(track(QStringLiteral("Song"), QStringLiteral("/track/1")), 5));
    source.current = sampled(track(QStringLiteral("Song"), QStringLiteral("/track/2")), 5);
    EXPECT_FALSE(media.seek(20, std::nullopt));
    EXPECT_FALSE(media.setPlaybackSpeed(2, QStringLiteral("org.example.Player"), QStringLiteral("/track/1")));
    EXPECT_EQ(source.sent.size(), sent);
}

TEST_F(MediaSourceReadingTest, OpenPlayerRaisesThePlayerItReadsAndNeverStartsASecondOne)
{
    startReading();
    NowPlayingRecord raisable = sampled(track(), 5);
    raisable.commands |= Kind::raise;
    source.set(raisable);
    ASSERT_TRUE(media.state().available);

    media.openPlayer();
    ASSERT_FALSE(source.sent.isEmpty());
    EXPECT_EQ(source.sent.last(), NowPlayingCommand::of(Kind::raise));
    EXPECT_FALSE(media.errorMessage());

    // A player that cannot be raised (an audio-only one) says so; its application's entry, which
    // would start a second, empty player, is left alone.
    source.set(sampled(track(), 6));
    const qsizetype sent = source.sent.size();
    media.openPlayer();
    time.runPending();
    EXPECT_EQ(source.sent.size(), sent);
    EXPECT_EQ(media.errorMessage(), QStringLiteral("Example Player cannot be brought to the front."));
    EXPECT_TRUE(media.openPlayerFailed()) << "the reason is Open Player's own";
    EXPECT_TRUE(applications.opened().isEmpty());

    // Another player took over before the record was read again: nothing is raised.
    NowPlayingRecord other = raisable;
    other.player.identifier = QStringLiteral("org.example.Other");
    source.current = other;
    media.openPlayer();
    EXPECT_EQ(source.sent.size(), sent);
    EXPECT_EQ(media.errorMessage(),
              QStringLiteral("The active media source changed. Refresh before using this command."));
    EXPECT_TRUE(media.openPlayerFailed());
    EXPECT_TRUE(applications.opened().isEmpty());

    // The same text from a transport command is no longer Open Player's, and that is announced
    // though the text stays.
    QSignalSpy origin(&media, &MediaController::openPlayerFailedChanged);
    media.next();
    EXPECT_EQ(media.errorMessage(),
              QStringLiteral("The active media source changed. Refresh before using this command."));
    EXPECT_FALSE(media.openPlayerFailed());
    ASSERT_EQ(origin.size(), 1);
    EXPECT_FALSE(origin.first().first().toBool());
}
