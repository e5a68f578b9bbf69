/*
 * Runs a MediaController on virtual time and checks what it publishes, what it sends to the player
 * and which error it reports. States reach it in two ways: through reads of the simulated
 * framework, or from MediaControllerTestAccess, which applies a state as if a given reader had
 * delivered it. Its timers move only with runPending and advance, so limits can be checked to the
 * millisecond. Several tests unregister the framework's notifications before they change its
 * configuration, which leaves the controller with its old state until the next read.
 */
#include "Services/Media/MediaController.h"

#include "Models/PlaybackClock.h"
#include "Platform/MediaPrograms.h"
#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Platform/Simulated/SimulatedPasteboard.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/NowPlayingRecords.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A playing track for the apply functions. It sets neither a bundle identifier nor an item
// identifier, so tests that depend on one add it.
MediaState playing()
{
    MediaState state;
    state.title = QStringLiteral("Song");
    state.artist = QStringLiteral("Artist");
    state.available = true;
    state.isPlaying = true;
    state.duration = 200;
    state.elapsed = 10;
    state.source = QStringLiteral("Music");
    return state;
}

class MediaControllerTest : public ::testing::Test
{
protected:
    // The framework takes its clock as a function, so its timestamps follow virtual time. The two
    // connections write into one list, which keeps the order in which the announcement and the new
    // state arrive.
    MediaControllerTest()
        : framework(time, [this] { return time.now(); }),
          applications(time),
          media(time, time, platform())
    {
        QObject::connect(&media, &MediaController::objectWillChange, &media, [this] { events.push_back("will"); });
        QObject::connect(&media, &MediaController::stateChanged, &media,
                         [this](const MediaState &) { events.push_back("state"); });
        // Process 501 is the running Music application that the tracks below name by bundle
        // identifier; the published source name comes from this entry.
        applications.setApplications({{QStringLiteral("com.apple.Music"), QStringLiteral("Music"), 501,
                                       QStringLiteral("/Applications/Music.app"), std::nullopt, true}});
    }

    // Hands out pointers to the fixture's members and is called while media is being built, so the
    // members it names must exist by then.
    Platform platform()
    {
        Platform p;
        p.nowPlaying = &framework;
        p.applications = &applications;
        p.pasteboard = &pasteboard;
        p.mediaPrograms = &silentAdapter;
        return p;
    }

    // A packaged adapter that runs and never answers, so the private reader's reasons reach the
    // end of the chain unchanged.
    static MediaPrograms silentAdapterPrograms(const QTemporaryDir &resources)
    {
        // An empty file is enough for the adapter to count as packaged, since the program below
        // does not read it. The function is static because it runs while the fixture's members are
        // still being built.
        QFile adapter(QDir(resources.path()).filePath(QStringLiteral("TessarynMediaAdapter.js")));
        if (adapter.open(QIODevice::WriteOnly))
            adapter.close();
        MediaPrograms programs;
        // Sleeps for 600 seconds of real time, far longer than these tests take, and ignores the
        // arguments added to it.
        programs.osascript = {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 600")}};
        programs.resourceDirectory = resources.path();
        return programs;
    }

    // Music plays a track that offers every command the framework knows.
    SimulatedNowPlaying::Configuration track(const QString &title = QStringLiteral("Song"),
                                             const QString &item = QStringLiteral("ITEM-1"))
    {
        // The timestamp is the virtual time of the call, so the position of 10 seconds counts from
        // there: a playing track read 4 seconds later stands at 14.
        SimulatedNowPlaying::Configuration config;
        config.bundleID = QStringLiteral("com.apple.Music");
        config.isPlaying = true;
        config.info = QVariantMap{
            {nowPlayingKey("Title"), title},
            {nowPlayingKey("Artist"), QStringLiteral("Artist")},
            {nowPlayingKey("Album"), QStringLiteral("Album")},
            {nowPlayingKey("Duration"), 200.0},
            {nowPlayingKey("ElapsedTime"), 10.0},
            {nowPlayingKey("PlaybackRate"), 1.0},
            {nowPlayingKey("Timestamp"), time.now()},
            {nowPlayingKey("ContentItemIdentifier"), item},
            {nowPlayingKey("ExternalContentIdentifier"), QStringLiteral("https://music.example/track/1")}};
        config.supportedCommands = {remoteCommand("TogglePlayPause"), remoteCommand("NextTrack"),
                                    remoteCommand("PreviousTrack"), remoteCommand("SeekToPlaybackPosition"),
                                    rateCommand({0.5, 1.0, 2.0, 16.0})};
        return config;
    }

    // The configuration has to be in place before start, which begins the first read. runPending
    // then delivers what is due without moving the clock, so a configuration with an answer delay
    // needs an advance as well.
    void startPlaying(SimulatedNowPlaying::Configuration config, bool appleScript = false)
    {
        framework.setConfiguration(std::move(config));
        media.start(true, appleScript);
        time.runPending();
    }

    int statePublications() const { return int(std::count(events.begin(), events.end(), std::string("state"))); }
    // The clock takes one sample per pass, even when nothing plays or nothing is published, so
    // samples count passes where publications would not. States applied through the test access
    // add samples too.
    quint64 passes() const { return media.playback().receivedSamples(); }

    // The order of these members matters. The adapter's programs need the temporary directory, and
    // the controller points to the services above it, so it is built after them and destroyed
    // before them.
    VirtualTime time;
    QTemporaryDir resources;
    MediaPrograms silentAdapter = silentAdapterPrograms(resources);
    SimulatedNowPlaying framework;
    SimulatedApplications applications;
    SimulatedPasteboard pasteboard;
    MediaController media;
    std::vector<std::string> events;
};

} // namespace

TEST_F(MediaControllerTest, StartsEmptyWithTheSystemSourceAndReadsNothing)
{
    EXPECT_EQ(media.state(), MediaState());
    EXPECT_EQ(media.preferredSource(), QStringLiteral("system"));
    EXPECT_FALSE(media.isRunning());
    EXPECT_FALSE(media.errorMessage().has_value());
    EXPECT_EQ(media.playback().rate(), 0.0);
    // Building the controller arms no timer.
    EXPECT_EQ(time.pendingCount(), 0);
    // Refreshes before a start are ignored: they neither queue a read nor register with the
    // framework.
    media.refreshFromUser();
    media.refresh();
    EXPECT_EQ(time.pendingCount(), 0);
    EXPECT_FALSE(framework.isRegistered());
}

TEST_F(MediaControllerTest, StartArmsOnePollTimerAndStopEndsIt)
{
    media.start(false, true);
    EXPECT_TRUE(media.isRunning());
    // With the private readers off this is the poll timer alone.
    EXPECT_EQ(time.pendingCount(), 1);
    media.start(true, false); // a start begins from a clean controller
    EXPECT_TRUE(framework.isRegistered());
    // Drains the answers of the first read, so what remains is the poll. A timer left from the
    // first start would make the count two.
    time.runPending();
    EXPECT_EQ(time.pendingCount(), 1);
    media.stop();
    EXPECT_FALSE(media.isRunning());
    EXPECT_FALSE(framework.isRegistered());
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST_F(MediaControllerTest, APlayingTrackIsPublishedFromThePrivateRead)
{
    startPlaying(track());
    const MediaState &state = media.state();
    EXPECT_TRUE(state.available);
    EXPECT_EQ(state.title, QStringLiteral("Song"));
    EXPECT_EQ(state.source, QStringLiteral("Music")) << "the running application's name";
    EXPECT_EQ(state.sourceBundleIdentifier, QStringLiteral("com.apple.Music"));
    EXPECT_EQ(state.contentItemIdentifier, QStringLiteral("ITEM-1"));
    EXPECT_EQ(state.metadataBackend, QStringLiteral("mediaremote"));
    EXPECT_TRUE(state.supportsPlayPause && state.supportsNext && state.supportsPrevious && state.supportsSeek);
    EXPECT_TRUE(state.supportsPlaybackSpeed);
    EXPECT_EQ(state.supportedPlaybackSpeeds, ValueList<double>({0.5, 1.0, 2.0, 16.0}));
    EXPECT_EQ(state.link, QStringLiteral("https://music.example/track/1"));
    ASSERT_TRUE(state.seekTarget.has_value());
    // The token has the form of an upper-case UUID without braces: 32 hexadecimal digits and 4
    // hyphens make 36 characters.
    EXPECT_EQ(*state.seekTarget, state.seekTarget->toUpper());
    EXPECT_EQ(state.seekTarget->size(), 36);
    EXPECT_EQ(media.backend(), MediaController::Backend::remote);
    EXPECT_EQ(media.playback().rate(), 1.0);
    EXPECT_FALSE(media.lastError().has_value());
}

TEST_F(MediaControllerTest, PollsEveryFourSecondsWhilePlayingAndEveryFifteenWhenIdle)
{
    media.start(true, false);
    time.runPending();
    // Taken after the first pass, so the following counts are relative to it.
    quint64 before = passes();
    time.advance(14900ms);
    EXPECT_EQ(passes(), before) << "idle: nothing before 15 s";
    time.advance(100ms);
    EXPECT_EQ(passes(), before + 1);

    // The first available state moves the cadence to 4 s; the change notification reads at once.
    // (The change posts four notifications: one pass, and one follow-up 0.1 s later.)
    framework.setConfiguration(track());
    time.runPending();
    ASSERT_TRUE(media.state().available);
    // Lets the follow-up run first, so that it is not taken for a poll. It does not restart the
    // poll timer: 0.1, 3.8 and 0.1 seconds add up to the 4 seconds since the track appeared.
    time.advance(100ms);
    before = passes();
    time.advance(3800ms);
    EXPECT_EQ(passes(), before);
    time.advance(100ms);
    EXPECT_EQ(passes(), before + 1);
    time.advance(4000ms);
    EXPECT_EQ(passes(), before + 2);

    // Back to 15 s once nothing is available.
    framework.setConfiguration({});
    time.runPending();
    ASSERT_FALSE(media.state().available);
    // The same reckoning for the idle cadence: 0.1, 14.8 and 0.1 seconds make 15 from the moment
    // the track was gone.
    time.advance(100ms);
    before = passes();
    time.advance(14800ms);
    EXPECT_EQ(passes(), before);
    time.advance(100ms);
    EXPECT_EQ(passes(), before + 1);
}

TEST_F(MediaControllerTest, OnlyAChangeBeyondElapsedTimePublishes)
{
    media.start(true, false);
    // Drops whatever start itself published, so the list begins with the first applied state.
    events.clear();
    MediaControllerTestAccess::applyRemote(media, playing(), 1.0);
    EXPECT_EQ(events, (std::vector<std::string>{"will", "state"})) << "observers hear before the change";
    EXPECT_EQ(media.state().metadataBackend, QStringLiteral("mediaremote"));
    EXPECT_EQ(media.playback().rate(), 1.0);

    const quint64 samples = media.playback().receivedSamples();
    MediaState later = playing();
    later.elapsed = 42;
    MediaControllerTestAccess::applyRemote(media, later, 1.0);
    EXPECT_EQ(statePublications(), 1) << "elapsed time alone is carried by the clock";
    EXPECT_EQ(media.playback().receivedSamples(), samples + 1) << "the clock still takes the sample";
    // The published position is the one of the last publication. A reader who wants the current
    // position has to ask the playback clock.
    EXPECT_EQ(media.state().elapsed, 10.0);

    // The pause is what publishes, and it takes the position of 42 along, which the previous state
    // could not bring through by itself.
    MediaState paused = later;
    paused.isPlaying = false;
    MediaControllerTestAccess::applyRemote(media, paused, 1.0);
    EXPECT_EQ(statePublications(), 2);
    EXPECT_EQ(media.playback().rate(), 0.0) << "a paused snapshot feeds rate 0 whatever the reader said";
    EXPECT_EQ(media.state().elapsed, 42.0);

    // The content is the same as before; the name of the reader is part of the state and makes it
    // differ.
    MediaControllerTestAccess::applyAdapter(media, paused, 0);
    EXPECT_EQ(statePublications(), 3) << "another reader is another snapshot";
    EXPECT_EQ(media.state().metadataBackend, QStringLiteral("system-adapter"));
    EXPECT_EQ(media.state().sourceDiagnostic, QStringLiteral("Reading system media with the isolated system adapter."));
    MediaControllerTestAccess::applyScript(media, paused, 0);
    EXPECT_EQ(media.state().metadataBackend, QStringLiteral("applescript"));
}

TEST_F(MediaControllerTest, APollThatOnlyMovesElapsedTimePublishesNothing)
{
    startPlaying(track());
    events.clear();
    const quint64 samples = media.playback().receivedSamples();
    // The player resamples its position without announcing it; the next poll reads it.
    SimulatedNowPlaying::Configuration moved = framework.configuration();
    // The pair belongs together: a position without its new timestamp would be counted on from the
    // old one.
    moved.info->insert(nowPlayingKey("ElapsedTime"), 60.0);
    moved.info->insert(nowPlayingKey("Timestamp"), time.now());
    // Without this the changed configuration would be announced and read at once, and the test
    // would not be about a poll.
    framework.unregisterForNotifications();
    framework.setConfiguration(moved);
    time.advance(4000ms);
    EXPECT_EQ(statePublications(), 0);
    EXPECT_EQ(media.playback().receivedSamples(), samples + 1);
    // The position was taken when the clock stood 4 seconds earlier, and at rate 1 that gives 60 +
    // 4 = 64.
    EXPECT_NEAR(media.playback().elapsed(), 64.0, 1e-9) << "sampled at 60, read 4 s later while playing";
    EXPECT_EQ(media.state().elapsed, 10.0);
}

TEST_F(MediaControllerTest, SeekTargetFollowsTheItemTheSourceAndTheReader)
{
    startPlaying(track());
    const std::optional<QString> first = media.state().seekTarget;
    ASSERT_TRUE(first.has_value());

    // One poll interval, so the same item is read a second time.
    time.advance(4000ms);
    EXPECT_EQ(media.state().seekTarget, first) << "the same item keeps its token";

    framework.setConfiguration(track(QStringLiteral("Other"), QStringLiteral("ITEM-2")));
    time.runPending();
    ASSERT_EQ(media.state().title, QStringLiteral("Other"));
    const std::optional<QString> second = media.state().seekTarget;
    EXPECT_NE(second, first) << "a new item gets a new token";
    // The old token is refused before anything is sent, as the empty list of writes below
    // confirms.
    EXPECT_FALSE(media.seek(5, first)) << "a seek aimed at the old item";
    EXPECT_EQ(media.lastError(), QStringLiteral("The media item changed. Choose a position on the current item."));
    EXPECT_TRUE(framework.elapsedTimeWrites().isEmpty());

    // The same item from another reader: the artwork stays, the token does not.
    MediaState same = media.state();
    // The remote reader delivers artwork, then the adapter delivers the same item without it. A
    // missing picture is filled in from the previous state of the same item, while a change of
    // reader still renews the token.
    same.artworkData = QByteArray("png");
    MediaControllerTestAccess::applyRemote(media, same, 1.0);
    same.artworkData.reset();
    MediaControllerTestAccess::applyAdapter(media, same, 1.0);
    EXPECT_EQ(media.state().artworkData, QByteArray("png"));
    EXPECT_NE(media.state().seekTarget, second);

    // After a clear the same item counts as new.
    const std::optional<QString> beforeStop = media.state().seekTarget;
    // Stopping forgets the item, so the state applied afterwards has nothing to take artwork or a
    // token from.
    media.stop();
    media.start(true, false);
    MediaControllerTestAccess::applyAdapter(media, same, 1.0);
    EXPECT_NE(media.state().seekTarget, beforeStop);
    EXPECT_FALSE(media.state().artworkData.has_value()) << "no artwork is carried over a clear";
}

TEST_F(MediaControllerTest, TransportCommandsReachThePlayer)
{
    startPlaying(track());
    media.playPause();
    media.next();
    media.previous();
    // The commands are recorded before the calls return; no pending work has to run first.
    ASSERT_EQ(framework.sentCommands().size(), 3);
    // One entry per call in the order of the calls: play/pause, next, previous.
    EXPECT_EQ(framework.sentCommands().at(0).command, 2);
    EXPECT_EQ(framework.sentCommands().at(1).command, 4);
    EXPECT_EQ(framework.sentCommands().at(2).command, 5);
    EXPECT_FALSE(media.lastError().has_value());

    // The re-read shows the paused player (play/pause, then next and previous left it paused).
    time.advance(350ms);
    EXPECT_FALSE(media.state().isPlaying);
    EXPECT_EQ(media.playback().rate(), 0.0);
}

TEST_F(MediaControllerTest, TransportCommandsRefuseWithTheirReasons)
{
    // Nothing has been started yet, so there is no state that could name a player.
    media.playPause();
    EXPECT_EQ(media.lastError(), QStringLiteral("No media source is available."));

    startPlaying(track());
    SimulatedNowPlaying::Configuration config = framework.configuration();
    config.supportedCommands = {remoteCommand("TogglePlayPause", QStringLiteral("no"))};
    // The controller's state still offers the next track, as no change was announced. The refusal
    // therefore comes from asking the framework for its commands at the time of sending.
    framework.unregisterForNotifications();
    framework.setConfiguration(config);
    media.next();
    EXPECT_EQ(media.lastError(), QStringLiteral("This source does not enable that media command."));

    config.supportedCommands = {remoteCommand("TogglePlayPause")};
    // Now the command is offered, and the player turns it down on receipt, which gives a different
    // reason.
    config.acceptsCommands = false;
    framework.setConfiguration(config);
    media.playPause();
    EXPECT_EQ(media.lastError(), QStringLiteral("The player rejected the media command."));

    // Another application became the framework's player: nothing is sent, a re-read follows.
    const int sent = int(framework.sentCommands().size());
    config.bundleID = QStringLiteral("com.spotify.client");
    framework.setConfiguration(config);
    media.playPause();
    EXPECT_EQ(media.lastError(), QStringLiteral("The active media source changed. Refresh before using this command."));
    EXPECT_EQ(framework.sentCommands().size(), sent);
    // The refusal asks for a new read, which within 0.1 seconds brings in the player that has
    // taken over.
    time.advance(100ms);
    EXPECT_EQ(media.state().sourceBundleIdentifier, QStringLiteral("com.spotify.client"));

    // The adapter's one-shot runs need a packaged adapter.
    MediaControllerTestAccess::applyAdapter(media, playing(), 1.0);
    media.playPause();
    EXPECT_EQ(media.lastError(), QStringLiteral("The system media adapter is unavailable."));

    MediaState scripted = playing();
    // For a script state the capability flag in the state itself decides.
    scripted.supportsNext = false;
    MediaControllerTestAccess::applyScript(media, scripted, 1.0);
    media.next();
    EXPECT_EQ(media.lastError(), QStringLiteral("This source does not enable that media command."));
}

TEST_F(MediaControllerTest, SeekClampsToTheItemAndChecksItFirst)
{
    // The number is checked before the source: there is no source here either, yet the complaint
    // is about the time.
    EXPECT_FALSE(media.seek(std::numeric_limits<double>::quiet_NaN(), std::nullopt));
    EXPECT_EQ(media.lastError(), QStringLiteral("The seek time must be finite."));
    EXPECT_FALSE(media.seek(10, std::nullopt));
    EXPECT_EQ(media.lastError(), QStringLiteral("No media source is available."));

    startPlaying(track());
    const std::optional<QString> target = media.state().seekTarget;
    // A negative position becomes 0 and one past the end becomes the duration of 200, so both
    // calls succeed and write those limits.
    EXPECT_TRUE(media.seek(-5, target));
    EXPECT_TRUE(media.seek(1e9, target));
    EXPECT_EQ(framework.elapsedTimeWrites(), (QList<double>{0.0, 200.0}));
    EXPECT_FALSE(media.lastError().has_value());

    // The framework's current item is no longer the one the state names.
    SimulatedNowPlaying::Configuration config = framework.configuration();
    config.info->insert(nowPlayingKey("ContentItemIdentifier"), QStringLiteral("ITEM-9"));
    // Unannounced, so the state goes on naming ITEM-1 while the framework holds ITEM-9.
    framework.unregisterForNotifications();
    framework.setConfiguration(config);
    events.clear();
    // Without a token the comparison with the state's target is skipped, so the call gets as far
    // as comparing the item with the framework's current one.
    EXPECT_FALSE(media.seek(20, std::nullopt));
    EXPECT_EQ(media.lastError(),
              QStringLiteral("The current item changed or cannot be safely identified for "
                             "seeking. Refresh before trying again."));
    EXPECT_FALSE(media.state().supportsSeek) << "seeking is withdrawn at once";
    EXPECT_EQ(statePublications(), 1);
    EXPECT_FALSE(media.nowPlaying().remoteSeekSupported());
    // The two writes are the clamped ones from above; the refused seek added none.
    EXPECT_EQ(framework.elapsedTimeWrites().size(), 2);

    // The same call now fails earlier, on the withdrawn capability, and so gives another message.
    EXPECT_FALSE(media.seek(20, std::nullopt));
    EXPECT_EQ(media.lastError(), QStringLiteral("This source does not enable seeking."));
    time.advance(100ms);
    EXPECT_TRUE(media.state().supportsSeek) << "the re-read republishes the new item";
    EXPECT_EQ(media.state().contentItemIdentifier, QStringLiteral("ITEM-9"));

    MediaState adapter = media.state();
    MediaControllerTestAccess::applyAdapter(media, adapter, 1.0);
    // True means here that the request was handed over, not that the player has moved.
    EXPECT_TRUE(media.seek(5, std::nullopt)) << "submitted to the adapter";
    EXPECT_EQ(media.lastError(), std::nullopt) << "its outcome comes later";
    // The adapter seeks to a named item, so a state without an identifier cannot be seeked.
    adapter.contentItemIdentifier.reset();
    MediaControllerTestAccess::applyAdapter(media, adapter, 1.0);
    EXPECT_FALSE(media.seek(5, std::nullopt));
    EXPECT_EQ(media.lastError(), QStringLiteral("This source cannot safely identify the item for seeking."));
}

TEST_F(MediaControllerTest, SpeedMustMatchAnAdvertisedRateOfTheCurrentItem)
{
    startPlaying(track());
    const QString source = media.state().sourceBundleIdentifier;
    const QString item = *media.state().contentItemIdentifier;
    const QString rangeText = QStringLiteral("The playback speed must be finite, positive, and at most 16×.");
    const QString changedText = QStringLiteral("The current media item or its supported speeds changed.");

    // One attempt each: the speed, the source and item it is aimed at, whether a command goes out
    // and which error is left afterwards.
    struct Case
    {
        double speed;
        QString source;
        QString item;
        bool sent;
        std::optional<QString> error;
    };
    // 16 is the highest speed taken and 16.0001 is just past it. 1.5 lies within the range but is
    // not among the rates of the track. 1.0000005 is close enough to the advertised 1.0 to match
    // it. The checks after the loop look at the last command sent, so that row has to stay at the
    // end.
    const std::vector<Case> cases = {
        {16.0, source, item, true, std::nullopt},
        {16.0001, source, item, false, rangeText},
        {0, source, item, false, rangeText},
        {std::numeric_limits<double>::infinity(), source, item, false, rangeText},
        {1.5, source, item, false, changedText},
        {1.0, QStringLiteral("com.spotify.client"), item, false, changedText},
        {1.0, source, QStringLiteral("ITEM-0"), false, changedText},
        {1.0000005, source, item, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // Counted anew for each row, because the list of commands grows across rows.
        const int before = int(framework.sentCommands().size());
        EXPECT_EQ(media.setPlaybackSpeed(c.speed, c.source, c.item), c.sent) << c.speed;
        // Rows that succeed expect no error, although the row before may have left one: a
        // successful call clears it.
        EXPECT_EQ(media.lastError(), c.error) << c.speed;
        EXPECT_EQ(framework.sentCommands().size(), before + (c.sent ? 1 : 0)) << c.speed;
    }
    const QVariantMap options = framework.sentCommands().last().options;
    EXPECT_EQ(framework.sentCommands().last().command, 19);
    EXPECT_EQ(options.value(QStringLiteral("kMRMediaRemoteOptionPlaybackRate")).toDouble(), 1.0)
        << "the advertised value is sent, not the requested one";

    MediaControllerTestAccess::applyScript(media, media.state(), 1.0);
    EXPECT_FALSE(media.setPlaybackSpeed(1.0, source, item));
    EXPECT_EQ(media.lastError(), changedText) << "a script state has no item identifier";
}

TEST_F(MediaControllerTest, CopyLinkWritesOnlyAUsableLink)
{
    // Before a start the state has no link, which gives the same reason as a link that cannot be
    // used.
    media.copyLink();
    EXPECT_EQ(media.lastError(), QStringLiteral("This source did not provide a media link."));

    startPlaying(track());
    media.copyLink();
    EXPECT_FALSE(media.lastError().has_value());
    EXPECT_EQ(pasteboard.written(), (QList<QUrl>{QUrl(QStringLiteral("https://music.example/track/1"))}));

    // The link itself is still good, so the failure comes from the pasteboard and has a message of
    // its own.
    pasteboard.setWritable(false);
    media.copyLink();
    EXPECT_EQ(media.lastError(), QStringLiteral("The media link could not be copied."));

    MediaState ftp = media.state();
    ftp.link = QStringLiteral("ftp://music.example/track/1");
    MediaControllerTestAccess::applyRemote(media, ftp, 1.0);
    // Made writable again, so the refusal that follows can only be due to the link's scheme.
    pasteboard.setWritable(true);
    media.copyLink();
    EXPECT_EQ(media.lastError(), QStringLiteral("This source did not provide a media link."));
    // Still the first link alone: neither the failed write nor the refused link was recorded.
    EXPECT_EQ(pasteboard.written().size(), 1);
}

TEST_F(MediaControllerTest, OpenPlayerActivatesOrLaunchesTheSourceApplication)
{
    media.openPlayer();
    EXPECT_EQ(media.lastError(), QStringLiteral("No media source is available."));

    // The query functions report the player's process, so a running player is activated.
    SimulatedNowPlaying::Configuration config = track();
    // With the local item and the request switched off, the query functions are what is left to
    // read from, and they supply process 501.
    config.localItem = false;
    config.request = false;
    config.pid = 501;
    startPlaying(config);
    ASSERT_TRUE(media.state().available);
    media.openPlayer();
    // A running player is activated by its process id, and at once.
    EXPECT_EQ(applications.activated(), (QList<qint32>{501}));
    EXPECT_FALSE(media.lastError().has_value());

    // Slow answers keep the re-reads that launches and exits start from replacing the state.
    config.answerDelay = 1;
    framework.setConfiguration(config);

    // The player quit: it is launched from where it is installed.
    applications.setApplications({{QStringLiteral("com.apple.Music"), QStringLiteral("Music"), std::nullopt,
                                   QStringLiteral("/Applications/Music.app"), std::nullopt, true}});
    media.openPlayer();
    EXPECT_EQ(applications.opened(), (QStringList{QStringLiteral("/Applications/Music.app")}));
    // The outcome of a launch arrives later, so errors can be checked only after the pending work
    // has run.
    time.runPending();
    EXPECT_FALSE(media.lastError().has_value());
    EXPECT_EQ(applications.runningApplications(QStringLiteral("com.apple.Music")).size(), 1);

    // The fifth field makes the launch fail with this text, which the controller puts after its
    // own introduction.
    applications.setApplications({{QStringLiteral("com.apple.Music"), QStringLiteral("Music"), std::nullopt,
                                   QStringLiteral("/Applications/Music.app"), QStringLiteral("It is damaged."), true}});
    media.openPlayer();
    time.runPending();
    EXPECT_EQ(media.lastError(), QStringLiteral("Could not open the media source: It is damaged."));

    // With no installed application to look up, the error is set within the call and nothing needs
    // to run first.
    applications.setApplications({});
    media.openPlayer();
    EXPECT_EQ(media.lastError(), QStringLiteral("The media source did not identify an installed application."));
}

TEST_F(MediaControllerTest, ScriptOnlyCommandsRefuseWithoutTheirCapability)
{
    startPlaying(track());
    // The three calls have three messages, each checked right after its call, so none can pass
    // because of an earlier one.
    media.toggleShuffle();
    EXPECT_EQ(media.lastError(), QStringLiteral("Shuffle is unavailable for this source."));
    media.cycleRepeat();
    EXPECT_EQ(media.lastError(), QStringLiteral("Repeat is unavailable for this source."));
    media.toggleFavorite();
    EXPECT_EQ(media.lastError(), QStringLiteral("Favorites are unavailable for this source."));

    // Shuffle is a player's own script: without a known player it does nothing at all.
    MediaState scripted = playing();
    scripted.supportsShuffle = true;
    MediaControllerTestAccess::applyScript(media, scripted, 1.0);
    // Clears the message left by the favorites call; otherwise the check below could not show that
    // shuffle did nothing.
    media.setLastError(std::nullopt);
    media.toggleShuffle();
    EXPECT_FALSE(media.lastError().has_value());

    // Naming Music makes this a known player, so the call now goes on to the scripts and finds
    // them switched off.
    scripted.sourceBundleIdentifier = QStringLiteral("com.apple.Music");
    MediaControllerTestAccess::applyScript(media, scripted, 1.0);
    media.toggleShuffle();
    EXPECT_EQ(media.lastError(),
              QStringLiteral("This media command is unavailable. The optional player-script fallback is off."));

    // Scripts are allowed from here on. Starting again clears the state, so it has to be applied
    // once more.
    media.start(true, true);
    MediaControllerTestAccess::applyScript(media, scripted, 1.0);
    // With no application left running, the script is refused although scripts are on and the
    // player is known.
    applications.setApplications({});
    media.toggleShuffle();
    EXPECT_EQ(media.lastError(),
              QStringLiteral("The AppleScript fallback supports running Music and Spotify applications only."));
}

TEST_F(MediaControllerTest, ADeniedReadBacksOffForAMinuteUntilANotification)
{
    // The local item and the queries are off, so the request is the one way left to read, and it
    // is denied.
    SimulatedNowPlaying::Configuration config;
    config.localItem = false;
    config.queries = false;
    config.requestError = NowPlayingFramework::RequestError{
        SimulatedNowPlaying::errorDomain(), SimulatedNowPlaying::DeniedCode, QStringLiteral("Access denied.")};
    startPlaying(config);
    EXPECT_EQ(media.state(), MediaState());
    EXPECT_EQ(media.lastError(), QStringLiteral("Access denied.")) << "scripts off: the reason is the error";
    EXPECT_TRUE(media.reading().localReaderEmpty());
    EXPECT_DOUBLE_EQ(media.reading().localRetryAt(), time.uptimeSeconds() + 60);

    // Polls within the minute skip the framework.
    framework.unregisterForNotifications();
    SimulatedNowPlaying::Configuration allowed = track();
    allowed.localItem = false;
    allowed.queries = false;
    framework.setConfiguration(allowed);
    // Covers the idle polls at 15, 30 and 45 seconds. All three lie before the retry time of 60,
    // and a read in one of them would have found the track.
    time.advance(45s);
    EXPECT_FALSE(media.state().available);

    // A change the system announces ends the back-off.
    framework.registerForNotifications();
    allowed.info->insert(nowPlayingKey("Title"), QStringLiteral("Again"));
    framework.setConfiguration(allowed);
    time.runPending();
    EXPECT_EQ(media.state().title, QStringLiteral("Again"));
    EXPECT_FALSE(media.lastError().has_value());
}

TEST_F(MediaControllerTest, AChangeAnnouncedDuringAnEmptyReadIsReadInTheNextPass)
{
    // Launched with nothing playing; the first read is still in flight when a track starts.
    SimulatedNowPlaying::Configuration idle;
    idle.answerDelay = 1;
    framework.setConfiguration(idle);
    media.start(true, false);
    time.advance(500ms);
    // Makes sure that the change below falls into the read that is under way.
    ASSERT_TRUE(media.reading().isRefreshing());
    SimulatedNowPlaying::Configuration playing = track();
    playing.answerDelay = 1;
    framework.setConfiguration(playing);

    // The read that began before the change answers empty; that answer must not put the
    // announced change off until the back-off ends.
    time.advance(500ms);
    EXPECT_FALSE(media.state().available);
    // The first read ended empty at 1 second. The follow-up starts 0.1 seconds later and needs a
    // second to answer, so the track is there at about 2.1, well before this advance ends at 3.
    time.advance(2s);
    EXPECT_TRUE(media.state().available);
    EXPECT_EQ(media.state().title, QStringLiteral("Song"));
    EXPECT_EQ(media.state().metadataBackend, QStringLiteral("mediaremote"));

    // An empty read with no change announced while it ran still backs off.
    SimulatedNowPlaying::Configuration stopped;
    stopped.answerDelay = 1;
    framework.setConfiguration(stopped);
    // Covers two reads of a second each with 0.1 seconds between them. The second ends at 2.1
    // seconds, empty and with nothing announced meanwhile, and sets the back-off.
    time.advance(2500ms);
    EXPECT_FALSE(media.state().available);
    EXPECT_TRUE(media.reading().localReaderEmpty());
    EXPECT_GT(media.reading().localRetryAt(), time.uptimeSeconds() + 10);
}

TEST_F(MediaControllerTest, AReadThatTakesLongerThanTwoSecondsTimesOut)
{
    SimulatedNowPlaying::Configuration config = track();
    config.localItem = false;
    config.queries = false;
    // The answer would come half a second after the limit.
    config.answerDelay = 2.5;
    framework.setConfiguration(config);
    media.start(true, false);
    // One millisecond short of the limit the read is still open; the next millisecond ends it.
    time.advance(1999ms);
    EXPECT_TRUE(media.reading().isRefreshing());
    time.advance(1ms);
    EXPECT_FALSE(media.reading().isRefreshing());
    EXPECT_EQ(media.lastError(), QStringLiteral("The Now Playing reader did not answer before the timeout."));
    // A timeout is retried after 5 seconds, much sooner than the minute after a denial.
    EXPECT_DOUBLE_EQ(media.reading().localRetryAt(), time.uptimeSeconds() + 5);
    events.clear();
    // Brings the clock to 2.5 seconds, when the answer arrives, and stays short of the retry.
    time.advance(500ms);
    EXPECT_EQ(statePublications(), 0) << "the late answer is dropped";
}

TEST_F(MediaControllerTest, ReasonsWhenTheChainEndsWithoutAState)
{
    // Nothing plays and no source is known: the adapter, which has sent nothing yet, is waited for.
    media.start(true, false);
    // Nothing is playing in the default configuration, so the private read comes back empty and
    // the chain moves on to the silent adapter.
    time.runPending();
    EXPECT_EQ(media.state(), MediaState());
    EXPECT_EQ(media.lastError(), QStringLiteral("Waiting for the system media adapter."));

    // A source is known but gives no metadata.
    SimulatedNowPlaying::Configuration silent;
    // The queries can name the player and its process, but there is no track information to go
    // with it.
    silent.bundleID = QStringLiteral("com.apple.Music");
    silent.pid = 501;
    silent.localItem = false;
    silent.request = false;
    framework.setConfiguration(silent);
    time.runPending();
    EXPECT_EQ(media.lastError(), QStringLiteral("The system did not provide metadata for the active media source."));
    EXPECT_DOUBLE_EQ(media.reading().localRetryAt(), time.uptimeSeconds() + 15);

    SimulatedNowPlaying::Configuration missing;
    missing.loaded = false;
    framework.setConfiguration(missing);
    // The missing framework is noticed within start, so the error is there without any pending
    // work. The same holds for the disabled readers below.
    media.start(true, false);
    EXPECT_EQ(media.lastError(), QStringLiteral("The system's Now Playing reader is not available."));

    media.start(false, false);
    EXPECT_EQ(media.lastError(),
              QStringLiteral("Media access is disabled. Enable private APIs or AppleScript in Settings."));
    EXPECT_EQ(media.state(), MediaState());
    // Even with both kinds of reader off, the controller goes on polling every 15 seconds.
    const quint64 before = passes();
    time.advance(15s);
    EXPECT_EQ(passes(), before + 1) << "polls at the idle cadence";

    media.start(false, true);
    EXPECT_FALSE(media.lastError().has_value()) << "scripts on: no reason to give";
}

TEST_F(MediaControllerTest, RefreshesDuringAPassCollapseIntoOneFollowUp)
{
    SimulatedNowPlaying::Configuration config = track();
    config.localItem = false;
    config.queries = false;
    config.answerDelay = 1;
    framework.setConfiguration(config);
    media.start(true, false);
    // Both calls fall into the pass that start began, so neither can start one of its own.
    media.refresh();
    media.refresh();
    time.advance(1000ms);
    ASSERT_TRUE(media.state().available);
    const quint64 ended = passes();
    // The first pass ended at 1000 milliseconds. At 1099 the follow-up has not begun; one
    // millisecond later it has.
    time.advance(99ms);
    EXPECT_EQ(passes(), ended);
    time.advance(1ms); // the follow-up pass starts 0.1 s after the first ended
    EXPECT_TRUE(media.reading().isRefreshing());
    time.advance(1000ms);
    EXPECT_EQ(passes(), ended + 1);
    // Ends at 3.1 seconds, before the next poll: with a track available since 1 second, that is
    // due at 5. A second follow-up would therefore show up here.
    time.advance(1000ms);
    EXPECT_EQ(passes(), ended + 1) << "exactly one follow-up";
}

TEST_F(MediaControllerTest, ANewPreferredSourceDropsTheReadInFlight)
{
    SimulatedNowPlaying::Configuration config = track();
    config.localItem = false;
    config.queries = false;
    config.answerDelay = 1;
    framework.setConfiguration(config);
    media.start(true, false);
    time.advance(500ms);
    // The first read would answer at 1 second, half a second from now. The change drops it and
    // begins a new read, due at 1.5.
    media.setPreferredSource(QStringLiteral("spotify"));
    // Long enough for both answers to have come: the dropped one, and the new one, which still
    // reports Music.
    time.advance(1000ms);
    EXPECT_EQ(media.state(), MediaState()) << "Music is not the preferred player";
    EXPECT_EQ(media.preferredSource(), QStringLiteral("spotify"));

    media.setPreferredSource(QStringLiteral("music"));
    // Going back to Music starts yet another read, which takes its full second to answer.
    time.advance(1000ms);
    EXPECT_EQ(media.state().title, QStringLiteral("Song"));
    events.clear();
    media.setPreferredSource(QStringLiteral("music"));
    EXPECT_TRUE(events.empty()) << "the same value changes nothing";
}

TEST_F(MediaControllerTest, StopClearsTheStateTheClockAndTheErrorAndSilencesThePreviousRun)
{
    SimulatedNowPlaying::Configuration config = track();
    config.localItem = false;
    config.queries = false;
    config.answerDelay = 1;
    startPlaying(config);
    // startPlaying cannot deliver this configuration's answer, which takes a second, so the clock
    // has to move before the state is there.
    time.advance(1000ms);
    ASSERT_TRUE(media.state().available);
    media.setLastError(QStringLiteral("The player did not answer."));
    // Puts a read in flight, whose answer would come after the stop.
    media.refresh();
    media.stop();
    EXPECT_EQ(media.state(), MediaState());
    EXPECT_FALSE(media.errorMessage().has_value());
    EXPECT_EQ(media.playback().rate(), 0.0);
    EXPECT_EQ(media.playback().elapsed(), 0.0);
    // Stopping publishes the cleared state itself. That is dropped here, so whatever appears later
    // would come from the old run.
    events.clear();
    time.advance(60s);
    EXPECT_TRUE(events.empty());
}

TEST_F(MediaControllerTest, ErrorPublishesOnlyADifferentValue)
{
    int changes = 0;
    QObject::connect(&media, &MediaController::errorMessageChanged, &media, [&] { ++changes; });
    // Of the four calls the second and the last change the value: no error to no error and A to A
    // publish nothing.
    media.setLastError(std::nullopt);
    media.setLastError(QStringLiteral("A"));
    media.setLastError(QStringLiteral("A"));
    media.setLastError(std::nullopt);
    EXPECT_EQ(changes, 2);
}

TEST_F(MediaControllerTest, ADelayedRefreshIsNeverPutOff)
{
    media.start(true, false);
    time.runPending();
    const quint64 start = passes();

    // A sooner request replaces a later one.
    media.reading().scheduleRefresh(0.35, false);
    // The pass comes 50 milliseconds from now. The replaced request would have been due at 350,
    // which the advance to 450 below passes without another one.
    media.reading().scheduleRefresh(0.05, false);
    time.advance(50ms);
    EXPECT_EQ(passes(), start + 1);
    time.advance(400ms);
    EXPECT_EQ(passes(), start + 1) << "only the second ran";

    // A later request does not postpone one that is due sooner; a wake request survives.
    media.reading().scheduleRefresh(0.05, true);
    media.reading().scheduleRefresh(14, false);
    // The flag was set by the first of the two requests. The second asks for no wake, and must not
    // take the first one's away.
    EXPECT_TRUE(media.reading().adapterRefreshRequested());
    time.advance(50ms);
    EXPECT_EQ(passes(), start + 2);
    // The request for 14 seconds was dropped and not kept for later, or it would have run by now.
    // In total 0.05 + 0.4 + 0.05 + 14 = 14.5 seconds have gone by since the first pass, half a
    // second short of the idle poll.
    time.advance(14s);
    EXPECT_EQ(passes(), start + 2) << "the idle poll has not come round yet";
}

TEST_F(MediaControllerTest, NotificationsAreObservedUnderTheFrameworksOwnNames)
{
    SimulatedNowPlaying::Configuration config;
    // The constant's value differs from its name here, so the controller has to look the value up
    // and listen for that.
    config.constants.insert(QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"),
                            QStringLiteral("_MRInfoChanged"));
    framework.setConfiguration(config);
    media.start(true, false);
    time.runPending();
    const quint64 before = passes();
    Q_EMIT framework.notificationPosted(QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"));
    time.runPending();
    EXPECT_EQ(passes(), before) << "the literal is not what this framework posts";
    Q_EMIT framework.notificationPosted(QStringLiteral("_MRInfoChanged"));
    time.runPending();
    EXPECT_EQ(passes(), before + 1);
    // The launch of an application leads to a pass of its own, without any word from the
    // framework.
    Q_EMIT applications.applicationLaunched();
    time.runPending();
    EXPECT_EQ(passes(), before + 2);
}

TEST_F(MediaControllerTest, ChangingThePreferredSourceStartsOverOnlyForANewValue)
{
    media.start(true, true);
    MediaControllerTestAccess::applyRemote(media, playing(), 1.0);
    events.clear();
    // This is the value a new controller already has, so setting it keeps the state and publishes
    // nothing.
    media.setPreferredSource(QStringLiteral("system"));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(media.state().available);

    media.setPreferredSource(QStringLiteral("spotify"));
    EXPECT_EQ(media.preferredSource(), QStringLiteral("spotify"));
    EXPECT_EQ(media.state(), MediaState());
    // The clearing of the old source's state is the one publication; no read has delivered
    // anything since.
    EXPECT_EQ(statePublications(), 1);
    EXPECT_TRUE(media.isRunning()) << "a new source keeps reading";
}
