/*
 * Puts MediaAdapterWatch through runs of real shell children and checks which frames reach the
 * owner, with which message a run ends and what the child is given. The fixture supplies an empty
 * adapter file, a script as the interpreter, and callbacks that store frames and the end of the
 * run. Frames are decoded on a worker and handed over when the main thread's event loop turns, so
 * tests wait with qWaitFor and may see several frames collapse into the newest. The last two tests
 * call the static decoder and the toolchain probe without a run.
 */
#include "Services/Media/MediaAdapterWatch.h"

#include "Platform/MediaPrograms.h"
#include "Platform/PropertyList.h"
#include "TestSupport/Fixtures.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

// The supervisor against real children: small shell programs stand in for the interpreter, each
// given the adapter's command line as its arguments.

namespace {

// The first two keys say whose artwork a frame belongs to, the third holds its bytes. When both
// identifiers are unchanged, the watch can fill in the third from an earlier frame.
const QString ItemKey = QStringLiteral("kMRMediaRemoteNowPlayingInfoContentItemIdentifier");
const QString ArtworkIDKey = QStringLiteral("kMRMediaRemoteNowPlayingInfoArtworkIdentifier");
const QString ArtworkKey = QStringLiteral("kMRMediaRemoteNowPlayingInfoArtworkData");

// Encodes a snapshot the way the adapter sends it: as a binary property list, in base64, as the
// snapshot member of a JSON object. Compact JSON and this base64 contain no line breaks, so the
// newline added at the end is the one that closes the frame.
QByteArray frameLine(const QVariantMap &snapshot)
{
    const QByteArray list = PropertyList::writeBinary(snapshot).value();
    return QJsonDocument(QJsonObject{{QStringLiteral("snapshot"), QString::fromLatin1(list.toBase64())}})
               .toJson(QJsonDocument::Compact)
        + '\n';
}

// Without artwork the key is left out altogether, which is the case where remembered artwork is
// carried over. The default identifiers make frames that differ only in title belong to the same
// item.
QVariantMap adapterTrack(const QString &title, const QString &item = QStringLiteral("I1"),
                         const QString &artworkID = QStringLiteral("A1"),
                         std::optional<QByteArray> artwork = std::nullopt)
{
    QVariantMap info{
        {QStringLiteral("kMRMediaRemoteNowPlayingInfoTitle"), title}, {ItemKey, item}, {ArtworkIDKey, artworkID}};
    if (artwork)
        info.insert(ArtworkKey, *artwork);
    return {{QStringLiteral("bundleID"), QStringLiteral("com.apple.Music")}, {QStringLiteral("info"), info}};
}

class MediaAdapterWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(dir.isValid());
        adapter = path("TessarynMediaAdapter.js");
        QFile file(adapter);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // A file the fake program prints with cat.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        // The file is closed, and its bytes written out, when the function returns, so a child
        // started afterwards reads it whole. ASSERT macros need a void function, hence EXPECT
        // here.
        QFile out(path(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    // A missing file reads as empty, so a wait can poll for a file that the child has yet to
    // create.
    QByteArray read(const QString &name) const
    {
        QFile in(path(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // The interpreter: a shell running `script` with the adapter's command line as its arguments.
    void interpreter(const QString &script)
    {
        // The word "fake" becomes $0, which leaves $1 onwards, and $*, to the adapter's own
        // arguments. Tests call this before they construct the watch that is to use it.
        programs.osascript = {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("fake")}};
        programs.swift = programs.osascript;
    }

    // An empty file name stands for the fixture's JavaScript adapter. Both callbacks write into
    // the fixture, so a test with several runs has to reset exit and frames itself.
    void start(MediaAdapterWatch &watch, const QString &file = {})
    {
        watch.start(
            file.isEmpty() ? adapter : file, [this](const QVariantMap &frame) { frames.append(frame); },
            [this](const std::optional<QString> &message) { exit = message; });
    }

    bool waitForExit(int milliseconds = 10'000)
    {
        return QTest::qWaitFor([this] { return exit.has_value(); }, milliseconds);
    }

    QTemporaryDir dir;
    QString adapter;
    MediaPrograms programs;
    QList<QVariantMap> frames;
    // The outer optional tells whether the run has ended, the inner one carries its message. After
    // exit 0 it holds an empty inner value; after exit 3 it holds the text; before the end it
    // holds nothing, which is what waitForExit looks at.
    std::optional<std::optional<QString>> exit;
};

} // namespace

TEST_F(MediaAdapterWatchTest, FramesAreHandedOverBeforeTheEndOfTheRun)
{
    const QString first = file(QStringLiteral("f1"), frameLine(adapterTrack(QStringLiteral("One"))));
    const QString second = file(QStringLiteral("f2"), frameLine(adapterTrack(QStringLiteral("Two"))));
    // QString::arg replaces %1 and %2 and leaves the %s of printf alone. The pause between the two
    // cat calls gives the first frame time to be handed over by itself.
    interpreter(QStringLiteral("printf '%s\\n' \"$*\" > args; pwd > cwd; cat '%1'; sleep 0.3; cat '%2'; exit 0")
                    .arg(first, second));
    MediaAdapterWatch watch(programs);
    start(watch);
    // The run counts as active as soon as start returns, before the child has printed anything.
    EXPECT_TRUE(watch.isActive());
    ASSERT_TRUE(waitForExit());

    EXPECT_EQ(*exit, std::nullopt) << "a clean end carries no message";
    // Depending on how fast the main thread takes them, one or two frames arrive, so the test pins
    // down just the last.
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), adapterTrack(QStringLiteral("Two")));
    EXPECT_FALSE(watch.isActive());
    EXPECT_EQ(read(QStringLiteral("args")).trimmed(),
              (QStringLiteral("-l JavaScript ") + adapter + " --watch").toUtf8());
    // A temporary directory's path may lead through a symbolic link, as /var does on macOS. The
    // canonical path is compared because the child may report its directory with such links
    // resolved.
    EXPECT_EQ(read(QStringLiteral("cwd")).trimmed(), QFileInfo(dir.path()).canonicalFilePath().toUtf8());
}

TEST_F(MediaAdapterWatchTest, AnUnchangedFrameSentAgainIsNotedWithoutWakingTheOwner)
{
    const QString one = file(QStringLiteral("f1"), frameLine(adapterTrack(QStringLiteral("One"))));
    const QString two = file(QStringLiteral("f2"), frameLine(adapterTrack(QStringLiteral("Two"))));
    // A repeat of One within the lifetime, Two and its repeat, One again, and after a pause
    // longer than the lifetime One once more.
    interpreter(QStringLiteral("cat '%1'; sleep 0.3; cat '%1'; sleep 1.2; cat '%2'; sleep 0.3; cat '%2'; sleep 0.3; "
                               "cat '%1'; sleep 2.5; cat '%1'; sleep 0.3; exit 0")
                    .arg(one, two));
    // The two deadlines of ten seconds outlast the longest pause, 2.5 seconds, so neither ends the
    // run. The third value is the lifetime: for two seconds after a frame, an equal one counts as
    // a repeat.
    MediaAdapterWatch watch(programs, {std::chrono::seconds(10), std::chrono::seconds(10), std::chrono::seconds(2)});
    EXPECT_FALSE(watch.repeatAge()) << "idle";
    QElapsedTimer sinceStart;
    sinceStart.start();
    start(watch);
    // The repeat comes after about 0.3 seconds and Two follows 1.2 seconds later. The checks up to
    // the end of that pause see the age of the repeat and a single frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.repeatAge().has_value(); }, 5'000))
        << "the repeat of the first frame is noted";
    // The repeat came after the start: its age is in seconds and no older than the run.
    const double age = *watch.repeatAge();
    EXPECT_GE(age, 0);
    // elapsed counts in milliseconds, repeatAge in seconds. The stopwatch was started before the
    // run, so it is an upper bound for the age.
    EXPECT_LE(age, double(sinceStart.elapsed()) / 1000);
    EXPECT_EQ(frames, QList<QVariantMap>{adapterTrack(QStringLiteral("One"))}) << "and not handed on";
    ASSERT_TRUE(waitForExit());
    const QVariantMap first = adapterTrack(QStringLiteral("One"));
    const QVariantMap second = adapterTrack(QStringLiteral("Two"));
    // By the script, One comes at 0 and 0.3 seconds, Two at 1.5 and 1.8, One at 2.1 and again at
    // 4.6. The repeats at 0.3 and 1.8 are held back. The last One equals its predecessor but comes
    // 2.5 seconds after it, beyond the lifetime of two.
    EXPECT_EQ(frames, (QList<QVariantMap>{first, second, first, first}))
        << "a frame that differs from the one before is handed on, and so is one that comes after "
           "the lifetime";
    EXPECT_FALSE(watch.repeatAge()) << "nothing is current once the run ended";
}

TEST_F(MediaAdapterWatchTest, HowARunEndsDecidesItsMessage)
{
    const QString frame = file(QStringLiteral("f"), frameLine(adapterTrack(QStringLiteral("One"))));
    // The size 24117248 is 23 × 1024 × 1024. One case sends a letter more than that and no
    // newline, the other exactly that many letters and a newline, so both come to 24117249 bytes.
    // The scripts that sleep for 30 seconds would outlast the time check in the loop if the watch
    // did not kill them.
    const struct
    {
        QString script;
        std::optional<QString> message;
    } cases[] = {
        {QStringLiteral("cat '%1'; exit 3").arg(frame),
         QStringLiteral("The system media adapter stopped unexpectedly.")},
        {QStringLiteral("cat '%1'; exit 0").arg(frame), std::nullopt},
        // Closing its output while it runs gets it killed, which is no clean end.
        {QStringLiteral("cat '%1'; exec >&-; sleep 30").arg(frame),
         QStringLiteral("The system media adapter stopped unexpectedly.")},
        {QStringLiteral("printf '{\"snapshot\":\"\",\"n\":1}\\n'; sleep 30"),
         QStringLiteral("The system media adapter returned an unreadable snapshot.")},
        {QStringLiteral("printf '\\n'; sleep 30"),
         QStringLiteral("The system media adapter returned an unreadable snapshot.")},
        {QStringLiteral("head -c 24117249 /dev/zero | tr '\\000' a; sleep 30"),
         QStringLiteral("The system media adapter exceeded its output limit.")},
        // A complete line of the largest size still reaches the limit with its newline.
        {QStringLiteral("head -c 24117248 /dev/zero | tr '\\000' a; printf '\\n'; sleep 30"),
         QStringLiteral("The system media adapter exceeded its output limit.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        // A value left from the previous case would make waitForExit return at once and compare
        // the wrong message.
        exit.reset();
        frames.clear();
        interpreter(c.script);
        MediaAdapterWatch watch(programs);
        QElapsedTimer timer;
        timer.start();
        start(watch);
        // The wait is longer than the 15 seconds checked below, so a slow kill shows up as a time
        // failure and not as a run without an end.
        ASSERT_TRUE(waitForExit(20'000));
        EXPECT_EQ(*exit, c.message);
        EXPECT_LT(timer.elapsed(), 15'000) << "a failing run is killed, not waited for";
    }
}

TEST_F(MediaAdapterWatchTest, ASilentAdapterIsKilledAtItsDeadline)
{
    const QString frame = file(QStringLiteral("f"), frameLine(adapterTrack(QStringLiteral("One"))));
    // The first value is the deadline for the first frame, the second the one that counts after a
    // frame has come.
    const MediaAdapterWatch::Timing timing{std::chrono::milliseconds(400), std::chrono::milliseconds(800)};
    const QString timeout = QStringLiteral("The system media adapter stopped answering before the timeout.");

    // exec turns the shell into sleep under the same process id, so the number in the file names
    // the process that must die, and no grandchild is left behind.
    interpreter(QStringLiteral("echo $$ > pid; exec sleep 30"));
    {
        MediaAdapterWatch watch(programs, timing);
        start(watch);
        ASSERT_TRUE(waitForExit());
        EXPECT_EQ(*exit, timeout);
        EXPECT_TRUE(frames.isEmpty());
        const pid_t pid = read(QStringLiteral("pid")).trimmed().toInt();
        ASSERT_GT(pid, 0);
        // Signal 0 sends nothing and just tests for the process. A killed child that has not been
        // reaped still exists as a zombie, so a failure here means that it was reaped too.
        EXPECT_NE(::kill(pid, 0), 0) << "the silent child was killed and reaped";
    }

    // After a first frame the longer deadline counts.
    exit.reset();
    interpreter(QStringLiteral("cat '%1'; exec sleep 30").arg(frame));
    MediaAdapterWatch watch(programs, timing);
    QElapsedTimer timer;
    timer.start();
    start(watch);
    ASSERT_TRUE(waitForExit());
    EXPECT_EQ(*exit, timeout);
    // The first run delivered no frame, so this one belongs to the second run.
    EXPECT_EQ(frames.size(), 1);
    // 700 milliseconds lie above the first deadline of 400 and a little below the second of 800,
    // so the test tells the two apart and leaves some leeway for timing.
    EXPECT_GE(timer.elapsed(), 700);
}

TEST_F(MediaAdapterWatchTest, StopKillsTheChildSilentlyAndALaterStartRunsAgain)
{
    const QString frame = file(QStringLiteral("f"), frameLine(adapterTrack(QStringLiteral("One"))));
    // The process id is written after the frame, and exec keeps it for sleep. Each start adds a
    // line to runs.
    interpreter(QStringLiteral("echo x >> runs; cat '%1'; echo $$ > pid; exec sleep 30").arg(frame));
    MediaAdapterWatch watch(programs);
    start(watch);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !frames.isEmpty() && !read(QStringLiteral("pid")).isEmpty(); }));

    // A second start while the run is active does nothing.
    bool secondCallbacks = false;
    // These callbacks must stay unused: the active run keeps reporting to those of the first
    // start.
    watch.start(
        adapter, [&](const QVariantMap &) { secondCallbacks = true; },
        [&](const std::optional<QString> &) { secondCallbacks = true; });

    const pid_t pid = read(QStringLiteral("pid")).trimmed().toInt();
    watch.stop();
    EXPECT_FALSE(watch.isActive());
    // The kill may take effect after stop has returned, so the test polls until the process is
    // gone.
    EXPECT_TRUE(QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 5000)) << "SIGKILL reached the child";
    // Gives a late exit callback the chance to arrive; without turning the event loop, the next
    // check would pass regardless.
    QTest::qWait(200);
    EXPECT_FALSE(exit.has_value()) << "a stopped run reports nothing";
    EXPECT_FALSE(secondCallbacks);
    // A single line shows that the second start launched no second child.
    EXPECT_EQ(read(QStringLiteral("runs")), QByteArray("x\n"));

    // Emptied so that the wait below is met by a frame of the new run alone.
    frames.clear();
    start(watch);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !frames.isEmpty(); }));
    EXPECT_EQ(read(QStringLiteral("runs")), QByteArray("x\nx\n"));
}

TEST_F(MediaAdapterWatchTest, FramesDecodedTogetherReachTheOwnerAsTheNewest)
{
    // Both lines are in one file, so a single cat sends them back to back.
    const QByteArray both = frameLine(adapterTrack(QStringLiteral("One")))
        + frameLine(adapterTrack(QStringLiteral("Two")));
    interpreter(QStringLiteral("cat '%1'; exit 0").arg(file(QStringLiteral("f"), both)));
    MediaAdapterWatch watch(programs);
    start(watch);
    // The main thread is busy while the worker decodes both.
    QThread::msleep(700);
    ASSERT_TRUE(waitForExit());
    // One was replaced by Two before the main thread came to take it, so a waiting frame is
    // overwritten and not queued.
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first(), adapterTrack(QStringLiteral("Two")));
}

TEST_F(MediaAdapterWatchTest, ArtworkIsRememberedPerItemAndArtworkIdentifier)
{
    const QByteArray art("PNGDATA");
    // One byte above the limit and exactly at it, to fix the boundary on both sides.
    const QByteArray tooLarge(MediaAdapterWatch::MaximumArtworkBytes + 1, 'x');
    const QByteArray largest(MediaAdapterWatch::MaximumArtworkBytes, 'y');
    // Each frame has a title of its own and the artwork it must be handed over with. Frames the
    // worker decodes before the main thread takes the previous one collapse into the newest, so
    // each is checked by its title.
    const struct
    {
        QVariantMap frame;
        std::optional<QByteArray> expected;
        const char *why;
    } sent[] = {
        {adapterTrack(QStringLiteral("0"), QStringLiteral("I1"), QStringLiteral("A1"), art), art, "sent"},
        {adapterTrack(QStringLiteral("1"), QStringLiteral("I1"), QStringLiteral("A1")), art,
         "omitted artwork is carried"},
        {adapterTrack(QStringLiteral("2"), QStringLiteral("I1"), QStringLiteral("A1"), tooLarge), art,
         "oversized artwork is dropped for the remembered one"},
        {adapterTrack(QStringLiteral("3"), QStringLiteral("I1"), QStringLiteral("A2")), std::nullopt,
         "another artwork identifier starts afresh"},
        {adapterTrack(QStringLiteral("4"), QStringLiteral("I1"), QStringLiteral("A2"), largest), largest,
         "the largest is kept"},
        {adapterTrack(QStringLiteral("5"), QStringLiteral("I2"), QStringLiteral("A2")), std::nullopt,
         "another item starts afresh"},
    };
    QString script;
    // File name, title and array index are the same number, so a received frame can be matched to
    // its row. The pauses let the main thread take most frames one by one.
    for (std::size_t i = 0; i < std::size(sent); ++i)
        script += QStringLiteral("cat '%1'; sleep 0.5; ").arg(file(QString::number(i), frameLine(sent[i].frame)));
    interpreter(script + QStringLiteral("exit 0"));
    MediaAdapterWatch watch(programs);
    start(watch);
    ASSERT_TRUE(waitForExit(30'000));
    // Fewer than the six sent are accepted, since frames may collapse. The expectations hold
    // whichever ones do, so artwork has to be remembered even from a frame that was replaced
    // before it was handed over.
    EXPECT_GE(frames.size(), 3);
    for (const QVariantMap &frame : std::as_const(frames)) {
        const QVariantMap info = frame.value(QStringLiteral("info")).toMap();
        const int index = info.value(QStringLiteral("kMRMediaRemoteNowPlayingInfoTitle")).toInt();
        // Asking contains first keeps an absent key apart from one that holds no bytes.
        const std::optional<QByteArray> artwork = info.contains(ArtworkKey)
            ? std::optional(info.value(ArtworkKey).toByteArray())
            : std::nullopt;
        EXPECT_EQ(artwork, sent[index].expected) << sent[index].why;
    }
}

TEST_F(MediaAdapterWatchTest, RefreshRequestsReachOnlyARunningJavaScriptAdapter)
{
    const QString frame = file(QStringLiteral("f"), frameLine(adapterTrack(QStringLiteral("One"))));
    // dd waits for one byte on standard input, and each byte makes the loop note a request and
    // print the frame again. At the end of input the substitution is empty and the loop ends.
    // Substitution strips newlines, so a request has to be some other byte to count.
    interpreter(
        QStringLiteral("cat '%1'; while [ -n \"$(dd bs=1 count=1 2>/dev/null)\" ]; do echo x >> asked; cat '%1'; done")
            .arg(frame));
    MediaAdapterWatch watch(programs);
    start(watch);
    ASSERT_TRUE(QTest::qWaitFor([this] { return frames.size() == 1; }));
    // Sent after the first frame, when the child is known to be running.
    watch.requestRefresh();
    EXPECT_TRUE(QTest::qWaitFor([this] { return read(QStringLiteral("asked")) == "x\n"; }));
    watch.stop();

    // The Swift adapter gets no refresh channel, and without a toolchain it never starts.
    exit.reset();
    const QString swift = path(QStringLiteral("TessarynMediaAdapter.swift"));
    file(QStringLiteral("TessarynMediaAdapter.swift"), QByteArray());
    interpreter(QStringLiteral("echo started > swift-ran; exec sleep 30"));
    // A failing xcode-select stands for a Mac without developer tools.
    programs.xcodeSelect = {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 2")}};
    MediaAdapterWatch swiftWatch(programs);
    start(swiftWatch, swift);
    // Nothing runs that could take this request, and it must not disturb the message the run ends
    // with.
    swiftWatch.requestRefresh();
    ASSERT_TRUE(waitForExit());
    EXPECT_EQ(*exit,
              QStringLiteral("The optional Swift media adapter requires installed Xcode or Command Line Tools."));
    // The script would have created this file first of all, so its absence shows that no
    // interpreter was started.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("swift-ran"))));
}

TEST_F(MediaAdapterWatchTest, FrameDecoding)
{
    const QByteArray list = PropertyList::writeBinary(adapterTrack(QStringLiteral("One"))).value();
    // Gives a line without its newline, which is the form the decoder takes; frameLine adds the
    // newline for a child's output.
    const auto line = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    const QString base64 = QString::fromLatin1(list.toBase64());
    // A valid property list, but with an array at its root where a dictionary is required.
    const QByteArray arrayList = PropertyList::writeBinary(QVariantList{1, 2}).value();
    QFile keyFile(Fixtures::path(QStringLiteral("media/key-with-nul.bplist")));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray keyWithNul = keyFile.readAll();
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>bundleID</key>"
                           "<string>com.spotify.client</string></dict></plist>";

    EXPECT_EQ(MediaAdapterWatch::payload(line({{QStringLiteral("snapshot"), base64}})),
              adapterTrack(QStringLiteral("One")));
    EXPECT_EQ(MediaAdapterWatch::payload(line({{QStringLiteral("snapshot"), QString::fromLatin1(xml.toBase64())},
                                               {QStringLiteral("x"), QStringLiteral("y")}})),
              (QVariantMap{{QStringLiteral("bundleID"), QStringLiteral("com.spotify.client")}}))
        << "XML lists are read, other text members ignored";

    // Each entry breaks one rule. A text member beside the snapshot is ignored, but a number or
    // null there refuses the whole line. The base64 is read strictly, so a line break after its
    // eighth character is enough to fail. The decoded bytes must stay within the size limit and
    // form a property list with a dictionary at its root, and the JSON itself must be an object.
    const QByteArray refused[] = {
        line({{QStringLiteral("snapshot"), base64}, {QStringLiteral("n"), 1}}),
        line({{QStringLiteral("snapshot"), base64}, {QStringLiteral("n"), QJsonValue(QJsonValue::Null)}}),
        line({{QStringLiteral("other"), base64}}),
        line({{QStringLiteral("snapshot"), QString(base64.left(8) + QLatin1Char('\n') + base64.mid(8))}}),
        line({{QStringLiteral("snapshot"), QStringLiteral("not base64!")}}),
        line({{QStringLiteral("snapshot"), QString::fromLatin1(arrayList.toBase64())}}),
        line({{QStringLiteral("snapshot"), QString::fromLatin1(QByteArray("garbage").toBase64())}}),
        line({{QStringLiteral("snapshot"),
               QString::fromLatin1(QByteArray(MediaAdapterWatch::MaximumPropertyListBytes + 1, 'x').toBase64())}}),
        QByteArray("[\"snapshot\"]"),
        QByteArray(),
        // A key holding U+0000 once aborted the process inside the property-list parser.
        line({{QStringLiteral("snapshot"), QString::fromLatin1(keyWithNul.toBase64())}}),
    };
    for (const QByteArray &bytes : refused)
        EXPECT_EQ(MediaAdapterWatch::payload(bytes), std::nullopt) << bytes.left(120).toStdString();
}

TEST_F(MediaAdapterWatchTest, TheToolchainProbe)
{
    const QString developer = path(QStringLiteral("Developer"));
    // The probe looks for this program below the directory that xcode-select prints.
    const QString frontend = developer + QStringLiteral("/Toolchains/XcodeDefault.xctoolchain/usr/bin/swift-frontend");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(frontend).absolutePath()));
    // The blanks in front and the newline after the path have to be trimmed before the probe can
    // use it.
    const auto printing = [&](const QString &text) {
        programs.xcodeSelect = {QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("printf '  %1\\n'").arg(text)}};
    };

    printing(developer);
    file(QStringLiteral("Developer/Toolchains/XcodeDefault.xctoolchain/usr/bin/swift-frontend"), QByteArray());
    EXPECT_FALSE(MediaAdapterWatch::hasSwiftToolchain(programs)) << "not executable";
    // The execute permission is the one thing that changes between the two answers, so the
    // presence of the file is not enough.
    ASSERT_EQ(::chmod(QFile::encodeName(frontend).constData(), 0755), 0);
    EXPECT_TRUE(MediaAdapterWatch::hasSwiftToolchain(programs));

    // Leaves blanks and a newline as the whole output, which trims down to no directory at all.
    printing(QString());
    EXPECT_FALSE(MediaAdapterWatch::hasSwiftToolchain(programs)) << "an empty directory";

    programs.xcodeSelect = {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 10")}};
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(MediaAdapterWatch::hasSwiftToolchain(programs));
    // The fake probe would sleep for ten seconds, so finishing within five shows that it was cut
    // short.
    EXPECT_LT(timer.elapsed(), 5000) << "the watchdog ends a probe that hangs";

    // A program that cannot be started counts as no toolchain.
    programs.xcodeSelect = {path(QStringLiteral("missing")), {}};
    EXPECT_FALSE(MediaAdapterWatch::hasSwiftToolchain(programs));
}
