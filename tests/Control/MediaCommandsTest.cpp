/*
 * Drives the media rows of the command table through the string dispatch the control server uses
 * and checks both the answer and what reached the simulated player. A test usually calls play(),
 * which loads a scenario and starts a store on it; run() then sends an action with JSON
 * parameters, and snapshot() or the player's recorded writes show the effect. An answer of nullopt
 * means the command was accepted, while a ControlError carries the refusal. Work the store has
 * queued happens only when the virtual clock's runPending() is called, so a change in the player
 * shows after that call and not before.
 */
#include "Control/DevelopmentCommands.h"
#include "Control/DevelopmentSnapshot.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Platform/Simulated/SimulatedPasteboard.h"
#include "Services/Media/MediaController.h"
#include "TestSupport/JsonBody.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/Store/StoreFixture.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The media rows of the command table, against a store whose simulated player plays a track
// from a scenario, as the running program's does.

namespace {

using ControlError = DevelopmentCommands::ControlError;

// The refusals below follow from what is listed here and what is left out. There is no
// previous-track, shuffle, repeat or favorite command, so those rows are refused; the rates 0.5, 1
// and 2 are the speeds a test may choose; the duration of 337.5 is the last position a seek may
// reach. Adding a command or changing a number here changes the outcome of several tests.
constexpr const char *PlayingScenario = R"({
  "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                    "path": "/Applications/Music.app"}],
  "nowPlaying": {
    "bundleID": "com.apple.Music", "pid": 501, "isPlaying": true,
    "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Album": "Kind of Blue",
             "Duration": 337.5, "ElapsedTime": 12, "PlaybackRate": 1,
             "ContentItemIdentifier": "A1B2C3", "ExternalContentIdentifier": "https://music.example/a1b2c3"},
    "commands": ["TogglePlayPause", "NextTrack", "SeekToPlaybackPosition",
                 {"command": "ChangePlaybackRateCommand", "enabled": true,
                  "options": {"kMRMediaRemoteCommandInfoSupportedPlaybackRates": [0.5, 1, 2]}}]
  }
})";

class MediaCommandsTest : public StoreFixture
{
protected:
    // Starts a store on the playing scenario and lets the first reading arrive.
    void play()
    {
        // The scenario goes in before the store starts, so that the store's first reading already
        // finds the track. That reading is queued work, and without runPending() the state would
        // still show no media.
        ASSERT_TRUE(m_host.applyScenario(PlayingScenario));
        startStore();
        m_time.runPending();
        ASSERT_TRUE(media().state().available);
    }

    QJsonObject snapshot()
    {
        // The store is the one source filled in. Where no snapshot can be built the result is an
        // empty object, so a lookup in it gives an empty string or false and the caller's
        // expectation fails instead of the program.
        DevelopmentSnapshot::Sources sources;
        sources.store = m_store.get();
        return DevelopmentSnapshot::build(sources).value_or(QJsonObject());
    }

    std::optional<ControlError> run(const char *action, const QJsonObject &parameters = {})
    {
        // A test may run a command before play(); the store started here then has no scenario with
        // a track, which is how the answers for "no source" are reached.
        if (!m_store)
            startStore();
        // Built anew for each command, because a test can put another store in m_store between two
        // calls and the table works on the store it was given.
        DevelopmentCommands commands(*m_store, nullptr);
        return commands.dispatch(QString::fromLatin1(action), parameters);
    }

    MediaController &media() { return m_store->media(); }
    SimulatedNowPlaying &player() { return m_host.nowPlaying(); }
};

} // namespace

TEST_F(MediaCommandsTest, APlayingTrackShowsInStateAndInTheCompactRow)
{
    play();
    const QJsonObject state = snapshot();
    const QJsonObject shown = state.value(QStringLiteral("media")).toObject();
    EXPECT_EQ(shown.value(QStringLiteral("title")).toString(), QStringLiteral("Blue in Green"));
    EXPECT_EQ(shown.value(QStringLiteral("source")).toString(), QStringLiteral("Music"));
    EXPECT_EQ(shown.value(QStringLiteral("metadataBackend")).toString(), QStringLiteral("mediaremote"));
    EXPECT_TRUE(shown.value(QStringLiteral("isPlaying")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("compactActivity")).toString(), QStringLiteral("media"));
    EXPECT_TRUE(state.value(QStringLiteral("compactMediaVisible")).toBool());
}

TEST_F(MediaCommandsTest, TransportRowsReachThePlayerOrNameTheMissingCapability)
{
    play();
    EXPECT_EQ(run("media.playPause"), std::nullopt);
    EXPECT_EQ(run("media.next"), std::nullopt);
    // The scenario does not list a previous-track command, so this is refused before anything is
    // sent. That is why two commands, not three, are counted below.
    EXPECT_EQ(run("media.previous"),
              ControlError::rejected(QStringLiteral("Previous track is unavailable for this source.")));
    ASSERT_EQ(player().sentCommands().size(), 2);
    // The player records commands in the order they were sent: 2 came from media.playPause and 4
    // from media.next.
    EXPECT_EQ(player().sentCommands().at(0).command, 2);
    EXPECT_EQ(player().sentCommands().at(1).command, 4);

    // The player paused; a refresh shows it.
    EXPECT_EQ(run("media.refresh"), std::nullopt);
    // The refresh command is accepted at once, but its reading arrives as queued work; a snapshot
    // taken before this call could still show the track playing.
    m_time.runPending();
    EXPECT_FALSE(snapshot().value(QStringLiteral("media")).toObject().value(QStringLiteral("isPlaying")).toBool());

    struct Case
    {
        const char *action;
        const char *refusal;
    };
    for (const Case &c : {Case{"media.shuffle", "Shuffle is unavailable for this source."},
                          Case{"media.repeat", "Repeat is unavailable for this source."},
                          Case{"media.favorite", "Favorites are unavailable for this source."}})
        EXPECT_EQ(run(c.action), ControlError::rejected(QString::fromLatin1(c.refusal))) << c.action;
}

TEST_F(MediaCommandsTest, CopyLinkNeedsALink)
{
    // No store exists yet, so run() starts one with nothing playing and there is no link to copy.
    // After play() the same command succeeds with the scenario's ExternalContentIdentifier.
    EXPECT_EQ(run("media.copyLink"),
              ControlError::rejected(QStringLiteral("This source did not provide a copyable media link.")));
    play();
    EXPECT_EQ(run("media.copyLink"), std::nullopt);
    EXPECT_EQ(m_host.pasteboard().written(), QList<QUrl>{QUrl(QStringLiteral("https://music.example/a1b2c3"))});
}

TEST_F(MediaCommandsTest, SpeedChecksItsParametersInOrder)
{
    // Nothing is playing for these two calls. The string "1" is refused for its type although the
    // source is missing too, so the type comes first; the number 1 passes that check and meets the
    // missing source.
    EXPECT_EQ(run("media.speed", jsonBody(R"({"speed": "1"})")),
              ControlError::invalid(QStringLiteral("speed must be a finite number.")));
    EXPECT_EQ(run("media.speed", jsonBody(R"({"speed": 1})")),
              ControlError::rejected(QStringLiteral("Playback speed is unavailable for this source.")));
    play();
    const auto unavailable = ControlError::invalid(
        QStringLiteral("Choose a playback speed advertised by the current source."));
    const auto identifiers = ControlError::invalid(
        QStringLiteral("Provide the source and item identifiers from the current media state."));
    const auto stale = ControlError::rejected(
        QStringLiteral("The media source or item changed. Read fresh state before choosing a speed."));

    struct Case
    {
        const char *json;
        std::optional<ControlError> expected;
    };
    // The rows follow the order of the checks: the type of speed, then the presence and type of
    // both identifiers, then whether they match the current source and item, and last the rate. A
    // row is wrong in one respect only, so its error names the check that stopped it. For example,
    // speed 1 with item PREVIOUS uses an advertised rate and the right source, and so can fail on
    // the item alone. The last row lies 0.0000005 above the advertised 2 and is accepted as that
    // rate.
    const std::vector<Case> cases = {
        {R"({"speed": true, "source": "com.apple.Music", "item": "A1B2C3"})",
         ControlError::invalid(QStringLiteral("speed must be a finite number."))},
        {R"({"speed": 1, "item": "A1B2C3"})", identifiers},
        {R"({"speed": 1, "source": "", "item": "A1B2C3"})", identifiers},
        {R"({"speed": 1, "source": "com.apple.Music", "item": 5})", identifiers},
        {R"({"speed": 1, "source": "com.spotify.client", "item": "A1B2C3"})", stale},
        {R"({"speed": 1, "source": "com.apple.Music", "item": "PREVIOUS"})", stale},
        {R"({"speed": 0, "source": "com.apple.Music", "item": "A1B2C3"})", unavailable},
        {R"({"speed": 17, "source": "com.apple.Music", "item": "A1B2C3"})", unavailable},
        {R"({"speed": 1.5, "source": "com.apple.Music", "item": "A1B2C3"})", unavailable},
        {R"({"speed": 2.0000005, "source": "com.apple.Music", "item": "A1B2C3"})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run("media.speed", jsonBody(c.json)), c.expected) << c.json;
    // Ten rows ran and one command was sent, so the nine refusals never reached the player. The
    // option holds the advertised 2.0, not the 2.0000005 that was asked for.
    ASSERT_EQ(player().sentCommands().size(), 1);
    EXPECT_EQ(player().sentCommands().first().options.value(QStringLiteral("kMRMediaRemoteOptionPlaybackRate")), 2.0);
}

TEST_F(MediaCommandsTest, SpeedIsRefusedWhenTheStateNamesNoItem)
{
    play();
    // The state is copied, stripped of its item identifier and handed back to the controller. The
    // request still names the item that matched before, so the refusal shows that a missing
    // identifier counts as a mismatch and not as a wildcard.
    MediaState noItem = media().state();
    noItem.contentItemIdentifier.reset();
    MediaControllerTestAccess::applyRemote(media(), noItem, 1.0);
    EXPECT_EQ(run("media.speed", jsonBody(R"({"speed": 1, "source": "com.apple.Music", "item": "A1B2C3"})")),
              ControlError::rejected(
                  QStringLiteral("The media source or item changed. Read fresh state before choosing a speed.")));
}

TEST_F(MediaCommandsTest, SeekChecksItsParametersInOrder)
{
    // With nothing playing, a valid number of seconds gets as far as the test for a seekable
    // source.
    EXPECT_EQ(run("media.seek", jsonBody(R"({"seconds": 1})")),
              ControlError::rejected(QStringLiteral("No seekable media source is available.")));
    play();
    // Read from the live state, since the target is not part of the scenario and a fixed text here
    // would be refused as another item's.
    const QString target = *media().state().seekTarget;
    const auto outside = ControlError::invalid(QStringLiteral("Seek time is outside the current track."));
    const auto badTarget = ControlError::invalid(QStringLiteral("Use the seek target from the current media state."));

    const auto withTarget = [&](double seconds) {
        QJsonObject parameters{{QStringLiteral("seconds"), seconds}, {QStringLiteral("target"), target}};
        return run("media.seek", parameters);
    };
    EXPECT_EQ(run("media.seek", jsonBody(R"({"seconds": "10"})")),
              ControlError::invalid(QStringLiteral("seconds must be a finite number.")));
    // A target that is present but null or empty is invalid, whereas leaving the key out
    // altogether is accepted further down. A well-formed target that is not the current one is a
    // third case: rejected as out of date, not invalid.
    EXPECT_EQ(run("media.seek", jsonBody(R"({"seconds": 10, "target": null})")), badTarget);
    EXPECT_EQ(run("media.seek", jsonBody(R"({"seconds": 10, "target": ""})")), badTarget);
    EXPECT_EQ(run("media.seek", jsonBody(R"({"seconds": 10, "target": "0F2B3C4D-1111-4222-8333-444455556666"})")),
              ControlError::rejected(QStringLiteral("The media item changed. Read fresh state before seeking.")));
    // The accepted range runs from zero to the duration, ends included: 337.51 is just past the
    // track's 337.5 and is refused, while 337.5 itself is written below. The empty list of writes
    // shows that no refused seek touched the player.
    EXPECT_EQ(withTarget(-1), outside);
    EXPECT_EQ(withTarget(337.51), outside);
    EXPECT_TRUE(player().elapsedTimeWrites().isEmpty());

    EXPECT_EQ(withTarget(337.5), std::nullopt);
    EXPECT_EQ(run("media.seek", jsonBody(R"({"seconds": 30})")), std::nullopt) << "the target is optional";
    EXPECT_EQ(player().elapsedTimeWrites(), (QList<double>{337.5, 30.0}));

    // The framework's item moved on: the controller refuses and says why.
    SimulatedNowPlaying::Configuration moved = player().configuration();
    // The player's info is keyed with a prefix that the scenario text leaves out, so the key needs
    // it here to replace the existing identifier instead of adding an unrelated entry.
    moved.info->insert(SimulatedNowPlaying::infoPrefix() + QStringLiteral("ContentItemIdentifier"),
                       QStringLiteral("D4E5F6"));
    // Notifications are cut off before the new item is set, so the controller still holds A1B2C3
    // while the framework already reports D4E5F6. Were it told of the change, it would take up the
    // new item and the seek would have nothing to refuse.
    player().unregisterForNotifications();
    player().setConfiguration(moved);
    EXPECT_EQ(run("media.seek", jsonBody(R"({"seconds": 30})")),
              ControlError::rejected(QStringLiteral("The current item changed or cannot be safely identified for "
                                                    "seeking. Refresh before trying again.")));
}

TEST_F(MediaCommandsTest, WithoutThePrivateReaderStateComesThroughTheAdapterAndThenTheScripts)
{
    QByteArray scenario(PlayingScenario);
    // The replaced text must match the scenario's spelling exactly, spaces included. If it did
    // not, replace() would change nothing and the framework would stay available, so the wait for
    // the adapter below would run out.
    scenario.replace("\"nowPlaying\": {", "\"nowPlaying\": {\"framework\": false,");
    ASSERT_TRUE(m_host.applyScenario(scenario));
    startStore();
    // Takes a new snapshot at each call, so it also serves for the second store started further
    // down.
    const auto shown = [this] { return snapshot().value(QStringLiteral("media")).toObject(); };
    // The adapter is a real child: virtual time stands while it answers.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // qWaitFor lets real time and events pass for the child process, and runPending() then
            // lets the store handle what came in. Both are needed for the backend to change; 15
            // seconds is the limit, not the usual wait.
            m_time.runPending();
            return shown().value(QStringLiteral("metadataBackend")).toString() == QStringLiteral("system-adapter");
        },
        15'000));
    EXPECT_EQ(shown().value(QStringLiteral("title")).toString(), QStringLiteral("Blue in Green"));

    // With the adapter's player gone and scripts allowed, Music's own script reports it.
    Preferences preferences = m_store->preferences();
    // These preferences are a copy taken while the first store still exists, so they outlive the
    // reset below. Turning the private APIs off rules the adapter out, and the scripts need their
    // own permission.
    preferences.enablePrivateAPIs = false;
    preferences.allowAppleScript = true;
    ASSERT_TRUE(m_host.applyScenario(R"({"players": {"com.apple.Music": {"automation": "granted",
        "track": {"title": "So What", "artist": "Miles Davis", "isPlaying": true, "duration": 545, "elapsed": 3}}}})"));
    // The first store is gone before its successor starts with the new preferences and the new
    // scenario.
    m_store.reset();
    startStore(preferences);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            m_time.runPending();
            return shown().value(QStringLiteral("metadataBackend")).toString() == QStringLiteral("applescript");
        },
        15'000));
    // The script's track has a different title from the adapter's, so this cannot be a leftover of
    // the first reading.
    EXPECT_EQ(shown().value(QStringLiteral("title")).toString(), QStringLiteral("So What"));
}
