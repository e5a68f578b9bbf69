/*
 * Starts the program with a scenario that has one track playing, then compares the state it
 * reports with what the scenario says. SetUp hands the scenario to startWith, so a test body
 * begins with a session it can ask for state and send commands to. Changes travel from the
 * scenario file through the simulated player to the reported media member. They arrive some time
 * after a write or a command, so the tests poll with waitForMedia before they read a snapshot.
 */
#include "TestSupport/App/ScenarioAppTest.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

// The built program playing what its scenario file says, driven over the control server.

namespace {

// The first test edits this text by search and replace and expects "Music" as the source, so the
// title and the content identifier must stay spelled as that test spells them.
constexpr const char *PlayingScenario = R"({
  "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                    "path": "/Applications/Music.app"}],
  "nowPlaying": {
    "bundleID": "com.apple.Music", "pid": 501, "isPlaying": true,
    "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Album": "Kind of Blue",
             "Duration": 337.5, "ElapsedTime": 12, "PlaybackRate": 1, "ContentItemIdentifier": "A1B2C3"},
    "commands": ["TogglePlayPause", "NextTrack", "PreviousTrack", "SeekToPlaybackPosition"]
  }
})";

class MediaScenarioAppTest : public ScenarioAppTest
{
protected:
    void SetUp() override { startWith(PlayingScenario); }

    // Asks the program for a new state at each call. A missing media member becomes an empty
    // object, so conditions can look up keys without checking for it first.
    QJsonObject media() { return m_session->state().value(QStringLiteral("media")).toObject(); }

    // Waits for the media member to satisfy the condition.
    bool waitForMedia(const std::function<bool(const QJsonObject &)> &condition)
    {
        // The state is fetched again inside the lambda at each poll; a value captured once would
        // never change.
        return AppProcess::waitUntil([&] { return condition(media()); }, 10000);
    }
};

} // namespace

TEST_F(MediaScenarioAppTest, TheScenariosTrackPlaysAndTakesCommands)
{
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) {
        return m.value(QStringLiteral("title")).toString() == QStringLiteral("Blue in Green");
    }));
    const QJsonObject state = m_session->state();
    EXPECT_EQ(state.value(QStringLiteral("compactActivity")).toString(), QStringLiteral("media"));
    EXPECT_EQ(media().value(QStringLiteral("source")).toString(), QStringLiteral("Music"));
    EXPECT_TRUE(media().value(QStringLiteral("isPlaying")).toBool());

    // Play/pause reaches the simulated player, which pauses; its announcement brings the change.
    const LoopbackClient::Reply paused = m_session->command(QStringLiteral("media.playPause"));
    ASSERT_EQ(paused.status, 200) << paused.describe();
    EXPECT_TRUE(waitForMedia([](const QJsonObject &m) { return !m.value(QStringLiteral("isPlaying")).toBool(); }));

    // A new track written to the scenario file shows as the system would report it.
    QByteArray next(PlayingScenario);
    // The title and the identifier change together, so the file describes another track rather
    // than a renamed one. QByteArray::replace edits the copy in place and returns it, which lets
    // the two calls chain.
    next.replace("Blue in Green", "So What").replace("A1B2C3", "D4E5F6");
    write(next);
    EXPECT_TRUE(waitForMedia(
        [](const QJsonObject &m) { return m.value(QStringLiteral("title")).toString() == QStringLiteral("So What"); }));

    // The target does not name the track now showing, so the seek is refused with 409, the HTTP
    // status for a conflict, instead of moving a track the sender did not mean.
    const LoopbackClient::Reply stale = m_session->command(
        QStringLiteral("media.seek"),
        {{QStringLiteral("seconds"), 10}, {QStringLiteral("target"), QStringLiteral("not-the-target")}});
    EXPECT_EQ(stale.status, 409);
}

TEST_F(MediaScenarioAppTest, OnlyThePlaybackIndicatorsOnScreenAreListed)
{
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return m.value(QStringLiteral("isPlaying")).toBool(); }));
    ASSERT_EQ(m_session->command(QStringLiteral("expand")).status, 200);
    const auto indicators = [this] {
        return m_session->state().value(QStringLiteral("playbackIndicatorMotion")).toArray();
    };
    // The indicator has to be seen once before the track is taken away; otherwise the empty list
    // at the end would prove nothing.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !indicators().isEmpty(); }, 10000))
        << "the expanded media tab shows the playing track's indicator";

    // Nothing plays any more: the media tab shows "Nothing playing" and no indicator.
    write(R"({"applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                                "path": "/Applications/Music.app"}],
              "nowPlaying": {"bundleID": null, "pid": null, "isPlaying": false, "info": null,
                             "commands": []}})");
    ASSERT_TRUE(waitForMedia([](const QJsonObject &m) { return !m.value(QStringLiteral("available")).toBool(); }));
    // One snapshot serves the checks below, so they describe the same moment. The panel must still
    // be expanded on the media tab, because a collapsed panel or another tab could also explain an
    // empty list.
    const QJsonObject state = m_session->state();
    ASSERT_TRUE(state.value(QStringLiteral("expanded")).toBool());
    ASSERT_EQ(state.value(QStringLiteral("visibleTab")).toString(), QStringLiteral("media"));
    EXPECT_EQ(state.value(QStringLiteral("playbackIndicatorMotion")).toArray(), QJsonArray());
    EXPECT_EQ(state.value(QStringLiteral("mediaTextMotion")).toArray(), QJsonArray()) << "nor the hidden track texts";
}
