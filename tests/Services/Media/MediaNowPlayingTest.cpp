/*
 * Drives one record through a fixture that logs its itemReset and stateChanged signals into a
 * single string list, so a test can check their order as well as whether they fired. The first
 * test walks a table of backends, while the later three apply a baseline reading, empty the log,
 * act, and compare the log and the getters with what is expected. Nothing waits between a call and
 * its checks, so the signals have to arrive before the call returns.
 */
#include "Services/Media/MediaNowPlaying.h"

#include "Base/BundleInfo.h"
#include "Models/PlaybackClock.h"
#include "Platform/MediaPrograms.h"
#include "Services/Media/MediaScripts.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

// The now-playing record on its own: what apply() completes for each reader, when it publishes,
// and that a new item is announced before its record.

namespace {

using Backend = MediaNowPlaying::Backend;

// The content identifier is "item" whatever the title, so songs A and B count as different items
// only through the identity string given to the fixture's apply().
MediaState song(const QString &title)
{
    MediaState state;
    state.title = title;
    state.available = true;
    state.isPlaying = true;
    state.duration = 200;
    state.elapsed = 10;
    state.supportsSeek = true;
    state.contentItemIdentifier = QStringLiteral("item");
    return state;
}

class MediaNowPlayingTest : public ::testing::Test
{
protected:
    MediaNowPlayingTest() : scripts(programs, nullptr, BundleInfo::fromBuild()), record(time, scripts)
    {
        // Both signals append to the same list, which is what makes their relative order visible.
        // An empty title is logged as "state " with its trailing space.
        QObject::connect(&record, &MediaNowPlaying::itemReset, &record,
                         [this] { events.append(QStringLiteral("reset")); });
        QObject::connect(&record, &MediaNowPlaying::stateChanged, &record,
                         [this](const MediaState &state) { events.append(QStringLiteral("state ") + state.title); });
    }

    // Passes the content identifier twice, inside the state and as its own argument, so a test can
    // tell what the record keeps in its state from what it keeps as an item ID.
    void apply(const MediaState &state, Backend backend, const QString &identity,
               const std::optional<QString> &bundleID = QStringLiteral("com.example.player"))
    {
        record.apply(state, bundleID, 42, backend, 1.0, identity, state.contentItemIdentifier);
    }

    // Members are built in declaration order: scripts takes programs, and record takes time and
    // scripts, so record must stay below all three.
    VirtualTime time;
    MediaPrograms programs;
    MediaScripts scripts;
    MediaNowPlaying record;
    QStringList events;
};

} // namespace

TEST_F(MediaNowPlayingTest, EachReaderCompletesTheRecordWithItsOwnFields)
{
    struct Case
    {
        Backend backend;
        const char *metadataBackend;
        bool keepsItem;
        bool diagnostic;
        bool remoteSeek;
    };
    const Case cases[] = {
        {Backend::remote, "mediaremote", true, false, true},
        {Backend::adapter, "system-adapter", true, true, true},
        {Backend::script, "applescript", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.metadataBackend);
        // Every row reuses identity "a", so without this the next backend would look like the same
        // item and could keep values from the previous row.
        record.clear();
        apply(song(QStringLiteral("A")), c.backend, QStringLiteral("a"));
        const MediaState &state = record.state();
        EXPECT_EQ(state.metadataBackend, QLatin1StringView(c.metadataBackend));
        EXPECT_EQ(state.sourceBundleIdentifier, QStringLiteral("com.example.player"));
        // song() always supplies an identifier, so its absence in the script row shows that the
        // record dropped it.
        EXPECT_EQ(state.contentItemIdentifier.has_value(), c.keepsItem);
        EXPECT_EQ(state.sourceDiagnostic.has_value(), c.diagnostic);
        EXPECT_EQ(record.remoteSeekSupported(), c.remoteSeek);
        EXPECT_EQ(record.adapterItemID().has_value(), c.backend == Backend::adapter);
        EXPECT_EQ(record.remoteItemID().has_value(), c.backend == Backend::remote);
        EXPECT_EQ(record.sourcePID(), 42);
        EXPECT_EQ(record.backend(), c.backend);
        // ASSERT leaves the test here if the optional is empty, before the next line dereferences
        // it.
        ASSERT_TRUE(state.seekTarget);
        EXPECT_EQ(state.seekTarget->size(), 36);
    }
}

TEST_F(MediaNowPlayingTest, ANewItemIsAnnouncedBeforeItsRecordAndNeverInheritsArtwork)
{
    apply(song(QStringLiteral("A")), Backend::remote, QStringLiteral("a"));
    record.setArtworkData(QByteArray("png"));
    record.setScriptTrackID(QStringLiteral("track"));
    events.clear();

    // The same item keeps artwork and script track a later reading omits, and announces nothing.
    MediaState later = song(QStringLiteral("A"));
    // The changed play flag is what makes this reading publish; a change in elapsed time alone
    // would log nothing.
    later.isPlaying = false;
    apply(later, Backend::remote, QStringLiteral("a"));
    EXPECT_EQ(events, QStringList{QStringLiteral("state A")});
    EXPECT_EQ(record.state().artworkData, QByteArray("png"));
    EXPECT_EQ(record.scriptTrackID(), QStringLiteral("track"));

    events.clear();
    apply(song(QStringLiteral("B")), Backend::remote, QStringLiteral("b"));
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(events, (QStringList{QStringLiteral("reset"), QStringLiteral("state B")}));
    EXPECT_FALSE(record.state().artworkData);
    EXPECT_FALSE(record.scriptTrackID());

    events.clear();
    record.clear();
    // Clearing runs the other way round from a new item: the emptied state is published first,
    // then the reset.
    EXPECT_EQ(events, (QStringList{QStringLiteral("state "), QStringLiteral("reset")}));
    EXPECT_EQ(record.state(), MediaState());
    EXPECT_FALSE(record.backend());
    EXPECT_FALSE(record.sourceBundleID());
    EXPECT_TRUE(record.trackIdentity().isEmpty());
    EXPECT_EQ(record.playback().elapsed(), 0);
    EXPECT_EQ(record.playback().rate(), 0);
}

TEST_F(MediaNowPlayingTest, ElapsedTimeAloneFeedsTheClockButPublishesNothing)
{
    apply(song(QStringLiteral("A")), Backend::remote, QStringLiteral("a"));
    events.clear();
    MediaState moved = song(QStringLiteral("A"));
    moved.elapsed = 50;
    // Taken before the second apply() so the check measures one added sample, not a total that
    // depends on the setup.
    const quint64 samples = record.playback().receivedSamples();
    apply(moved, Backend::remote, QStringLiteral("a"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(record.playback().receivedSamples(), samples + 1);
    EXPECT_DOUBLE_EQ(record.playback().elapsed(), 50);
}

TEST_F(MediaNowPlayingTest, WithdrawingSeekPublishesOnceAndAReadingRestoresIt)
{
    apply(song(QStringLiteral("A")), Backend::remote, QStringLiteral("a"));
    events.clear();
    record.withdrawSeek();
    // The second call finds seeking already withdrawn, so the log must still hold one entry.
    record.withdrawSeek();
    EXPECT_EQ(events, QStringList{QStringLiteral("state A")});
    EXPECT_FALSE(record.state().supportsSeek);
    EXPECT_FALSE(record.remoteSeekSupported());

    // The identity is unchanged, so seeking returns through an ordinary reading without needing a
    // new item.
    apply(song(QStringLiteral("A")), Backend::remote, QStringLiteral("a"));
    EXPECT_TRUE(record.state().supportsSeek);
    EXPECT_TRUE(record.remoteSeekSupported());
}
