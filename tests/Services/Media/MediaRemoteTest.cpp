/*
 * Checks how MediaRemote reads the system's Now Playing data and when it refuses to act on a
 * player. Each test sets a configuration on the simulated framework, builds a binding over it and,
 * for reads, collects the delivered results in a shared list. Delivery goes through virtual time,
 * so a test must run or advance the scheduler before it looks at the list. Changing the
 * configuration between the start of a read and its delivery plays a system that changes
 * meanwhile.
 */
#include "Services/Media/MediaRemote.h"

#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Services/Media/RemoteRead.h"
#include "TestSupport/NowPlayingRecords.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class MediaRemoteTest : public ::testing::Test
{
protected:
    // The framework's clock and its scheduler are the same virtual time, which therefore has to be
    // declared before it.
    MediaRemoteTest() : framework(time, [this] { return time.now(); }), applications(time)
    {
        // Process 501 is the one music() reports, so a read's process can be matched with its
        // player. A test that reports another process, such as 777, relies on it not being listed
        // here.
        applications.setApplications(
            {{QStringLiteral("com.apple.Music"), QStringLiteral("Music"), 501, std::nullopt, std::nullopt, true}});
    }

    // The baseline most tests start from: Music playing an identified item of 100 s with seeking
    // enabled. Tests for the slower ways of reading switch off localItem, and request where
    // needed, because a local item would answer first.
    SimulatedNowPlaying::Configuration music()
    {
        SimulatedNowPlaying::Configuration config;
        config.bundleID = QStringLiteral("com.apple.Music");
        config.pid = 501;
        config.isPlaying = true;
        config.info = QVariantMap{{nowPlayingKey("Title"), QStringLiteral("Song")},
                                  {nowPlayingKey("Duration"), 100.0},
                                  {nowPlayingKey("ContentItemIdentifier"), QStringLiteral("ITEM")}};
        config.supportedCommands = {QVariantMap{{QStringLiteral("command"), QStringLiteral("SeekToPlaybackPosition")},
                                                {QStringLiteral("enabled"), true}}};
        return config;
    }

    // Keep the returned pointer for as long as a read runs: a read whose binding is gone ends with
    // the source change error instead of its data.
    std::shared_ptr<MediaRemote> binding() { return std::make_shared<MediaRemote>(&framework, &applications, time); }

    // Starts a read and collects what it delivers.
    std::shared_ptr<RemoteRead> read(const std::shared_ptr<MediaRemote> &remote)
    {
        // Results are appended rather than overwritten, so a second delivery of the same read
        // shows up in the size checks.
        return remote->read([this](const RemoteResult &result) { results.push_back(result); });
    }

    VirtualTime time;
    SimulatedNowPlaying framework;
    SimulatedApplications applications;
    std::vector<RemoteResult> results;
};

} // namespace

TEST_F(MediaRemoteTest, LoadErrorsNameTheMissingWayOfReading)
{
    // Without a framework the binding must still answer: an error text, the constants' own names
    // as notification names, and no current player.
    MediaRemote absent(nullptr, nullptr, time);
    EXPECT_EQ(absent.loadError(), QStringLiteral("The system's Now Playing reader is not available."));
    EXPECT_EQ(absent.notificationNames().first(), QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"));
    EXPECT_FALSE(absent.currentBundleID().has_value());

    SimulatedNowPlaying::Configuration config;
    // A framework that exists but did not load gives the same message as none at all, and its
    // entries are all at their defaults.
    config.loaded = false;
    framework.setConfiguration(config);
    EXPECT_EQ(binding()->loadError(), QStringLiteral("The system's Now Playing reader is not available."));
    EXPECT_EQ(binding()->entries(), NowPlayingFramework::Entries());

    config = {};
    // Now the framework loads but offers none of the three ways of reading, which has a message of
    // its own. Turning one of them back on below is enough to clear the error.
    config.queries = false;
    config.localItem = false;
    config.request = false;
    framework.setConfiguration(config);
    EXPECT_EQ(binding()->loadError(), QStringLiteral("This system does not expose a supported Now Playing reader."));

    config.request = true;
    framework.setConfiguration(config);
    EXPECT_FALSE(binding()->loadError().has_value()) << "the request method alone is a way of reading";
}

TEST_F(MediaRemoteTest, NotificationNamesResolveThroughExportedConstants)
{
    SimulatedNowPlaying::Configuration config;
    // One constant is exported with a value that differs from its name. The name at index 0
    // becomes that value, while the one at index 3 has no export and falls back to the constant's
    // name.
    config.constants.insert(QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"),
                            QStringLiteral("_kMRInfoDidChange"));
    framework.setConfiguration(config);
    const QStringList names = binding()->notificationNames();
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.at(0), QStringLiteral("_kMRInfoDidChange"));
    EXPECT_EQ(names.at(3), QStringLiteral("kMRMediaRemoteNowPlayingPlaybackQueueDidChangeNotification"));
}

TEST_F(MediaRemoteTest, SourceChecksNeedTheCurrentPlayer)
{
    framework.setConfiguration(music());
    const auto remote = binding();
    // Counted after the binding is built, so that only the two calls below could change the
    // number.
    const int reads = framework.reflectiveReads();
    EXPECT_FALSE(remote->currentItemInfo(QString()).has_value());
    EXPECT_FALSE(remote->commandEnabled(QStringLiteral("SeekToPlaybackPosition"), QString()));
    EXPECT_EQ(framework.reflectiveReads(), reads) << "an empty identifier touches nothing";

    EXPECT_TRUE(remote->currentItemInfo(QStringLiteral("com.apple.Music")).has_value());
    // The current item belongs to Music, so a question on behalf of another player gets no item,
    // although there is one.
    EXPECT_FALSE(remote->currentItemInfo(QStringLiteral("com.spotify.client")).has_value());
    EXPECT_TRUE(remote->commandEnabled(QStringLiteral("SeekToPlaybackPosition"), QStringLiteral("com.apple.Music")));
    // NextTrack is not among the commands music() lists, and an unlisted command counts as
    // disabled.
    EXPECT_FALSE(remote->commandEnabled(QStringLiteral("NextTrack"), QStringLiteral("com.apple.Music")));

    SimulatedNowPlaying::Configuration noItem = music();
    noItem.info->remove(nowPlayingKey("ContentItemIdentifier"));
    // The binding from above is kept on purpose: its checks ask the framework at the time of the
    // call, so the new configuration takes effect without a new binding.
    framework.setConfiguration(noItem);
    EXPECT_FALSE(remote->currentItemInfo(QStringLiteral("com.apple.Music")).has_value())
        << "an item without an identifier cannot be checked";
}

TEST_F(MediaRemoteTest, ALocalItemIsDeliveredOnTheNextTurnWithoutATimeout)
{
    framework.setConfiguration(music());
    const auto remote = binding();
    const auto pending = read(remote);
    // Delivery waits for the scheduler, so the caller already holds the read when its callback
    // runs.
    EXPECT_TRUE(results.empty()) << "never inside the call";
    time.runPending();
    ASSERT_EQ(results.size(), 1u);
    const RemoteResult &result = results.front();
    EXPECT_EQ(result.info->value(nowPlayingKey("Title")), QStringLiteral("Song"));
    EXPECT_EQ(result.bundleID, QStringLiteral("com.apple.Music"));
    EXPECT_TRUE(result.supportsSeek);
    EXPECT_TRUE(result.canValidateSeekItem);
    EXPECT_FALSE(result.timedOut);
    // The configuration does have process 501, but a read answered by the local item leaves it
    // out.
    EXPECT_FALSE(result.pid.has_value());
    // Nothing is left on the scheduler: this way of reading arms no timeout, and the delivery
    // itself has run.
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST_F(MediaRemoteTest, TheQueryFunctionsAnswerOneByOne)
{
    SimulatedNowPlaying::Configuration config = music();
    // With the local item and the request both off, the query functions are the way left.
    config.localItem = false;
    config.request = false;
    framework.setConfiguration(config);
    const auto remote = binding();
    const auto pending = read(remote);
    // Three answers are outstanding, and they are gathered into the single result checked below,
    // with process, playing state and info.
    EXPECT_EQ(pending->pending, 3);
    time.runPending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().pid, 501);
    EXPECT_EQ(results.front().isPlaying, true);
    EXPECT_EQ(results.front().info->value(nowPlayingKey("Title")), QStringLiteral("Song"));
    EXPECT_EQ(time.pendingCount(), 0) << "the timeout is cancelled";

    // Zero and negative numbers are no process. They count as an absent one and not as a mismatch,
    // so the source check does not fail as it does for 777.
    for (const qint32 pid : {0, -1}) {
        config.pid = pid;
        framework.setConfiguration(config);
        results.clear();
        const auto remote = binding();
        const auto again = read(remote);
        time.runPending();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results.front().pid.has_value()) << pid;
        EXPECT_FALSE(results.front().error.has_value()) << pid;
    }
}

TEST_F(MediaRemoteTest, ALateAnswerLosesToTheTimeout)
{
    SimulatedNowPlaying::Configuration config = music();
    config.localItem = false;
    // The answer would come at 2.5 s, after the timeout at 2 s: nothing at 1999 ms, a timed out
    // result without info at 2000 ms. The last advance goes to 3 s, past the late answer, and must
    // not add a second result.
    config.answerDelay = 2.5;
    framework.setConfiguration(config);
    const auto remote = binding();
    const auto pending = read(remote);
    time.advance(1999ms);
    EXPECT_TRUE(results.empty());
    time.advance(1ms);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.front().timedOut);
    EXPECT_FALSE(results.front().info.has_value());
    time.advance(1000ms);
    EXPECT_EQ(results.size(), 1u) << "the late answer delivers nothing";
}

TEST_F(MediaRemoteTest, ARequestErrorIsReportedAndTheFrameworksRefusalIsADenial)
{
    SimulatedNowPlaying::Configuration config = music();
    config.localItem = false;
    // Code 3 in the framework's own error domain is the refusal. The error text is passed on as it
    // is, and the denial is flagged separately.
    config.requestError = NowPlayingFramework::RequestError{SimulatedNowPlaying::errorDomain(), 3,
                                                            QStringLiteral("Not allowed.")};
    framework.setConfiguration(config);
    auto remote = binding();
    auto pending = read(remote);
    time.runPending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().error, QStringLiteral("Not allowed."));
    EXPECT_TRUE(results.front().denied);

    // Same domain and text, only the code differs, so the flag is shown to depend on the code.
    config.requestError->code = 4;
    framework.setConfiguration(config);
    results.clear();
    remote = binding();
    pending = read(remote);
    time.runPending();
    EXPECT_FALSE(results.front().denied) << "another code of the domain is no denial";
}

TEST_F(MediaRemoteTest, APlayerChangeDuringTheReadClearsTheResult)
{
    SimulatedNowPlaying::Configuration config = music();
    config.localItem = false;
    config.answerDelay = 1;
    framework.setConfiguration(config);
    const auto remote = binding();
    const auto pending = read(remote);
    // The read began with Music as the player, and the answer comes at 1 s. By then Spotify is
    // current, so the info cannot be tied to either player and is dropped together with the bundle
    // identifier.
    config.bundleID = QStringLiteral("com.spotify.client");
    framework.setConfiguration(config);
    time.advance(1000ms);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results.front().info.has_value());
    EXPECT_FALSE(results.front().bundleID.has_value());
    EXPECT_EQ(results.front().error, QStringLiteral("The active source changed during the metadata read."));

    // A process that is not the read's player fails the check too.
    config = music();
    config.localItem = false;
    config.request = false;
    // Here the player stays Music from start to end; the reported process alone does not fit, as
    // Music is listed with 501.
    config.pid = 777;
    framework.setConfiguration(config);
    results.clear();
    const auto otherRemote = binding();
    const auto other = read(otherRemote);
    time.runPending();
    EXPECT_EQ(results.front().error, QStringLiteral("The active source changed during the metadata read."));
}

TEST_F(MediaRemoteTest, ACancelledReadDeliversNothing)
{
    SimulatedNowPlaying::Configuration config = music();
    config.localItem = false;
    config.answerDelay = 1;
    framework.setConfiguration(config);
    const auto remote = binding();
    auto pending = read(remote);
    pending->cancel();
    // Goes past both the answer at 1 s and the timeout at 2 s, so neither of them may deliver
    // after the cancel.
    time.advance(3s);
    EXPECT_TRUE(results.empty());

    // A read whose binding is gone cannot vouch for its source.
    pending = read(binding()); // the binding goes at the end of this line
    // The read itself lives on in pending and does deliver once answered, but it has no binding
    // left to ask for the current player.
    time.advance(1s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().error, QStringLiteral("The active source changed during the metadata read."));
}

TEST_F(MediaRemoteTest, SeekAndSpeedChecksFailClosed)
{
    SimulatedNowPlaying::Configuration config = music();
    // Speeds are checked against the rates listed with this command, here 1.0 and 1.5.
    config.supportedCommands.append(QVariantMap{
        {QStringLiteral("command"), QStringLiteral("ChangePlaybackRateCommand")},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("options"),
         QVariantMap{{QStringLiteral("kMRMediaRemoteCommandInfoSupportedPlaybackRates"), QVariantList{1.0, 1.5}}}}});
    framework.setConfiguration(config);
    const auto remote = binding();
    // From here on this name hides the fixture's music(), so the later configuration is copied
    // from config instead.
    const QString music = QStringLiteral("com.apple.Music");

    // One condition is broken at a time: the position, a blank identifier, another item, another
    // player. The empty write list afterwards shows that each refusal came before the framework
    // was touched.
    EXPECT_FALSE(remote->seek(qQNaN(), music, QStringLiteral("ITEM")));
    EXPECT_FALSE(remote->seek(10, music, QStringLiteral(" ")));
    EXPECT_FALSE(remote->seek(10, music, QStringLiteral("OTHER")));
    EXPECT_FALSE(remote->seek(10, QStringLiteral("com.spotify.client"), QStringLiteral("ITEM")));
    EXPECT_TRUE(framework.elapsedTimeWrites().isEmpty());
    EXPECT_TRUE(remote->seek(500, music, QStringLiteral("ITEM")));
    EXPECT_EQ(framework.elapsedTimeWrites(), QList<double>{100.0}) << "clamped to the duration";

    EXPECT_FALSE(remote->setPlaybackSpeed(2.0, music, QStringLiteral("ITEM"))) << "not advertised";
    EXPECT_FALSE(remote->setPlaybackSpeed(1.5, music, QStringLiteral("OTHER")));
    EXPECT_FALSE(remote->setPlaybackSpeed(17, music, QStringLiteral("ITEM")));
    EXPECT_TRUE(framework.sentCommands().isEmpty());
    // The wish is matched to an advertised rate with a small tolerance, and the advertised value
    // is what gets sent: 1.5000001 goes out as exactly 1.5.
    EXPECT_TRUE(remote->setPlaybackSpeed(1.5000001, music, QStringLiteral("ITEM")));
    EXPECT_EQ(framework.sentCommands().last().options.value(QStringLiteral("kMRMediaRemoteOptionPlaybackRate")), 1.5);

    SimulatedNowPlaying::Configuration noDuration = config;
    // A duration of 0 counts as unknown, as there would be no end to clamp the position to.
    noDuration.info->insert(nowPlayingKey("Duration"), 0.0);
    framework.setConfiguration(noDuration);
    EXPECT_FALSE(remote->seek(10, music, QStringLiteral("ITEM"))) << "a seek needs a known duration";
}

TEST_F(MediaRemoteTest, RegistrationNeedsBothEntries)
{
    SimulatedNowPlaying::Configuration config;
    // Without the entries, registering is a silent no-op and the binding must not claim to be
    // registered.
    config.registrationEntries = false;
    framework.setConfiguration(config);
    auto remote = binding();
    remote->registerForNotifications();
    EXPECT_FALSE(remote->isRegistered());

    framework.setConfiguration({});
    remote = binding();
    remote->registerForNotifications();
    // Binding and framework have to agree, so both sides are asked.
    EXPECT_TRUE(remote->isRegistered());
    EXPECT_TRUE(framework.isRegistered());
    remote->unregisterForNotifications();
    EXPECT_FALSE(framework.isRegistered());
}
