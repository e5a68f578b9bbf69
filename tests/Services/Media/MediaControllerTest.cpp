#include "Services/Media/MediaController.h"
#include "TestSupport/MediaControllerTestAccess.h"

#include "Models/MivoPlaybackClock.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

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
    MediaControllerTest() : media(time, time)
    {
        QObject::connect(&media, &MediaController::objectWillChange, &media, [this] { events.push_back("will"); });
        QObject::connect(&media, &MediaController::stateChanged, &media,
                         [this](const MediaState &) { events.push_back("state"); });
    }

    int statePublications() const { return int(std::count(events.begin(), events.end(), std::string("state"))); }

    VirtualTime time;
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
    EXPECT_EQ(time.pendingCount(), 0);
    media.refreshFromUser();
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST_F(MediaControllerTest, StartArmsOnePollTimerAndStopEndsIt)
{
    media.start(true, false);
    EXPECT_TRUE(media.isRunning());
    EXPECT_EQ(time.pendingCount(), 1);
    media.start(false, true); // a start begins from a clean controller
    EXPECT_EQ(time.pendingCount(), 1);
    media.stop();
    EXPECT_FALSE(media.isRunning());
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST_F(MediaControllerTest, OnlyAChangeBeyondElapsedTimePublishes)
{
    media.start(true, false);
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
    EXPECT_EQ(media.state().elapsed, 10.0);

    MediaState paused = later;
    paused.isPlaying = false;
    MediaControllerTestAccess::applyRemote(media, paused, 1.0);
    EXPECT_EQ(statePublications(), 2);
    EXPECT_EQ(media.playback().rate(), 0.0) << "a paused snapshot feeds rate 0 whatever the reader said";
    EXPECT_EQ(media.state().elapsed, 42.0);

    MediaControllerTestAccess::applyAdapter(media, paused, 0);
    EXPECT_EQ(statePublications(), 3) << "another reader is another snapshot";
    EXPECT_EQ(media.state().metadataBackend, QStringLiteral("system-adapter"));
    MediaControllerTestAccess::applyScript(media, paused, 0);
    EXPECT_EQ(media.state().metadataBackend, QStringLiteral("applescript"));
}

TEST_F(MediaControllerTest, StopClearsTheStateTheClockAndTheError)
{
    media.start(true, true);
    MediaControllerTestAccess::applyRemote(media, playing(), 1.0);
    media.setLastError(QStringLiteral("The player did not answer."));
    media.stop();
    EXPECT_EQ(media.state(), MediaState());
    EXPECT_FALSE(media.errorMessage().has_value());
    EXPECT_EQ(media.playback().rate(), 0.0);
    EXPECT_EQ(media.playback().elapsed(), 0.0);
}

TEST_F(MediaControllerTest, ErrorPublishesOnlyADifferentValue)
{
    int changes = 0;
    QObject::connect(&media, &MediaController::errorMessageChanged, &media, [&] { ++changes; });
    media.setLastError(std::nullopt);
    media.setLastError(QStringLiteral("A"));
    media.setLastError(QStringLiteral("A"));
    media.setLastError(std::nullopt);
    EXPECT_EQ(changes, 2);
}

TEST_F(MediaControllerTest, ChangingThePreferredSourceStartsOverOnlyForANewValue)
{
    media.start(true, true);
    MediaControllerTestAccess::applyRemote(media, playing(), 1.0);
    events.clear();
    media.setPreferredSource(QStringLiteral("system"));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(media.state().available);

    media.setPreferredSource(QStringLiteral("spotify"));
    EXPECT_EQ(media.preferredSource(), QStringLiteral("spotify"));
    EXPECT_EQ(media.state(), MediaState());
    EXPECT_EQ(statePublications(), 1);
    EXPECT_TRUE(media.isRunning()) << "a new source keeps reading";
}
