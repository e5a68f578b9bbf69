#include "Services/Media/MediaSnapshot.h"

#include "Base/Text.h"
#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Services/Media/MediaRemote.h"
#include "Services/Media/MediaRemoteRecord.h"
#include "Services/Media/RemoteResult.h"
#include "TestSupport/NowPlayingRecords.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

TEST(RemoteResultTest, EnabledAcceptsTrueNumbersAndYesOnly)
{
    struct Case
    {
        QVariant enabled;
        bool expected;
    };
    const std::vector<Case> cases = {
        {true, true},
        {1, true},
        {0.5, true},
        {0, false},
        {false, false},
        {QStringLiteral("yes"), true},
        {QStringLiteral("YES"), true},
        {QStringLiteral("true"), false},
        {QVariant(), false},
    };
    for (const Case &c : cases) {
        const QVariantList commands = {remoteCommand(QStringLiteral("NextTrack"), c.enabled)};
        EXPECT_EQ(RemoteResult::enabled(QStringLiteral("NextTrack"), commands), c.expected)
            << c.enabled.toString().toStdString();
        EXPECT_EQ(RemoteResult::enabledNames(commands).contains(QStringLiteral("NextTrack")), c.expected);
    }
    // Malformed entries are skipped, not fatal.
    const QVariantList mixed = {QVariant(), 7, remoteCommand(5, true),
                                remoteCommand(QStringLiteral("NextTrack"), true)};
    EXPECT_TRUE(RemoteResult::enabled(QStringLiteral("NextTrack"), mixed));
    EXPECT_EQ(RemoteResult::enabledNames(mixed), QSet<QString>{QStringLiteral("NextTrack")});
}

TEST(RemoteResultTest, PlaybackRatesAreSanitisedAndSorted)
{
    EXPECT_EQ(RemoteResult::playbackRates({rateCommand({2, 1, 1.0, 0.5, 0, 20, true, QStringLiteral("3")})}),
              (QList<double>{0.5, 1, 2}));
    QVariantList many;
    for (int i = 1; i <= 33; ++i)
        many.append(i / 4.0);
    EXPECT_TRUE(RemoteResult::playbackRates({rateCommand(many)}).isEmpty()) << "more than 32 rates";
    many.removeLast();
    EXPECT_EQ(RemoteResult::playbackRates({rateCommand(many)}).size(), 32);
    // A disabled command is passed over for the next one.
    EXPECT_EQ(RemoteResult::playbackRates({rateCommand({4.0}, false), rateCommand({1.5})}), QList<double>{1.5});
    EXPECT_TRUE(
        RemoteResult::playbackRates({remoteCommand(QStringLiteral("ChangePlaybackRateCommand"), true)}).isEmpty());
}

TEST(RemoteResultTest, AdapterFramesCarryTheirOwnCapabilities)
{
    const QVariantMap payload = {
        {QStringLiteral("info"), QVariantMap{{nowPlayingKey("Title"), QStringLiteral("Song")}}},
        {QStringLiteral("bundleID"), QStringLiteral("com.apple.Music")},
        {QStringLiteral("commands"),
         QVariantList{remoteCommand(QStringLiteral("SeekToPlaybackPosition"), true), rateCommand({1.0, 2.0})}},
        {QStringLiteral("error"), QStringLiteral("Heads up.")},
    };
    const RemoteResult result = RemoteResult::fromPayload(payload);
    EXPECT_TRUE(result.adapter);
    EXPECT_TRUE(result.supportsSeek);
    EXPECT_FALSE(result.canValidateSeekItem) << "absent means false";
    EXPECT_EQ(result.supportedPlaybackSpeeds, (QList<double>{1, 2}));
    EXPECT_EQ(result.bundleID, QStringLiteral("com.apple.Music"));
    EXPECT_EQ(result.error, QStringLiteral("Heads up."));
    EXPECT_FALSE(result.pid.has_value());

    QVariantMap odd = payload;
    odd.insert(QStringLiteral("commands"),
               QVariantList{remoteCommand(QStringLiteral("SeekToPlaybackPosition"), true), 3});
    odd.insert(QStringLiteral("canValidateSeekItem"), 1);
    odd.insert(QStringLiteral("bundleID"), 5);
    const RemoteResult strict = RemoteResult::fromPayload(odd);
    EXPECT_FALSE(strict.supportsSeek) << "a command list with a non-dictionary counts as none";
    EXPECT_FALSE(strict.canValidateSeekItem) << "only a Boolean validates";
    EXPECT_FALSE(strict.bundleID.has_value());
}

class MediaSnapshotTest : public ::testing::Test
{
protected:
    // What the read chain knows when it turns a reading into a state.
    struct Context
    {
        const MediaRemote *remote = nullptr;
        std::optional<QString> preferredBundleID;
        bool adapterIsJavaScript = false;
        const Applications *applications = nullptr;
        QDateTime now;
    };

    // A reading as the read chain takes it: its record first, then the state of the record.
    static std::optional<MediaSnapshot::Result> build(const RemoteResult &result, const Context &context)
    {
        MediaRemoteRecord::Context reading;
        if (context.remote) {
            reading.framework = context.remote->framework();
            reading.entries = context.remote->entries();
        }
        reading.adapterIsJavaScript = context.adapterIsJavaScript;
        reading.now = context.now;
        reading.uptime = std::chrono::seconds(1000);
        const std::optional<NowPlayingRecord> record = MediaRemoteRecord::fromReading(result, reading);
        if (!record)
            return std::nullopt;
        return MediaSnapshot::fromRecord(*record, {context.preferredBundleID, context.applications, reading.uptime});
    }

    MediaSnapshotTest()
        : framework(time, [this] { return time.now(); }),
          applications(time),
          remote(std::make_shared<MediaRemote>(&framework, &applications, time))
    {
        applications.setApplications(
            {{QStringLiteral("com.apple.Music"), QStringLiteral("Music"), 501, std::nullopt, std::nullopt, true}});
        context.remote = remote.get();
        context.applications = &applications;
        context.now = time.now();
    }

    RemoteResult music(QVariantMap info) const
    {
        RemoteResult result;
        result.info = std::move(info);
        result.bundleID = QStringLiteral("com.apple.Music");
        return result;
    }

    VirtualTime time;
    SimulatedNowPlaying framework;
    SimulatedApplications applications;
    std::shared_ptr<MediaRemote> remote;
    Context context;
};

TEST_F(MediaSnapshotTest, NothingThatIdentifiesAnItemIsNoState)
{
    EXPECT_FALSE(build(RemoteResult(), context));
    EXPECT_FALSE(build(music({}), context));
    EXPECT_FALSE(build(music({{nowPlayingKey("Duration"), 0.0}, {nowPlayingKey("Title"), 3}}), context));

    const auto onlyDuration = build(music({{nowPlayingKey("Duration"), 12.5}}), context);
    ASSERT_TRUE(onlyDuration);
    EXPECT_TRUE(onlyDuration->state.available);
    EXPECT_TRUE(onlyDuration->state.title.isEmpty() && onlyDuration->state.artist.isEmpty());
    EXPECT_EQ(onlyDuration->state.source, QStringLiteral("Music"));
}

TEST_F(MediaSnapshotTest, TextsFromThePlayerAreBoundedAndCleanedWhereTheyEnter)
{
    const QString huge(1024 * 1024, u't');
    const auto built = build(music({{nowPlayingKey("Title"), huge},
                                    {nowPlayingKey("Artist"), u"Band\u0000\u202E\u2066 name\u0007"_s},
                                    {nowPlayingKey("Album"), u"Live\u0085 in \u202Dtown\u202C"_s}}),
                             context);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->state.title.size(), Text::MaximumOutsideLength);
    EXPECT_TRUE(built->state.title == QString(Text::MaximumOutsideLength, u't'));
    EXPECT_EQ(built->state.artist, QStringLiteral("Band name"));
    EXPECT_EQ(built->state.album, QStringLiteral("Live in town"));
    EXPECT_LT(built->identity.size(), 3 * Text::MaximumOutsideLength) << "the identity holds the bounded title";
}

TEST_F(MediaSnapshotTest, PlayingStateAndElapsedTime)
{
    RemoteResult result = music({{nowPlayingKey("Title"), QStringLiteral("Song")}, {nowPlayingKey("PlaybackRate"), 0}});
    result.isPlaying = true;
    EXPECT_FALSE(build(result, context)->state.isPlaying) << "the rate entry wins";
    result.info->remove(nowPlayingKey("PlaybackRate"));
    auto built = build(result, context);
    EXPECT_TRUE(built->state.isPlaying) << "without a rate the flag decides";
    EXPECT_EQ(built->rate, 1.0);

    // Rate 2, sampled at 10 s three seconds ago.
    const QVariantMap sample = {{nowPlayingKey("Title"), QStringLiteral("Song")},
                                {nowPlayingKey("PlaybackRate"), 2.0},
                                {nowPlayingKey("ElapsedTime"), 10.0},
                                {nowPlayingKey("Timestamp"), time.now().addSecs(-3)}};
    built = build(music(sample), context);
    EXPECT_DOUBLE_EQ(built->state.elapsed, 16.0);
    EXPECT_EQ(built->rate, 2.0);
    EXPECT_EQ(built->state.playbackSpeed, 2.0);
    QVariantMap shortItem = sample;
    shortItem.insert(nowPlayingKey("Duration"), 12.0);
    EXPECT_DOUBLE_EQ(build(music(shortItem), context)->state.elapsed, 12.0);
    QVariantMap future = sample;
    future.insert(nowPlayingKey("Timestamp"), time.now().addSecs(30));
    EXPECT_DOUBLE_EQ(build(music(future), context)->state.elapsed, 10.0)
        << "a future sample does not move the position back";
    QVariantMap negative = sample;
    negative.insert(nowPlayingKey("ElapsedTime"), -4.0);
    negative.insert(nowPlayingKey("PlaybackRate"), 0.0);
    EXPECT_EQ(build(music(negative), context)->state.elapsed, 0.0);
}

TEST_F(MediaSnapshotTest, APreferredPlayerHidesEveryOtherSource)
{
    const RemoteResult result = music({{nowPlayingKey("Title"), QStringLiteral("Song")}});
    context.preferredBundleID = MediaSnapshot::preferredBundleID(QStringLiteral("Spotify"));
    EXPECT_FALSE(build(result, context));
    context.preferredBundleID = MediaSnapshot::preferredBundleID(QStringLiteral("MUSIC"));
    EXPECT_TRUE(build(result, context));
    context.preferredBundleID = MediaSnapshot::preferredBundleID(QStringLiteral("vlc"));
    EXPECT_EQ(context.preferredBundleID, QString());
    EXPECT_FALSE(build(result, context)) << "an unknown preference matches no source";
    EXPECT_FALSE(MediaSnapshot::preferredBundleID(QStringLiteral("System")).has_value());
}

TEST_F(MediaSnapshotTest, TheSourceIsNamedByTheRunningApplication)
{
    RemoteResult byPid;
    byPid.info = QVariantMap{{nowPlayingKey("Title"), QStringLiteral("Song")}};
    byPid.pid = 501;
    auto built = build(byPid, context);
    EXPECT_EQ(built->bundleID, QStringLiteral("com.apple.Music")) << "the process supplies the bundle";
    EXPECT_EQ(built->state.source, QStringLiteral("Music"));

    RemoteResult unknown = byPid;
    unknown.pid.reset();
    unknown.bundleID = QStringLiteral("org.example.player");
    EXPECT_EQ(build(unknown, context)->state.source, QString()) << "an identifier is no name for users";
    unknown.bundleID.reset();
    built = build(unknown, context);
    EXPECT_EQ(built->state.source, QString());
    EXPECT_FALSE(built->state.supportsPlayPause) << "no commands without a bundle";
}

TEST_F(MediaSnapshotTest, CapabilitiesNeedAnIdentifiableItemAndTheEntriesThatServeThem)
{
    RemoteResult result = music({{nowPlayingKey("Title"), QStringLiteral("Song")},
                                 {nowPlayingKey("Duration"), 100.0},
                                 {nowPlayingKey("ContentItemIdentifier"), QStringLiteral("ITEM")}});
    result.enabledCommands = {QStringLiteral("TogglePlayPause"), QStringLiteral("NextTrack")};
    result.supportsSeek = true;
    result.canValidateSeekItem = true;
    result.supportedPlaybackSpeeds = {1.0, 2.0};
    auto built = build(result, context);
    EXPECT_TRUE(built->state.supportsPlayPause && built->state.supportsNext);
    EXPECT_FALSE(built->state.supportsPrevious);
    EXPECT_TRUE(built->state.supportsSeek);
    EXPECT_TRUE(built->state.supportsPlaybackSpeed);
    EXPECT_EQ(built->itemID, QStringLiteral("ITEM"));

    // Blanks identify nothing, though the raw text still tells items apart.
    result.info->insert(nowPlayingKey("ContentItemIdentifier"), QStringLiteral("  \n"));
    built = build(result, context);
    EXPECT_FALSE(built->itemID.has_value());
    EXPECT_FALSE(built->state.supportsSeek);
    EXPECT_FALSE(built->state.supportsPlaybackSpeed);
    EXPECT_TRUE(built->identity.contains(QStringLiteral("  \n")));
    result.info->insert(nowPlayingKey("ContentItemIdentifier"), QStringLiteral("ITEM"));

    // Without the framework entries that would carry them out.
    SimulatedNowPlaying::Configuration bare;
    bare.sendCommandEntry = false;
    bare.setElapsedTimeEntry = false;
    framework.setConfiguration(bare);
    const auto limited = std::make_shared<MediaRemote>(&framework, &applications, time);
    context.remote = limited.get();
    built = build(result, context);
    EXPECT_FALSE(built->state.supportsSeek);
    EXPECT_FALSE(built->state.supportsPlaybackSpeed);

    // From the adapter: seeking always, speeds only from the JavaScript adapter.
    result.adapter = true;
    built = build(result, context);
    EXPECT_TRUE(built->state.supportsSeek);
    EXPECT_FALSE(built->state.supportsPlaybackSpeed);
    context.adapterIsJavaScript = true;
    EXPECT_TRUE(build(result, context)->state.supportsPlaybackSpeed);
}

TEST_F(MediaSnapshotTest, FlagsFormatAndSpeedAreReadStrictly)
{
    struct Case
    {
        QVariant value;
        std::optional<bool> expected;
    };
    for (const Case &c : std::vector<Case>{
             {2, std::nullopt}, {true, true}, {0, false}, {1.0, true}, {QStringLiteral("1"), std::nullopt}}) {
        const auto built = build(
            music({{nowPlayingKey("Title"), QStringLiteral("Song")}, {nowPlayingKey("IsExplicitTrack"), c.value}}),
            context);
        EXPECT_EQ(built->state.isExplicit, c.expected) << c.value.toString().toStdString();
    }
    auto built = build(music({{nowPlayingKey("Title"), QStringLiteral("Song")},
                              {nowPlayingKey("IsLiveStream"), true},
                              {nowPlayingKey("AudioFormat"), QStringLiteral("Lossless")},
                              {nowPlayingKey("DefaultPlaybackRate"), 1.5}}),
                       context);
    EXPECT_EQ(built->state.isLive, true) << "the stream flag stands in for the always-live one";
    EXPECT_EQ(built->state.audioFormat, QStringLiteral("Lossless"));
    EXPECT_EQ(built->state.playbackSpeed, 1.5) << "paused: the default rate";
    built = build(music({{nowPlayingKey("Title"), QStringLiteral("Song")}, {nowPlayingKey("PlaybackRate"), 17.0}}),
                  context);
    EXPECT_FALSE(built->state.playbackSpeed.has_value());
}

TEST_F(MediaSnapshotTest, KeysResolveThroughTheFrameworksConstants)
{
    SimulatedNowPlaying::Configuration config;
    config.constants.insert(nowPlayingKey("Title"), QStringLiteral("title"));
    framework.setConfiguration(config);
    const RemoteResult result = music({{QStringLiteral("title"), QStringLiteral("Resolved")}});
    EXPECT_EQ(build(result, context)->state.title, QStringLiteral("Resolved"));
    context.remote = nullptr;
    EXPECT_FALSE(build(result, context)) << "without a binding the literal keys are used";
}

TEST(MediaSnapshotRules, Links)
{
    struct Case
    {
        QString text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("https://open.example/track/1"), true},
        {QStringLiteral("HTTP://example.com"), true},
        {QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"), true},
        {QStringLiteral("spotify:"), false},
        {QStringLiteral("https://user@example.com/x"), false},
        {QStringLiteral("https://user:pass@example.com/x"), false},
        {QStringLiteral("https:///path"), false},
        {QStringLiteral("ftp://example.com/x"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("https://example.com/") + QString(8200, u'a'), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaSnapshot::mediaLink(c.text).has_value(), c.accepted) << c.text.left(40).toStdString();
}

TEST(MediaSnapshotRules, ItemIdentifiers)
{
    EXPECT_EQ(MediaSnapshot::mediaItemID(QStringLiteral(" A ")), QStringLiteral(" A ")) << "kept untrimmed";
    EXPECT_FALSE(MediaSnapshot::mediaItemID(QStringLiteral(" \t\n")));
    EXPECT_FALSE(MediaSnapshot::mediaItemID(42));
    EXPECT_FALSE(MediaSnapshot::mediaItemID(QVariant()));
    EXPECT_TRUE(MediaSnapshot::mediaItemID(QString(8192, u'a')));
    EXPECT_FALSE(MediaSnapshot::mediaItemID(QString(8193, u'a')));
    EXPECT_FALSE(MediaSnapshot::mediaItemID(QString(4097, QChar(0x00e9)))) << "bytes, not characters";
}

TEST(MediaSnapshotRules, DecimalTextReadsBackExactly)
{
    EXPECT_EQ(MediaSnapshot::decimalText(0), QStringLiteral("0.0"));
    EXPECT_EQ(MediaSnapshot::decimalText(42), QStringLiteral("42.0"));
    EXPECT_EQ(MediaSnapshot::decimalText(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(MediaSnapshot::decimalText(42.25), QStringLiteral("42.25"));
    EXPECT_EQ(MediaSnapshot::decimalText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(MediaSnapshot::decimalText(1e-05), QStringLiteral("1e-05"));
    EXPECT_EQ(MediaSnapshot::decimalText(245.5), QStringLiteral("245.5"));
    // The identity joins its parts with the unit separator.
    EXPECT_EQ(MediaSnapshot::identity(std::nullopt, QString(), QStringLiteral("T"), QStringLiteral("A"),
                                      QStringLiteral("B"), 245.5),
              QStringLiteral("\x1f\x1fT\x1f"
                             "A\x1f"
                             "B\x1f"
                             "245.5"));
}
