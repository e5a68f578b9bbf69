/*
 * Runs MediaController against simulated players whose scripts are answered by child processes,
 * then checks the parts below it on their own: the scripting definition, the script texts and the
 * decoding of a track. A scenario in JSON sets up applications and players, the controller reads
 * them and publishes a state or an error, and commands come back as a list on the host. Two kinds
 * of time meet here: children answer in real time while the controller's own delays run on virtual
 * time, so a test has to choose the wait that moves the right one. A later scenario changes just
 * what it names and leaves the rest standing.
 */
#include "Models/PlaybackClock.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedPlayers.h"
#include "Services/Media/MediaController.h"
#include "Services/Media/MediaDefinition.h"
#include "Services/Media/MediaScriptTrack.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The player scripts against real children: the simulated host's stand-in answers each script
// from the players of the scenario, with the scripting definitions under tests/fixtures/media.

using namespace std::chrono_literals;

namespace {

QString fixture(const char *name) { return Fixtures::path(QStringLiteral("media/") + QLatin1StringView(name)); }

// Music paused on one track, Spotify playing another; Music is in front.
QByteArray twoPlayers(const char *musicExtra = "", const char *spotifyExtra = "")
{
    // The extra texts go in front of "track" inside the player's object, so each needs its own
    // trailing comma. An extra "automation" repeats the key, and the later value wins. Some values
    // are chosen for the tests: Music's elapsed 600 lies past its duration of 545, and its
    // identifier holds a slash and a quote.
    return QStringLiteral(R"({
  "applications": [
    {"bundleID": "com.apple.Music", "name": "Music", "pid": 501, "frontmost": true,
     "scriptingDefinition": "%1"},
    {"bundleID": "com.spotify.client", "name": "Spotify", "pid": 502, "scriptingDefinition": "%2"}],
  "players": {
    "com.apple.Music": {"automation": "granted", %3
      "track": {"title": "So What", "artist": "Miles Davis", "album": "Kind of Blue", "isPlaying": false,
                "duration": 545, "elapsed": 600, "trackID": "9A1B/'X", "isShuffling": false, "repeatMode": "one",
                "isFavorited": true, "audioFormat": "Apple Music AAC audio file",
                "link": "https://music.example/track/1"}},
    "com.spotify.client": {"automation": "granted", %4
      "track": {"title": "Teardrop", "artist": "Massive Attack", "album": "Mezzanine", "isPlaying": true,
                "duration": 330, "elapsed": 12, "trackID": "spotify:track:67Hna13dNDkZvBpTXRIaOJ",
                "isShuffling": true, "shuffleEnabled": true, "repeatMode": "off", "repeatEnabled": false,
                "isFavorited": true, "link": "spotify:track:67Hna13dNDkZvBpTXRIaOJ"}}}
})")
        .arg(fixture("Music.sdef"), fixture("Spotify.sdef"), QLatin1StringView(musicExtra),
             QLatin1StringView(spotifyExtra))
        .toUtf8();
}

class MediaScriptReaderTest : public ::testing::Test
{
protected:
    bool waitFor(const std::function<bool()> &condition, int milliseconds = 15'000)
    {
        // Keeps the Qt event loop turning, which the children's answers need, and leaves virtual
        // time where it is.
        return QTest::qWaitFor([&] { return condition(); }, milliseconds);
    }
    // Virtual time moves on while children answer in real time.
    bool advanceUntil(const std::function<bool()> &condition)
    {
        // Each check moves virtual time by 50 ms, even the first one. How far it gets depends on
        // how long the children take, so tests using this can wait for an outcome but cannot check
        // an exact delay.
        return waitFor([&] {
            time.advance(50ms);
            return condition();
        });
    }

    VirtualTime time;
    SimulatedHost host{time};
};

} // namespace

TEST_F(MediaScriptReaderTest, ThePlayingPlayerIsPublishedWithWhatItsDefinitionOffers)
{
    ASSERT_TRUE(host.applyScenario(twoPlayers()));
    // Made inside each test, so it is destroyed before the time and host of the fixture that it
    // works with.
    MediaController media(time, time, host.platform());
    // The first argument keeps the framework's reader out, leaving the scripts as the source; the
    // enrichment test below passes true for both.
    media.start(false, true);
    ASSERT_TRUE(waitFor([&] { return media.state().available; }));

    const MediaState &state = media.state();
    EXPECT_EQ(state.title, QStringLiteral("Teardrop")) << "playing beats paused, though Music is in front";
    EXPECT_EQ(state.metadataBackend, QStringLiteral("applescript"));
    EXPECT_EQ(state.source, QStringLiteral("Spotify"));
    EXPECT_EQ(media.backend(), MediaController::Backend::script);
    EXPECT_TRUE(state.supportsPlayPause && state.supportsNext && state.supportsPrevious);
    EXPECT_TRUE(state.supportsSeek);
    EXPECT_EQ(state.isShuffling, true);
    EXPECT_TRUE(state.supportsShuffle);
    // Knowing a value and being able to change it are separate: repeat reads as off, but
    // repeatEnabled is false in the scenario, while shuffleEnabled is true and shuffle is offered.
    EXPECT_EQ(state.repeatMode, QStringLiteral("off"));
    EXPECT_FALSE(state.supportsRepeat) << "Spotify says repeat cannot change now";
    EXPECT_EQ(state.isFavorited, true);
    EXPECT_FALSE(state.supportsFavorite) << "never offered for Spotify";
    EXPECT_TRUE(state.supportsCopyLink);
    EXPECT_EQ(media.lastError(), std::nullopt);
}

TEST_F(MediaScriptReaderTest, APausedMusicTrackKeepsItsCapabilitiesAndClampsItsPosition)
{
    // Denying Spotify leaves Music as the one player that can be read, so its paused track is
    // published after all.
    ASSERT_TRUE(host.applyScenario(twoPlayers("", R"("automation": "denied",)")));
    MediaController media(time, time, host.platform());
    media.start(false, true);
    ASSERT_TRUE(waitFor([&] { return media.state().available; }));

    const MediaState &state = media.state();
    EXPECT_EQ(state.title, QStringLiteral("So What")) << "Spotify's reading failed, Music's stands";
    EXPECT_FALSE(state.isPlaying);
    // The scenario says 600 of 545 seconds.
    EXPECT_EQ(state.elapsed, 545) << "a position past the end is the end";
    EXPECT_TRUE(state.supportsSeek);
    EXPECT_TRUE(state.supportsShuffle);
    EXPECT_EQ(state.repeatMode, QStringLiteral("one"));
    EXPECT_TRUE(state.supportsRepeat);
    EXPECT_TRUE(state.supportsFavorite);
    EXPECT_EQ(state.audioFormat, QStringLiteral("Apple Music AAC audio file"));
    EXPECT_EQ(media.lastError(), std::nullopt) << "a reading clears the collected failures";
}

TEST_F(MediaScriptReaderTest, FailuresOfEveryPlayerAreJoined)
{
    // Neither player can be read, for different reasons. The messages are joined in the order
    // Music, then Spotify, with a space between them.
    ASSERT_TRUE(host.applyScenario(twoPlayers(R"("automation": "denied",)", R"("automation": "notDetermined",)")));
    MediaController media(time, time, host.platform());
    media.start(false, true);
    ASSERT_TRUE(waitFor([&] { return media.lastError().has_value(); }));
    EXPECT_FALSE(media.state().available);
    EXPECT_EQ(media.lastError(),
              QStringLiteral("Automation access was denied. Allow Tessaryn in System Settings > Privacy & Security > "
                             "Automation. Automation access is not granted. Use Enable Automation to request access "
                             "to Music or Spotify."));

    // Asking for access shows the dialog for the undecided player, and the next pass reads it.
    media.requestAppleScriptAccess();
    // One dialog and not two: Music's denial is already decided, so asking again concerns Spotify
    // alone.
    ASSERT_TRUE(waitFor([&] { return host.players().dialogs() == 1; }));
    // The next pass waits on virtual time and its script on real time, so both have to move.
    ASSERT_TRUE(advanceUntil([&] { return media.state().available; }));
    EXPECT_EQ(media.state().title, QStringLiteral("Teardrop"));
}

TEST_F(MediaScriptReaderTest, CommandsReachThePlayerAndAreGuardedByTheTrack)
{
    // With Spotify denied, Music is the published player and so the one the commands go to.
    ASSERT_TRUE(host.applyScenario(twoPlayers("", R"("automation": "denied",)")));
    MediaController media(time, time, host.platform());
    media.start(false, true);
    ASSERT_TRUE(waitFor([&] { return media.state().available; }));

    media.cycleRepeat();
    ASSERT_TRUE(waitFor([&] { return host.players().scriptCommands().size() == 1; }));
    // A command is recorded as player, action and value; repeat reaches the host without a value.
    EXPECT_EQ(host.players().scriptCommands().last(),
              (QStringList{QStringLiteral("com.apple.Music"), QStringLiteral("repeat"), QString()}));
    EXPECT_TRUE(advanceUntil([&] { return media.state().repeatMode == QLatin1StringView("off"); }))
        << "one is followed by off, seen by the re-read 0.35 s later";

    // The track guard compares the identifier through an escaped literal: slash and quote match.
    ASSERT_TRUE(media.seek(42, media.state().seekTarget));
    ASSERT_TRUE(waitFor([&] { return host.players().scriptCommands().size() == 2; }));
    // The position is written as a decimal number, so 42 arrives as 42.0.
    EXPECT_EQ(host.players().scriptCommands().last(),
              (QStringList{QStringLiteral("com.apple.Music"), QStringLiteral("seek"), QStringLiteral("42.0")}));
    // Only the position moved: the playback clock carries it.
    EXPECT_TRUE(advanceUntil([&] { return media.lastError() == std::nullopt && media.playback().elapsed() == 42; }));

    // The player moved on to another track before the controller heard of it.
    ASSERT_TRUE(host.applyScenario(R"({"players": {"com.apple.Music": {"track": {
        "title": "So What", "artist": "Miles Davis", "album": "Kind of Blue", "isPlaying": false,
        "duration": 545, "elapsed": 0, "trackID": "OTHER", "isFavorited": true}}}})"));
    // The controller still holds the old identifier, while the player now reports OTHER. The
    // comparison happens inside the script, at the moment the command would run.
    media.toggleFavorite();
    ASSERT_TRUE(waitFor([&] { return media.lastError().has_value(); }));
    EXPECT_EQ(media.lastError(),
              QStringLiteral("The player rejected the AppleScript request: Error: The current "
                             "track has changed or cannot be identified."));
    // Still the repeat and the seek: the refused command never reached the player.
    EXPECT_EQ(host.players().scriptCommands().size(), 2);
}

TEST_F(MediaScriptReaderTest, APlayerThatQuitsMidRunIsReportedByItsScript)
{
    ASSERT_TRUE(host.applyScenario(twoPlayers("", R"("automation": "denied",)")));
    MediaController media(time, time, host.platform());
    media.start(false, true);
    ASSERT_TRUE(waitFor([&] { return media.state().available; }));

    // The system still lists the process, but the player answers its scripts as gone.
    ASSERT_TRUE(host.applyScenario(R"({"players": {"com.apple.Music": {"quit": true}}})"));
    // The command's script asks whether the application is running before it acts, and throws the
    // error seen below if not.
    media.playPause();
    ASSERT_TRUE(waitFor([&] { return media.lastError().has_value(); }));
    EXPECT_EQ(media.lastError(),
              QStringLiteral("The player rejected the AppleScript request: Error: The player has quit."));
}

TEST_F(MediaScriptReaderTest, ThePrivateReadersStateIsEnrichedByScript)
{
    ASSERT_TRUE(host.applyScenario(twoPlayers()));
    // Adds the framework's view of the same Spotify track to the players above, with a single
    // transport command.
    ASSERT_TRUE(host.applyScenario(R"({"nowPlaying": {
        "bundleID": "com.spotify.client", "pid": 502, "isPlaying": true,
        "info": {"Title": "Teardrop", "Artist": "Massive Attack", "Duration": 330, "ElapsedTime": 12,
                 "PlaybackRate": 1, "ContentItemIdentifier": "T1"},
        "commands": ["TogglePlayPause"]}})"));
    MediaController media(time, time, host.platform());
    media.start(true, true);
    // The framework answers through the scheduler.
    ASSERT_TRUE(advanceUntil([&] { return media.state().supportsShuffle; }));
    EXPECT_EQ(media.state().metadataBackend, QStringLiteral("mediaremote"));
    EXPECT_TRUE(media.state().supportsPlayPause);
    // The script alone does offer next for Spotify, as the first test shows. When the framework
    // supplies the state, its shorter command list decides on transport.
    EXPECT_FALSE(media.state().supportsNext) << "the private reader's transport flags stay";
    EXPECT_EQ(media.state().isShuffling, true);
}

TEST(MediaDefinitionTest, PropertiesAndCommands)
{
    // Properties count only inside a class, so "orphan" before it and "after" behind it must not
    // end up in "application". A command needs no class. The four properties inside cover each
    // form of access, and a missing attribute means readable and writable.
    const MediaDefinition definition = MediaDefinition::parse(R"(<dictionary>
      <property name="orphan"/>
      <command name="playpause"/>
      <class name="application">
        <property name="rw" access="rw"/><property name="w" access="w"/><property name="r" access="r"/>
        <property name="default"/>
      </class>
      <property name="after"/>
    </dictionary>)");
    EXPECT_TRUE(definition.hasCommand(QStringLiteral("playpause")));
    const QString application = QStringLiteral("application");
    EXPECT_TRUE(definition.writable(application, QStringLiteral("rw")));
    EXPECT_TRUE(definition.writable(application, QStringLiteral("w")));
    EXPECT_TRUE(definition.has(application, QStringLiteral("r")));
    EXPECT_FALSE(definition.writable(application, QStringLiteral("r")));
    EXPECT_TRUE(definition.writable(application, QStringLiteral("default")));
    EXPECT_FALSE(definition.has(application, QStringLiteral("orphan")));
    EXPECT_FALSE(definition.has(application, QStringLiteral("after")));

    // The class and property before the broken tag were well formed, but they are discarded too,
    // so a caller never works with half a definition.
    EXPECT_TRUE(MediaDefinition::parse(R"(<dictionary><class name="a"><property name="p"/></class><oops>)").isEmpty())
        << "a malformed document keeps nothing";

    QTemporaryDir dir;
    // Writes a valid definition of exactly the given size by padding a comment. The fixed text
    // takes 59 bytes, so a size of 100 gets 41 filler characters. The size is also the file name,
    // which keeps the files apart.
    const auto sized = [&dir](qsizetype size) {
        QByteArray bytes = "<dictionary><command name=\"playpause\"/><!--";
        const QByteArray end = "--></dictionary>";
        bytes += QByteArray(size - bytes.size() - end.size(), 'x') + end;
        QFile file(dir.filePath(QString::number(size)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
        return file.fileName();
    };
    // The limit is exclusive: one byte below it is read, a file of exactly the limit is refused.
    // As both files are valid, size is the only difference.
    EXPECT_FALSE(MediaDefinition::fromFile(sized(MediaDefinition::MaximumBytes - 1)).isEmpty());
    EXPECT_TRUE(MediaDefinition::fromFile(sized(MediaDefinition::MaximumBytes)).isEmpty());
    EXPECT_TRUE(MediaDefinition::fromFile(std::nullopt).isEmpty());
}

TEST(MediaPlayerScriptsTest, ScriptTextsAreBuiltOnlyForTheTwoPlayers)
{
    // With nothing defined, the script must not ask for optional properties: repeat and elapsed
    // become null in its text.
    const MediaDefinition empty;
    const QString music = MediaPlayerScripts::readSource(QStringLiteral("com.apple.Music"), empty);
    EXPECT_TRUE(music.startsWith(QStringLiteral("(() => {\n    const app = Application('com.apple.Music');\n")));
    EXPECT_TRUE(music.contains(QStringLiteral("const repeat = null;")));
    EXPECT_TRUE(music.contains(QStringLiteral("elapsed: null,")));
    EXPECT_TRUE(music.contains(QStringLiteral("/ 1),")));
    const QString spotify = MediaPlayerScripts::readSource(QStringLiteral("com.spotify.client"),
                                                           MediaDefinition::fromFile(fixture("Spotify.sdef")));
    // The players give durations in different units, hence a divisor of 1000 here and 1 for Music.
    EXPECT_TRUE(spotify.contains(QStringLiteral("/ 1000),")));
    EXPECT_TRUE(spotify.contains(QStringLiteral("const repeat = read(() => app.repeating());")));
    EXPECT_TRUE(spotify.contains(QStringLiteral("artworkURL: read(() => track.artworkUrl())")));

    // Without a track to guard, nothing is put in front of the command, which leaves the two
    // spaces in the expected text.
    EXPECT_EQ(MediaPlayerScripts::commandSource(QStringLiteral("com.apple.Music"), QStringLiteral("app.playpause()"),
                                                std::nullopt),
              QStringLiteral("const app = Application('com.apple.Music'); if (app.running()) {  app.playpause(); } "
                             "else { throw Error('The player has quit.'); }"));
    // Slash and double quote are escaped. The apostrophe stays as it is, because the literal is
    // enclosed in double quotes.
    EXPECT_EQ(MediaPlayerScripts::javaScriptLiteral(QStringLiteral("a/b\"c'd")), QStringLiteral(R"("a\/b\"c'd")"));
}

TEST(MediaPlayerScriptsTest, NoOtherApplicationReachesAScriptText)
{
#ifdef QT_NO_DEBUG
    // Release builds refuse at run time; debug builds stop at the assertion.
    EXPECT_TRUE(
        MediaPlayerScripts::readSource(QStringLiteral("com.example.'); evil(); ('"), MediaDefinition()).isEmpty());
    EXPECT_TRUE(
        MediaPlayerScripts::commandSource(QStringLiteral("com.example"), QStringLiteral("x"), std::nullopt).isEmpty());
#endif
    // Asking whether a player is scriptable is an ordinary question that does not assert, so it
    // can be checked in every build. No player at all counts as not scriptable.
    EXPECT_FALSE(MediaPlayerScripts::isScriptablePlayer(QStringLiteral("com.example")));
    EXPECT_FALSE(MediaPlayerScripts::isScriptablePlayer(std::nullopt));
}

TEST(MediaScriptTrackTest, Decoding)
{
    using Track = MediaScriptTrack;
    // Fields left out, such as the artist, do not stop the decoding.
    const std::optional<Track> full = Track::decode(R"({"available": true, "title": "T", "duration": 3.5,
        "isPlaying": true, "trackID": null, "repeatMode": "all"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->title, QStringLiteral("T"));
    EXPECT_EQ(full->duration, 3.5);
    EXPECT_EQ(full->trackID, std::nullopt) << "null counts as absent";
    // The flag "available" is required, and a field of the wrong type refuses the whole track
    // instead of being skipped or converted: "3" is no number and 1 is no boolean. Valid JSON that
    // is not an object is refused just like text that is no JSON.
    for (const char *refused :
         {R"({"title": "T"})", R"({"available": "yes"})", R"({"available": true, "duration": "3"})",
          R"({"available": true, "isPlaying": 1})", "[]", "not json"})
        EXPECT_FALSE(Track::decode(refused)) << refused;
}
