/*
 * Starts a MediaController in a setting where the system framework cannot be loaded, so its
 * readings have to come from an adapter child process. Two clocks are at work: waitFor and qWait
 * spend real time while children answer and the event loop takes their output, and time.advance
 * moves the virtual time that the controller's timers follow. Two tests use the simulated host's
 * own programs and look at the commands and the process id recorded there. The other two put shell
 * one-liners in place of the interpreter and read the files these leave in a temporary directory.
 */
#include "Platform/MediaPrograms.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedMediaPrograms.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Services/Media/MediaController.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>

// The adapter reader against real children: the simulated host's stand-in interpreter, which
// answers the adapter's command lines from the simulated player, or small shell programs.

using namespace std::chrono_literals;

namespace {

// The framework cannot be loaded, so every pass goes on to the adapter.
constexpr const char *AdapterOnlyScenario = R"({
  "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                    "path": "/Applications/Music.app"}],
  "nowPlaying": {
    "framework": false,
    "bundleID": "com.apple.Music", "pid": 501, "isPlaying": true,
    "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Album": "Kind of Blue",
             "Duration": 337.5, "ElapsedTime": 12, "PlaybackRate": 1, "ContentItemIdentifier": "A1B2C3"},
    "commands": ["TogglePlayPause", "NextTrack", "SeekToPlaybackPosition"]
  }
})";

class MediaAdapterReaderTest : public ::testing::Test
{
protected:
    // Lets children answer and the main thread take their answers, while virtual time stands.
    bool waitFor(const std::function<bool()> &condition, int milliseconds = 10'000)
    {
        // qWaitFor keeps the event loop running until the condition holds or the real time is up,
        // and returns whether it held, so callers assert the result.
        return QTest::qWaitFor([&] { return condition(); }, milliseconds);
    }

    // The host keeps using this clock, so the clock is declared first: it is built before the host
    // and destroyed after it.
    VirtualTime time;
    SimulatedHost host{time};
};

} // namespace

TEST_F(MediaAdapterReaderTest, WithoutThePrivateReaderTheAdapterReportsAndCarriesOutCommands)
{
    ASSERT_TRUE(host.applyScenario(AdapterOnlyScenario));
    MediaController media(time, time, host.platform());
    // The first flag allows the private readers, the second the player scripts. With scripts off
    // the adapter is the last reader in the chain, so its outcome is what the state and the error
    // show.
    media.start(true, false);
    ASSERT_TRUE(waitFor([&] { return media.state().metadataBackend == QLatin1StringView("system-adapter"); }));
    EXPECT_EQ(media.state().title, QStringLiteral("Blue in Green"));
    EXPECT_EQ(media.state().sourceDiagnostic, QStringLiteral("Reading system media with the isolated system adapter."));
    EXPECT_EQ(media.backend(), MediaController::Backend::adapter);
    EXPECT_TRUE(media.state().isPlaying);

    media.playPause();
    // The long-running watch has already answered by now, yet the toggle is the first entry: the
    // list holds the one-shot commands, not the watch run.
    ASSERT_TRUE(waitFor([&] { return !host.nowPlaying().adapterCommands().isEmpty(); }));
    EXPECT_EQ(host.nowPlaying().adapterCommands().first(), QStringList{QStringLiteral("--toggle")});
    // The successful reply asks the adapter for a fresh frame 0.05 seconds later.
    EXPECT_TRUE(waitFor([&] {
        // The reply comes in real time and arms a virtual timer. Advancing in each round fires
        // that timer however late the reply was; a single advance made before it would miss it.
        time.advance(50ms);
        return !media.state().isPlaying;
    }));
    EXPECT_EQ(media.lastError(), std::nullopt);

    // The current seek target has to match. The item sent along is the scenario's
    // ContentItemIdentifier, and 42 goes out as the text 42.0.
    ASSERT_TRUE(media.seek(42, media.state().seekTarget));
    ASSERT_TRUE(waitFor([&] { return host.nowPlaying().adapterCommands().size() == 2; }));
    EXPECT_EQ(host.nowPlaying().adapterCommands().last(),
              (QStringList{QStringLiteral("--seek"), QStringLiteral("42.0"), QStringLiteral("--item"),
                           QStringLiteral("A1B2C3")}));
}

TEST_F(MediaAdapterReaderTest, AKilledAdapterIsRestartedAfterAMinute)
{
    ASSERT_TRUE(host.applyScenario(AdapterOnlyScenario));
    MediaController media(time, time, host.platform());
    media.start(true, false);
    ASSERT_TRUE(waitFor([&] { return media.state().available; }));

    QFile pidFile(QDir(host.mediaPrograms().stateDirectory()).filePath(QStringLiteral("adapter.pid")));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t first = pid_t(pidFile.readAll().toInt());
    // toInt gives 0 for unreadable text, and kill with process id 0 would signal the test's own
    // process group, so this check has to come before the kill.
    ASSERT_GT(first, 0);
    pidFile.close();
    ASSERT_EQ(::kill(first, SIGKILL), 0);

    // The end reaches the readers at once; with scripts off the message is published.
    ASSERT_TRUE(waitFor([&] { return !media.state().available; }));
    EXPECT_EQ(media.lastError(), QStringLiteral("The system media adapter stopped unexpectedly."));

    // No start within the minute, a start after it.
    time.advance(59s);
    // A child started too early would need real time to answer, so the check below means something
    // only after this wait.
    QTest::qWait(300);
    EXPECT_FALSE(media.state().available);
    // Together 75 seconds have passed since the kill: the minute, plus one idle poll interval of
    // 15 seconds in which the restart can come.
    time.advance(16s);
    ASSERT_TRUE(waitFor([&] { return media.state().available; }));
    EXPECT_EQ(media.lastError(), std::nullopt);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // A different process id shows that a new child answered and not a leftover frame of the
    // first.
    EXPECT_NE(pid_t(pidFile.readAll().toInt()), first);
}

TEST_F(MediaAdapterReaderTest, CleanEndsWithoutAFrameBackOff)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile adapter(QDir(dir.path()).filePath(QStringLiteral("TessarynMediaAdapter.js")));
    // Opening the file creates it empty, which is enough: the shell below ignores its contents.
    ASSERT_TRUE(adapter.open(QIODevice::WriteOnly));
    adapter.close();
    MediaPrograms programs;
    // With sh -c the word after the script becomes $0, so "fake" takes that place and the
    // adapter's arguments begin at $1. The relative name runs lands in the resource directory,
    // where the watch starts its child.
    programs.osascript = {QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("echo x >> runs; exit 0"), QStringLiteral("fake")}};
    programs.resourceDirectory = dir.path();
    // The copy shares the host's services and differs in the programs alone. Both it and the
    // programs are declared ahead of the controller and so outlive it.
    Platform platform = host.platform();
    platform.mediaPrograms = &programs;
    ASSERT_TRUE(host.applyScenario(R"({"nowPlaying": {"framework": false}})"));

    QFile runs(QDir(dir.path()).filePath(QStringLiteral("runs")));
    // Counts starts by their newlines; a file that does not exist yet counts as no start.
    const auto started = [&runs] {
        if (!runs.open(QIODevice::ReadOnly))
            return 0;
        const int count = int(runs.readAll().count('\n'));
        runs.close();
        return count;
    };
    MediaController media(time, time, platform);
    media.start(true, false);
    ASSERT_TRUE(waitFor([&] { return started() == 1; }));
    // The exit has to reach the controller before virtual time moves, as the first wait is counted
    // from then.
    QTest::qWait(300);

    // Each clean end without a frame doubles the wait: 1, 2, 4 seconds.
    const struct
    {
        std::chrono::milliseconds advance;
        int runs;
    } steps[] = {{900ms, 1}, {250ms, 2}, {1800ms, 2}, {350ms, 3}, {3800ms, 3}, {350ms, 4}};
    // Added up, the checks fall at 0.9 and 1.15 seconds, 2.95 and 3.3, then 7.1 and 7.45. The
    // second child ends while the clock stands at 1.15, so its two seconds run out at 3.15; the
    // third ends at 3.3, and its four run out at 7.3. Each pair lies on both sides of a start.
    for (const auto &step : steps) {
        time.advance(step.advance);
        // Lets a child that was just started run, exit and be noticed before the next step moves
        // the clock.
        QTest::qWait(400);
        EXPECT_EQ(started(), step.runs) << "after " << step.advance.count() << " ms more";
    }
}

TEST_F(MediaAdapterReaderTest, TheAdapterFileMustLieInTheResourceDirectory)
{
    QTemporaryDir resources, elsewhere;
    ASSERT_TRUE(resources.isValid() && elsewhere.isValid());
    const auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    MediaPrograms programs;
    // The arguments are -l, JavaScript, the adapter's path and --watch, so $3 is the path. The
    // script writes it to a file named ran beside the adapter.
    programs.osascript = {QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("echo \"$3\" > \"$(dirname \"$3\")/ran\"; exit 0"),
                           QStringLiteral("fake")}};
    programs.swift = programs.osascript;
    programs.resourceDirectory = resources.path();
    Platform platform = host.platform();
    platform.mediaPrograms = &programs;
    ASSERT_TRUE(host.applyScenario(R"({"nowPlaying": {"framework": false}})"));
    const QString js = QDir(resources.path()).filePath(QStringLiteral("TessarynMediaAdapter.js"));
    const QString swift = QDir(resources.path()).filePath(QStringLiteral("TessarynMediaAdapter.swift"));
    const QString ran = QDir(resources.path()).filePath(QStringLiteral("ran"));

    {
        // No file: the adapter is missing, and the pass says so.
        MediaController media(time, time, platform);
        media.start(true, false);
        // No wait is needed: the missing file is found during start, before a child would run.
        EXPECT_EQ(media.lastError(), QStringLiteral("The packaged system media adapter is missing."));
    }
    {
        // A link to a file elsewhere is refused, and the Swift file is not tried in its place.
        ASSERT_TRUE(touch(QDir(elsewhere.path()).filePath(QStringLiteral("TessarynMediaAdapter.js"))));
        ASSERT_TRUE(QFile::link(QDir(elsewhere.path()).filePath(QStringLiteral("TessarynMediaAdapter.js")), js));
        ASSERT_TRUE(touch(swift));
        MediaController media(time, time, platform);
        media.start(true, false);
        EXPECT_EQ(media.lastError(), QStringLiteral("The packaged system media adapter is missing."));
        // This removes the link, not its target. Left in place, the touch below would follow it
        // and js would still lead elsewhere.
        ASSERT_TRUE(QFile::remove(js));
    }
    {
        // With both files present the JavaScript one runs.
        ASSERT_TRUE(touch(js));
        MediaController media(time, time, platform);
        media.start(true, false);
        ASSERT_TRUE(waitFor([&] { return QFile::exists(ran); }));
        QFile file(ran);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The path the child received tells which of the two files was chosen.
        EXPECT_EQ(file.readAll().trimmed(), js.toUtf8());
    }
}
