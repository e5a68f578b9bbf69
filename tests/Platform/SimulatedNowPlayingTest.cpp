/*
 * Exercises a simulated now-playing framework, together with the simulated applications and
 * pasteboard beside it. A scenario document is checked as a whole and then applied. Changes to the
 * player are announced later, when the virtual clock runs, and only to a framework that has
 * registered for notifications. Requests answer through callbacks after a configurable delay,
 * while commands act on the player's state at once. Members left out of a document keep their
 * values, so the tests build on what earlier documents set.
 */
#include "Platform/Simulated/SimulatedNowPlaying.h"

#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedPasteboard.h"
#include "TestSupport/VirtualTime.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds the full name of an info entry from its short one. Documents may use either form: the
// playing test gives Title in short and the artist under its full name, and reads both back
// through this helper.
QString key(const char *suffix) { return SimulatedNowPlaying::infoPrefix() + QLatin1StringView(suffix); }

// Gives each test its own clock, report list and host, so scenario state cannot leak from one test
// to the next.
class SimulatedNowPlayingTest : public ::testing::Test
{
protected:
    SimulatedNowPlayingTest() : host(time, options()) { }

    // Runs while host is still being constructed, so it may touch only members declared before it.
    // The report callback captures this and appends to reports for as long as the host lives.
    SimulatedHost::Options options()
    {
        SimulatedHost::Options o;
        o.clock = &time;
        o.report = [this](const QString &message) { reports.append(message); };
        return o;
    }

    bool apply(const char *json) { return host.applyScenario(QByteArray(json)); }

    // The order of these three members matters. They are constructed from top to bottom and
    // destroyed in reverse, so the clock and the report list exist before the host uses them and
    // outlast it.
    VirtualTime time;
    QStringList reports;
    SimulatedHost host;
};

} // namespace

TEST_F(SimulatedNowPlayingTest, StartsLoadedWithNothingPlaying)
{
    SimulatedNowPlaying &framework = host.nowPlaying();
    EXPECT_TRUE(framework.isLoaded());
    EXPECT_TRUE(framework.hasLocalItemMethod() && framework.hasRequestMethod());
    EXPECT_TRUE(framework.entries().getInfo && framework.entries().sendCommand);
    // With nothing playing the answer is an absent value, not an empty map.
    EXPECT_FALSE(framework.localNowPlayingInfo().has_value());
    EXPECT_FALSE(framework.localPlayerBundleIdentifier().has_value());
    EXPECT_EQ(host.platform().nowPlaying, &framework);
    EXPECT_EQ(host.platform().applications, &host.applications());
    EXPECT_EQ(host.platform().pasteboard, &host.pasteboard());
}

TEST_F(SimulatedNowPlayingTest, TheScenarioPlaysATrackAndAnnouncesWhatChanged)
{
    SimulatedNowPlaying &framework = host.nowPlaying();
    QStringList posted;
    QObject::connect(&framework, &NowPlayingFramework::notificationPosted, &framework,
                     [&](const QString &name) { posted.append(name); });
    // Without this call the changes below would take effect but post nothing.
    framework.registerForNotifications();

    ASSERT_TRUE(apply(R"({"applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                                            "path": "/Applications/Music.app"}],
                          "nowPlaying": {"bundleID": "com.apple.Music", "pid": 501, "isPlaying": true,
                                         "info": {"Title": "Song", "Duration": 200, "ElapsedTime": 10,
                                                  "PlaybackRate": 1, "ArtworkData": "iVBORw==",
                                                  "kMRMediaRemoteNowPlayingInfoArtist": "Artist"},
                                         "commands": ["TogglePlayPause", {"command": "NextTrack", "enabled": "yes"}, 3]}})"));
    EXPECT_TRUE(posted.isEmpty()) << "announced after the document is applied";
    // Announcements are queued on the clock, so they are delivered here and not inside apply.
    time.runPending();
    // The list is compared in order. One document that changes the info, the application, the
    // playing state and the commands posts one notification for each, the info first and the queue
    // last.
    EXPECT_EQ(posted,
              (QStringList{QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"),
                           QStringLiteral("kMRMediaRemoteNowPlayingApplicationDidChangeNotification"),
                           QStringLiteral("kMRMediaRemoteNowPlayingApplicationIsPlayingDidChangeNotification"),
                           QStringLiteral("kMRMediaRemoteNowPlayingPlaybackQueueDidChangeNotification")}));

    const std::optional<QVariantMap> info = framework.localNowPlayingInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value(key("Title")), QStringLiteral("Song"));
    EXPECT_EQ(info->value(key("Artist")), QStringLiteral("Artist"));
    // The document carries artwork as base64 text, and the framework hands out the decoded bytes.
    EXPECT_EQ(info->value(key("ArtworkData")), QByteArray::fromBase64("iVBORw=="));
    // The document gave no Timestamp, so the entry was filled in from the virtual clock.
    EXPECT_EQ(info->value(key("Timestamp")).toDateTime(), time.now()) << "a sample is stamped when applied";
    const QVariantList commands = framework.localSupportedCommands();
    ASSERT_EQ(commands.size(), 3);
    // The value stays the string it was in the document and is not turned into a boolean, so
    // readers meet the odd type as given.
    EXPECT_EQ(commands.at(1).toMap().value(QStringLiteral("enabled")), QStringLiteral("yes"));
    // The number 3 still takes up a place in the list as an invalid variant, which keeps the size
    // at three and the other entries at their positions.
    EXPECT_FALSE(commands.at(2).isValid()) << "an object without a dictionary form";
    EXPECT_EQ(host.applications().runningApplication(501)->localizedName, QStringLiteral("Music"));

    // The same document again announces nothing; a member left out keeps its value.
    posted.clear();
    // The track is already playing, so the value is equal and nothing is queued.
    ASSERT_TRUE(apply(R"({"nowPlaying": {"isPlaying": true}})"));
    time.runPending();
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(framework.localPlayerBundleIdentifier(), QStringLiteral("com.apple.Music"));

    ASSERT_TRUE(apply(R"({"nowPlaying": {"info": null, "isPlaying": false}})"));
    time.runPending();
    // Only the info and the playing state changed. The bundle identifier was not mentioned and
    // stays, so there is no application notification.
    EXPECT_EQ(posted,
              (QStringList{QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"),
                           QStringLiteral("kMRMediaRemoteNowPlayingApplicationIsPlayingDidChangeNotification")}));
}

TEST_F(SimulatedNowPlayingTest, NotificationsNeedARegistrationAndUseTheExportedNames)
{
    SimulatedNowPlaying &framework = host.nowPlaying();
    // The spy is connected to the signal from the start, so a count of zero below comes from the
    // lack of a registration and not from a missing listener.
    QSignalSpy posted(&framework, &NowPlayingFramework::notificationPosted);
    ASSERT_TRUE(apply(R"({"nowPlaying": {"info": {"Title": "Unheard"}}})"));
    time.runPending();
    EXPECT_EQ(posted.count(), 0);

    framework.registerForNotifications();
    // The constants replace exported names with other values. The notification is then posted as
    // _Info, and the Title given in the same document is stored under the key title, so callers
    // have to look names up instead of assuming them.
    ASSERT_TRUE(apply(R"({"nowPlaying": {"constants": {"kMRMediaRemoteNowPlayingInfoDidChangeNotification": "_Info",
                                                       "kMRMediaRemoteNowPlayingInfoTitle": "title"},
                                         "info": {"Title": "Heard"}}})"));
    time.runPending();
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.at(0).at(0).toString(), QStringLiteral("_Info"));
    EXPECT_EQ(framework.localNowPlayingInfo()->value(QStringLiteral("title")), QStringLiteral("Heard"));
}

TEST_F(SimulatedNowPlayingTest, AMalformedMemberChangesNothing)
{
    // Most of these hold one bad value in the nowPlaying section. The last has a valid nowPlaying
    // next to a broken applications entry, and shows that one bad section keeps the others from
    // being applied as well.
    const char *bad[] = {
        R"({"nowPlaying": 3})",
        R"({"nowPlaying": {"pid": 1.5}})",
        R"({"nowPlaying": {"info": {"Timestamp": "yesterday"}}})",
        R"({"nowPlaying": {"info": {"ArtworkData": "***"}}})",
        R"({"nowPlaying": {"delay": -1}})",
        R"({"nowPlaying": {"requestError": "sometimes"}})",
        R"({"nowPlaying": {"commands": {}}})",
        R"({"nowPlaying": {"isPlaying": true}, "applications": [{"name": "No identifier"}]})",
    };
    for (const char *json : bad) {
        // Cleared for each document so that the count below is for this one alone.
        reports.clear();
        EXPECT_FALSE(apply(json)) << json;
        EXPECT_EQ(reports.size(), 1) << json;
        EXPECT_FALSE(host.nowPlaying().configuration().isPlaying) << json;
        // Comparing with a default configuration catches a change in any compared member, not just
        // the one that the document names.
        EXPECT_EQ(host.nowPlaying().configuration(), SimulatedNowPlaying::Configuration()) << json;
    }
    reports.clear();
    // Unlike a bad value, an unknown key does not make the document fail. It costs one report and
    // the rest is applied.
    EXPECT_TRUE(apply(R"({"nowPlaying": {"volume": 3}})"));
    EXPECT_EQ(reports.size(), 1) << "an unknown key is reported and ignored";
}

TEST_F(SimulatedNowPlayingTest, AnswersArriveAfterTheGivenDelayAndFailuresAreAsConfigured)
{
    ASSERT_TRUE(apply(R"({"nowPlaying": {"delay": 1.5, "pid": 501, "requestError": "denied",
                                         "info": {"Title": "Song"}}})"));
    SimulatedNowPlaying &framework = host.nowPlaying();
    std::optional<NowPlayingFramework::RequestError> error;
    qint32 pid = 0;
    // True means only that the request was taken. The denial arrives later through the callback.
    ASSERT_TRUE(framework.requestNowPlayingInfo(
        [&](std::optional<QVariantMap>, std::optional<NowPlayingFramework::RequestError> e) { error = e; }));
    framework.getNowPlayingApplicationPID([&](qint32 answer) { pid = answer; });
    // The delay of 1.5 seconds is 1500 milliseconds, so 1499 must still be silent and one more
    // must bring both answers.
    time.advance(std::chrono::milliseconds(1499));
    EXPECT_FALSE(error.has_value());
    time.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, QStringLiteral("kMRMediaRemoteFrameworkErrorDomain"));
    EXPECT_EQ(error->code, 3);
    EXPECT_EQ(pid, 501);

    ASSERT_TRUE(apply(R"({"nowPlaying": {"request": false, "acceptCommands": false}})"));
    // The return value is false when there is no request method, and the callback is written to
    // fail the test if it runs at all.
    EXPECT_FALSE(framework.requestNowPlayingInfo([](auto, auto) { FAIL() << "no request method"; }));
    EXPECT_FALSE(framework.sendCommand(2, {}));
    EXPECT_EQ(framework.sentCommands().size(), 1) << "a refused command still reached the player";

    // With the framework gone the entry points compare equal to an empty set, so callers have to
    // check them before use.
    ASSERT_TRUE(apply(R"({"nowPlaying": {"framework": false}})"));
    EXPECT_FALSE(framework.isLoaded());
    EXPECT_EQ(framework.entries(), NowPlayingFramework::Entries());
    EXPECT_FALSE(framework.hasRequestClass());
}

TEST_F(SimulatedNowPlayingTest, ThePlayerActsOnPlayPauseRateAndSeek)
{
    ASSERT_TRUE(apply(R"({"nowPlaying": {"bundleID": "com.apple.Music", "isPlaying": true,
                                         "info": {"Title": "Song", "Duration": 100, "ElapsedTime": 10,
                                                  "PlaybackRate": 1}}})"));
    SimulatedNowPlaying &framework = host.nowPlaying();
    time.advance(std::chrono::seconds(5));
    // Command 2 pauses the playing track. The position is brought up to date at that moment: 10
    // seconds at the start plus 5 seconds at rate 1 gives 15, and the rate drops to 0.
    ASSERT_TRUE(framework.sendCommand(2, {}));
    EXPECT_FALSE(framework.configuration().isPlaying);
    QVariantMap info = *framework.localNowPlayingInfo();
    EXPECT_EQ(info.value(key("PlaybackRate")).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(info.value(key("ElapsedTime")).toDouble(), 15.0) << "paused where it had got to";

    // The new rate travels in the options map and is read back from the info as the player's own
    // rate.
    ASSERT_TRUE(framework.sendCommand(19, {{QStringLiteral("kMRMediaRemoteOptionPlaybackRate"), 2.0}}));
    EXPECT_EQ(framework.localNowPlayingInfo()->value(key("PlaybackRate")).toDouble(), 2.0);
    // A seek does two things: it changes the position in the info and is recorded in the list of
    // writes.
    framework.setElapsedTime(42);
    EXPECT_EQ(framework.localNowPlayingInfo()->value(key("ElapsedTime")).toDouble(), 42.0);
    EXPECT_EQ(framework.elapsedTimeWrites(), QList<double>{42.0});
}

TEST_F(SimulatedNowPlayingTest, ApplicationsLaunchAndQuitWithTheirSignals)
{
    SimulatedApplications &applications = host.applications();
    QSignalSpy launched(&applications, &Applications::applicationLaunched);
    QSignalSpy terminated(&applications, &Applications::applicationTerminated);
    // An entry without a pid is installed but not running. It can be found by its path, yet the
    // list of running applications stays empty until it is opened.
    ASSERT_TRUE(apply(R"({"applications": [{"bundleID": "com.spotify.client", "name": "Spotify",
                                            "path": "/Applications/Spotify.app"}]})"));
    EXPECT_TRUE(applications.runningApplications(QStringLiteral("com.spotify.client")).isEmpty());
    EXPECT_EQ(applications.bundleIdentifierOfApplication(QStringLiteral("/Applications/Spotify.app")),
              QStringLiteral("com.spotify.client"));

    // Starts with a text because success is reported as an absent error. Only a callback that
    // really ran can turn it into an empty value.
    std::optional<QString> answer = QStringLiteral("unanswered");
    applications.openApplication(QStringLiteral("/Applications/Spotify.app"), [&](auto error) { answer = error; });
    EXPECT_EQ(answer, QStringLiteral("unanswered")) << "answers after the call";
    time.runPending();
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(launched.count(), 1);
    const QList<RunningApplication> running = applications.runningApplications(QStringLiteral("com.spotify.client"));
    ASSERT_EQ(running.size(), 1);
    EXPECT_TRUE(applications.activate(running.first().pid));

    // An empty list replaces the earlier one, so the running application quits. The signal comes
    // during apply, without running the clock.
    ASSERT_TRUE(apply(R"({"applications": []})"));
    EXPECT_EQ(terminated.count(), 1);
    // running is a copy taken before the quit, so the old pid can still be read from it and is now
    // refused.
    EXPECT_FALSE(applications.activate(running.first().pid));
}

TEST(SimulatedPasteboardTest, RecordsWritesAndFailsWhenTold)
{
    SimulatedPasteboard pasteboard;
    EXPECT_TRUE(pasteboard.writeURL(QUrl(QStringLiteral("https://example.com/a"))));
    pasteboard.setWritable(false);
    EXPECT_FALSE(pasteboard.writeURL(QUrl(QStringLiteral("https://example.com/b"))));
    // A refused write leaves no trace, so the list holds only the URL that was accepted.
    EXPECT_EQ(pasteboard.written(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
}
