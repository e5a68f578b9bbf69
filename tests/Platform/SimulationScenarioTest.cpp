/*
 * Checks how a JSON scenario drives the simulated services of a host, both when applied directly
 * and when loaded from a watched file. A document is parsed member by member first and its changes
 * are committed afterwards, so one bad member leaves the whole host untouched. Services announce
 * real changes through their usual signals, and problems arrive as text in the fixture's message
 * list. File tests use two clocks: change events come from the real event loop, while the reload
 * that follows waits on virtual time, and settle() drives both.
 */
#include "Platform/Simulated/SimulationScenario.h"

#include "Platform/Simulated/ScenarioFileWatcher.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedLaunchAtLogin.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "TestSupport/NamedPipe.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// A host on virtual time whose scenario messages are collected instead of printed.
struct Fixture
{
    explicit Fixture(const QString &scenarioPath = {})
    {
        SimulatedHost::Options options;
        options.scenarioPath = scenarioPath;
        // The callback keeps the address of this Fixture, so the object must stay where it was
        // built. Tests that need one later hold it by pointer instead of moving it.
        options.report = [this](const QString &message) { messages.append(message); };
        host = std::make_unique<SimulatedHost>(time, options);
    }

    // The second argument is the origin that messages quote, so tests can look for "test.json" in
    // the text.
    bool apply(const char *json) { return host->applyScenario(QByteArray(json), QStringLiteral("test.json")); }

    // The host must be declared last. It uses the clock, and it may already report while it is
    // being built, for example when the scenario file is missing, so both the clock and the list
    // have to exist by then. Destruction runs the other way round and ends the host first.
    VirtualTime time;
    QStringList messages;
    std::unique_ptr<SimulatedHost> host;
};

// Rewrites the file in place: the path keeps naming the same file, unlike replaceFile(). The
// result is true only if write() took all the bytes, and the file is closed on return, so a later
// reader finds the buffered data on disk.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes a new file beside the target and renames it over, as many editors save.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    // The temporary file sits in the same folder, so the rename stays within one file system.
    // std::rename replaces an existing target on POSIX systems, whereas QFile::rename refuses to,
    // which is why the standard function is called here.
    const QString temporary = path + QStringLiteral(".swp");
    return writeFile(temporary, bytes)
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

// Lets the file watcher's events arrive (bounded) and runs the settled reloads until done() holds.
bool settle(Fixture &f, const std::function<bool()> &done)
{
    // qWaitFor runs the real event loop between calls, which lets file events in and gives up
    // after 5000 ms with false. An event only schedules a reload on virtual time, so each round
    // moves that clock by the settle delay if something is pending. Without the advance the reload
    // would stay pending; without the event loop nothing would be scheduled.
    return QTest::qWaitFor(
        [&] {
            if (f.time.pendingCount() > 0)
                f.time.advance(ScenarioFileWatcher::SettleDelay);
            return done();
        },
        5000);
}

// Its session lock, login item, calendar and display values differ from those of a fresh host, so
// applying it causes one change in each. The first display leaves out visibleFrame and the second
// leaves out uuid, scale and notch, which exercises the defaults.
const char *const StartingScenario = R"({
    "session": {"onConsole": true, "loginDone": true, "screenLocked": true},
    "loginItem": {"status": "requiresApproval"},
    "calendarAuthorization": "denied",
    "displays": [
        {"id": 1, "name": "Built-in Retina Display", "uuid": "37D8832A-2D66-02CA-B9F7-8F30A301B230",
         "isBuiltIn": true, "frame": {"x": 0, "y": 0, "width": 1512, "height": 982}, "scale": 2,
         "notch": {"width": 192, "height": 38}},
        {"id": 2, "name": "Studio Display", "isMain": true,
         "frame": {"x": 1512, "y": 0, "width": 2560, "height": 1440},
         "visibleFrame": {"x": 1512, "y": 25, "width": 2560, "height": 1415}}
    ]
})";

} // namespace

TEST(SimulationScenarioTest, SeedsEveryServiceFromTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = dir.filePath(QStringLiteral("scenario.json"));
    ASSERT_TRUE(writeFile(path, StartingScenario));

    Fixture f(path);
    // The host reads the file while it is being built, so the values can be checked without
    // advancing the clock or running the event loop.
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(u'\n').toStdString();
    auto &host = *f.host;
    EXPECT_EQ(host.session().currentSession(), (SessionInfo{true, true, true}));
    EXPECT_EQ(host.launchAtLogin().status(), LoginItemStatus::requiresApproval);
    EXPECT_EQ(host.calendarAuthorization().status(), CalendarAuthorizationStatus::denied);
    EXPECT_EQ(host.scenarioFile()->appliedCount(), 1);

    const auto displays = host.displays().screens();
    ASSERT_EQ(displays.size(), 2);
    // Display 2 is main because of its isMain flag, although display 1 comes first in the list and
    // sits at the origin.
    EXPECT_EQ(host.displays().mainDisplayId(), 2u);
    const auto &builtIn = displays[0];
    EXPECT_EQ(builtIn.id, 1u);
    EXPECT_EQ(builtIn.uuid, QStringLiteral("37D8832A-2D66-02CA-B9F7-8F30A301B230"));
    EXPECT_TRUE(builtIn.isBuiltIn);
    EXPECT_EQ(builtIn.scale, 2.0);
    // The "name" in the document does not end up in screenName.
    EXPECT_TRUE(builtIn.screenName.isEmpty());
    // The notch shorthand yields what a notched panel reports: the inset and the strips beside it.
    EXPECT_EQ(builtIn.safeAreaTopInset, 38.0);
    // The notch is centred: (1512 - 192) / 2 = 660 is the width of each strip. The left one covers
    // 0 to 660, and the right one starts at 660 + 192 = 852 and ends at the display's edge, 1512.
    // Both are as high as the notch, 38.
    EXPECT_EQ(builtIn.auxiliaryTopLeftArea, QRectF(0, 0, 660, 38));
    EXPECT_EQ(builtIn.auxiliaryTopRightArea, QRectF(852, 0, 660, 38));
    const auto &external = displays[1];
    // What the document leaves out for a display gets a default: no uuid, not built in, scale 1,
    // and without a notch no inset and no strips.
    EXPECT_FALSE(external.uuid.has_value());
    EXPECT_FALSE(external.isBuiltIn);
    EXPECT_EQ(external.scale, 1.0);
    EXPECT_EQ(external.visibleFrame, QRectF(1512, 25, 2560, 1415));
    EXPECT_EQ(external.safeAreaTopInset, 0.0);
    EXPECT_FALSE(external.auxiliaryTopLeftArea.has_value());
}

TEST(SimulationScenarioTest, MembersLeftOutKeepTheirValues)
{
    Fixture f;
    ASSERT_TRUE(f.apply(StartingScenario));
    const auto displaysBefore = f.host->displays().screens();

    // Only the lock flag: the other session flags, the login item, calendar and displays stay.
    ASSERT_TRUE(f.apply(R"({"session": {"screenLocked": false}})"));
    // The three values are onConsole, loginDone and screenLocked, in that order.
    EXPECT_EQ(f.host->session().currentSession(), (SessionInfo{true, true, false}));
    EXPECT_EQ(f.host->launchAtLogin().status(), LoginItemStatus::requiresApproval);
    EXPECT_EQ(f.host->calendarAuthorization().status(), CalendarAuthorizationStatus::denied);
    EXPECT_EQ(f.host->displays().screens(), displaysBefore);

    // null removes a flag the system no longer reports; {} changes nothing.
    ASSERT_TRUE(f.apply(R"({"session": {"screenLocked": null}, "loginItem": {}})"));
    EXPECT_EQ(f.host->session().currentSession(), (SessionInfo{true, true, std::nullopt}));
    EXPECT_EQ(f.host->launchAtLogin().status(), LoginItemStatus::requiresApproval);

    // No session information at all, and back.
    ASSERT_TRUE(f.apply(R"({"session": null})"));
    EXPECT_FALSE(f.host->session().currentSession().has_value());
    ASSERT_TRUE(f.apply(R"({"session": {"onConsole": true}})"));
    // After null there is no earlier session to merge with, so the flags left out have no value.
    // They do not return to the true values that were set before the null.
    EXPECT_EQ(f.host->session().currentSession(), (SessionInfo{true, std::nullopt, std::nullopt}));

    // Displays null goes back to the real screens.
    ASSERT_TRUE(f.apply(R"({"displays": null})"));
    EXPECT_TRUE(f.host->displays().isFollowingSystemScreens());
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(u'\n').toStdString();
}

TEST(SimulationScenarioTest, ChangesReachListenersAsSystemReports)
{
    Fixture f;
    // The spies are attached before the document is applied, so they count what it causes and
    // nothing from the building of the host.
    QSignalSpy lock(&f.host->session(), &SessionMonitor::screenLockAnnounced);
    QSignalSpy resigned(&f.host->workspace(), &Workspace::sessionDidResignActive);
    QSignalSpy screens(&f.host->workspace(), &Workspace::screenParametersDidChange);
    QSignalSpy calendar(&f.host->calendarAuthorization(), &CalendarAuthorization::statusChanged);
    QSignalSpy login(&f.host->launchAtLogin(), &LaunchAtLogin::statusChanged);
    QSignalSpy sleep(&f.host->workspace(), &Workspace::willSleep);

    ASSERT_TRUE(f.apply(StartingScenario));
    // A fresh host is unlocked, has no registered login item and an undetermined calendar status,
    // so each of these changes once. Two new displays still make a single screen report.
    EXPECT_EQ(lock.count(), 1);
    EXPECT_EQ(screens.count(), 1);
    EXPECT_EQ(calendar.count(), 1);
    EXPECT_EQ(login.count(), 1);
    // onConsole was true before and stays true, so the session does not resign.
    EXPECT_EQ(resigned.count(), 0);

    // The same document again reports nothing: nothing changed.
    ASSERT_TRUE(f.apply(StartingScenario));
    // The four signals of the first document, one from each spy, and none added by the second.
    EXPECT_EQ(lock.count() + screens.count() + calendar.count() + login.count(), 4);

    // Going from on console to off console is what makes the session resign. systemAsleep and the
    // sleep state of the screens are separate: the first does not switch the second.
    ASSERT_TRUE(f.apply(R"({"session": {"onConsole": false}, "workspace": {"systemAsleep": true}})"));
    EXPECT_EQ(resigned.count(), 1);
    EXPECT_EQ(sleep.count(), 1);
    EXPECT_TRUE(f.host->workspace().isSystemAsleep());
    EXPECT_FALSE(f.host->workspace().areScreensAsleep());
}

TEST(SimulationScenarioTest, UnknownMembersAreReportedOnceAndIgnored)
{
    Fixture f;
    // Unknown members do not make apply() fail, and the known ones beside them still take effect.
    ASSERT_TRUE(f.apply(R"({"teleporter": {"range": 5}, "calendarAuthorization": "fullAccess",
                            "session": {"screenLocked": true, "locked": true}})"));
    EXPECT_EQ(f.host->calendarAuthorization().status(), CalendarAuthorizationStatus::fullAccess);
    EXPECT_EQ(f.host->session().currentSession()->screenLocked, true);
    ASSERT_TRUE(f.apply(R"({"teleporter": {"range": 7}, "session": {"locked": false}})"));
    ASSERT_TRUE(f.apply(R"({"displays": [{"id": 5, "frame": {"x": 0, "y": 0, "width": 800, "height": 600},
                                          "colour": "red"}]})"));

    // Five unknown members were given but three are reported: "teleporter" and "session.locked"
    // each came twice, the second time with another value. What counts is the path of the member,
    // not its value, and list entries appear in the path by index, as in "displays.[0].colour".
    ASSERT_EQ(f.messages.size(), 3) << f.messages.join(u'\n').toStdString();
    EXPECT_TRUE(f.messages[0].contains(QStringLiteral("unknown member \"teleporter\" is ignored")));
    EXPECT_TRUE(f.messages[1].contains(QStringLiteral("unknown member \"session.locked\"")));
    EXPECT_TRUE(f.messages[2].contains(QStringLiteral("\"displays.[0].colour\"")));
    EXPECT_TRUE(f.messages[0].contains(QStringLiteral("test.json")));
}

TEST(SimulationScenarioTest, AFileNameThatLooksLikeAPlaceholderIsReportedAsWritten)
{
    Fixture f;
    // QString::arg() would replace the markers %1, %2 and %3 if the origin were put into the text
    // before the other arguments. The name has to come out unchanged in the messages of both
    // failures.
    const QString origin = QStringLiteral("/tmp/scenario-%1-%2-%3.json");
    EXPECT_FALSE(f.host->applyScenario(QByteArray("{"), origin));
    // One byte more than the size limit.
    EXPECT_FALSE(f.host->applyScenario(QByteArray(SimulationScenario::MaxDocumentSize + 1, ' '), origin));
    ASSERT_EQ(f.messages.size(), 2);
    for (const QString &message : std::as_const(f.messages))
        EXPECT_TRUE(message.startsWith(QStringLiteral("Simulation scenario ") + origin + u' '))
            << message.toStdString();
}

TEST(SimulationScenarioTest, MalformedDocumentsAreRejectedWithoutAnyChange)
{
    struct Case
    {
        // A part of the single message that the document must cause, not the whole text.
        const char *json;
        const char *mentions;
    };
    // Besides wrong types, the table covers values of the right type that are out of range. A
    // frame with x = 1e308 and width = 1e308 has its right edge at 2e308, above the largest double
    // of about 1.8e308, so the edge is infinite although both parts are finite. A notch 120 wide
    // does not fit a display 100 wide. An empty registerError is refused, and "Enabled" fails
    // because choices are case-sensitive.
    const Case cases[] = {
        {R"({"session": {"screenLocked": true})", "not valid JSON"},
        {R"([{"session": {}}])", "one JSON object"},
        {R"({"session": "locked"})", "\"session\": must be an object or null"},
        {R"({"session": {"screenLocked": "yes"}})", "\"screenLocked\" must be true, false or null"},
        {R"({"loginItem": {"status": "Enabled"}})", "\"status\" must be"},
        {R"({"loginItem": {"registerError": ""}})", "\"registerError\""},
        {R"({"calendarAuthorization": "granted"})", "\"status\" must be"},
        {R"({"calendarAuthorization": {"requestAnswer": "maybe"}})", "\"requestAnswer\""},
        {R"({"displays": {"id": 1}})", "must be a list"},
        {R"({"displays": [{"id": 1}]})", "\"frame\" is required"},
        {R"({"displays": [{"id": -1, "frame": {"x": 0, "y": 0, "width": 1, "height": 1}}]})", "\"id\""},
        {R"({"displays": [{"id": 1.5, "frame": {"x": 0, "y": 0, "width": 1, "height": 1}}]})", "\"id\""},
        {R"({"displays": [{"id": 1, "frame": {"x": 0, "y": 0, "width": -4, "height": 1}}]})", "negative"},
        {R"({"displays": [{"id": 1, "frame": {"x": 0, "y": 0, "width": 100, "height": 50}, "scale": 0}]})",
         "\"scale\""},
        // Finite parts whose far edge is not a finite number.
        {R"({"displays": [{"id": 1, "frame": {"x": 1e308, "y": 0, "width": 1e308, "height": 50}}]})",
         "\"frame\" must have finite edges"},
        {R"({"displays": [{"id": 1, "frame": {"x": 0, "y": 0, "width": 100, "height": 50},
                           "visibleFrame": {"x": 0, "y": 1.7e308, "width": 100, "height": 1.7e308}}]})",
         "\"visibleFrame\""},
        {R"({"displays": [{"id": 1, "frame": {"x": 0, "y": 0, "width": 100, "height": 50},
                           "auxiliaryTopRightArea": {"x": 1.7e308, "y": 0, "width": 1.7e308, "height": 1}}]})",
         "\"auxiliaryTopRightArea\" must have finite edges"},
        {R"({"displays": [{"id": 1, "frame": {"x": 0, "y": 0, "width": 100, "height": 50},
                           "notch": {"width": 120, "height": 10}}]})",
         "\"notch\""},
        {R"({"displays": [{"id": 1, "isMain": true, "frame": {"x": 0, "y": 0, "width": 1, "height": 1}},
                          {"id": 2, "isMain": true, "frame": {"x": 1, "y": 0, "width": 1, "height": 1}}]})",
         "only one display"},
        {R"({"workspace": {"reduceMotion": 1}})", "\"reduceMotion\" must be true or false"},
        // Scripted answers name one of their choices, listed in the message.
        {R"({"maps": {"search": "late"}})", R"("search" must be "answer", "empty", "fail" or "stall")"},
        {R"({"maps": {"directions": null}})", R"("directions" must be "answer", "noRoute", "fail" or "stall")"},
        {R"({"location": {"prompt": 1}})", R"("prompt" must be "grant", "deny" or "never")"},
        {R"({"accessibility": {"prompt": "maybe"}})", R"("prompt" must be "grant" or "deny")"},
        {R"({"notifications": {"requestAnswer": true}})", R"("requestAnswer" must be "grant", "deny" or "fail")"},
        // Valid members beside a bad one are not applied either.
        {R"({"calendarAuthorization": "fullAccess", "loginItem": {"status": "enabled"},
             "session": {"screenLocked": true}, "workspace": {"screensAsleep": "no"}})",
         "\"screensAsleep\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        // A new host for each case keeps the message count at one and the starting values known,
        // whatever the case before it did.
        Fixture f;
        QSignalSpy lock(&f.host->session(), &SessionMonitor::screenLockAnnounced);
        QSignalSpy calendar(&f.host->calendarAuthorization(), &CalendarAuthorization::statusChanged);
        QSignalSpy login(&f.host->launchAtLogin(), &LaunchAtLogin::statusChanged);
        QSignalSpy screens(&f.host->workspace(), &Workspace::screenParametersDidChange);
        // Without a scenario the displays follow the screens of the machine running the test, so
        // they are compared with a snapshot and not with fixed values.
        const auto displaysBefore = f.host->displays().screens();

        EXPECT_FALSE(f.apply(c.json));
        ASSERT_EQ(f.messages.size(), 1);
        EXPECT_TRUE(f.messages[0].contains(QLatin1StringView(c.mentions))) << f.messages[0].toStdString();
        EXPECT_TRUE(f.messages[0].contains(QStringLiteral("Nothing was changed."))) << f.messages[0].toStdString();

        // These are the values a host starts with. The last case would change several of them if
        // its valid members were committed before the bad one was found.
        EXPECT_EQ(f.host->session().currentSession(), (SessionInfo{true, true, false}));
        EXPECT_EQ(f.host->launchAtLogin().status(), LoginItemStatus::notRegistered);
        EXPECT_EQ(f.host->calendarAuthorization().status(), CalendarAuthorizationStatus::notDetermined);
        EXPECT_TRUE(f.host->displays().isFollowingSystemScreens());
        EXPECT_EQ(f.host->displays().screens(), displaysBefore);
        EXPECT_FALSE(f.host->workspace().areScreensAsleep());
        // Counts cannot be negative, so a sum of zero means that none of the four signals was
        // sent.
        EXPECT_EQ(lock.count() + calendar.count() + login.count() + screens.count(), 0);
    }
}

TEST(SimulationScenarioTest, ScenarioSetsFailuresAndAnswersOfLaterCalls)
{
    Fixture f;
    ASSERT_TRUE(f.apply(R"({"loginItem": {"registerError": "Not allowed by policy"},
                            "calendarAuthorization": {"status": "notDetermined", "requestAnswer": "deny"}})"));
    // The scenario does not register anything itself. It stores the error text, and the next call
    // to register returns it.
    const auto error = f.host->launchAtLogin().registerLoginItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description, QStringLiteral("Not allowed by policy"));

    // Starts as true, so the false below can only come from the callback having run.
    bool granted = true;
    f.host->calendarAuthorization().requestFullAccess([&](bool g, std::optional<CodedError>) { granted = g; });
    // The answer is delivered through the scheduler, so it needs this step; the status moves to
    // denied along with it.
    f.time.runPending();
    EXPECT_FALSE(granted);
    EXPECT_EQ(f.host->calendarAuthorization().status(), CalendarAuthorizationStatus::denied);

    // null removes the stored error, after which the same call succeeds and enables the login
    // item.
    ASSERT_TRUE(f.apply(R"({"loginItem": {"registerError": null}})"));
    EXPECT_FALSE(f.host->launchAtLogin().registerLoginItem().has_value());
    EXPECT_EQ(f.host->launchAtLogin().status(), LoginItemStatus::enabled);
}

TEST(ScenarioFileWatcherTest, AppliesAFileReplacedByRenameAndOneRewrittenInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = dir.filePath(QStringLiteral("scenario.json"));
    ASSERT_TRUE(writeFile(path, R"({"calendarAuthorization": "notDetermined"})"));
    Fixture f(path);
    // Attached after the host has loaded the first file, so the count below covers the
    // replacements alone.
    QSignalSpy lock(&f.host->session(), &SessionMonitor::screenLockAnnounced);

    ASSERT_TRUE(replaceFile(path, R"({"session": {"screenLocked": true}})"));
    // The first file has no session member, so the session still has its starting value and the
    // optional can be dereferenced.
    ASSERT_TRUE(settle(f, [&] { return f.host->session().currentSession()->screenLocked == true; }));
    EXPECT_EQ(lock.count(), 1);

    // The replaced file is watched too: a second replacement and an in-place rewrite both arrive.
    ASSERT_TRUE(replaceFile(path, R"({"calendarAuthorization": "fullAccess"})"));
    ASSERT_TRUE(
        settle(f, [&] { return f.host->calendarAuthorization().status() == CalendarAuthorizationStatus::fullAccess; }));
    // An in-place rewrite passes through an empty file. The reload waits for virtual time, which
    // moves in settle() after writeFile() has returned, so it reads the finished document and no
    // message about broken JSON appears.
    ASSERT_TRUE(writeFile(path, R"({"loginItem": {"status": "enabled"}})"));
    ASSERT_TRUE(settle(f, [&] { return f.host->launchAtLogin().status() == LoginItemStatus::enabled; }));

    // Partial files keep what earlier ones set.
    EXPECT_EQ(f.host->session().currentSession()->screenLocked, true);
    EXPECT_EQ(f.host->calendarAuthorization().status(), CalendarAuthorizationStatus::fullAccess);
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join(u'\n').toStdString();
}

TEST(ScenarioFileWatcherTest, MalformedSaveIsReportedAndTheNextGoodOneApplies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = dir.filePath(QStringLiteral("scenario.json"));
    ASSERT_TRUE(writeFile(path, R"({"loginItem": {"status": "enabled"}})"));
    Fixture f(path);
    ASSERT_EQ(f.host->launchAtLogin().status(), LoginItemStatus::enabled);
    QSignalSpy reloaded(f.host->scenarioFile(), &ScenarioFileWatcher::reloaded);

    // The text breaks off after "session":, so the valid loginItem before it must not be applied
    // either.
    ASSERT_TRUE(replaceFile(path, R"({"loginItem": {"status": "notFound"}, "session": )"));
    ASSERT_TRUE(settle(f, [&] { return !f.messages.isEmpty(); }));
    EXPECT_TRUE(f.messages.first().contains(QStringLiteral("not valid JSON"))) << f.messages.first().toStdString();
    EXPECT_EQ(f.host->launchAtLogin().status(), LoginItemStatus::enabled);

    ASSERT_TRUE(replaceFile(path, R"({"loginItem": {"status": "notFound"}})"));
    ASSERT_TRUE(settle(f, [&] { return f.host->launchAtLogin().status() == LoginItemStatus::notFound; }));
    // One report for the bad save however many change events it caused.
    EXPECT_EQ(f.messages.size(), 1) << f.messages.join(u'\n').toStdString();
    // At least one refused and one applied reload. There may be more, since a save can cause
    // several change events, so only the first and the last are checked. The signal's argument
    // tells whether the document was applied.
    ASSERT_GE(reloaded.count(), 2);
    EXPECT_FALSE(reloaded.first().at(0).toBool());
    EXPECT_TRUE(reloaded.last().at(0).toBool());
}

TEST(ScenarioFileWatcherTest, MissingFileIsReportedAndAppliedOnceItAppears)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = dir.filePath(QStringLiteral("later.json"));
    Fixture f(path);
    // A missing file is reported once and does not stop the host from being built. The path stays
    // under watch, so the file is picked up when it appears.
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_TRUE(f.messages[0].contains(QStringLiteral("cannot be read"))) << f.messages[0].toStdString();
    EXPECT_EQ(f.host->scenarioFile()->appliedCount(), 0);

    ASSERT_TRUE(replaceFile(path, R"({"calendarAuthorization": "restricted"})"));
    ASSERT_TRUE(
        settle(f, [&] { return f.host->calendarAuthorization().status() == CalendarAuthorizationStatus::restricted; }));
    // The failed first read is not counted, so this is the first document applied.
    EXPECT_EQ(f.host->scenarioFile()->appliedCount(), 1);
}

TEST(ScenarioFileWatcherTest, OversizedFileIsRejected)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = dir.filePath(QStringLiteral("huge.json"));
    // The document is well-formed JSON with a valid calendar member, so its size is the only
    // reason to refuse it. The padding alone takes up the full limit, and the text around it
    // pushes the total over.
    QByteArray huge = R"({"calendarAuthorization": "denied", "padding": ")";
    huge.append(QByteArray(SimulationScenario::MaxDocumentSize, 'x'));
    huge.append("\"}");
    ASSERT_TRUE(writeFile(path, huge));
    Fixture f(path);
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_TRUE(f.messages[0].contains(QStringLiteral("larger than"))) << f.messages[0].toStdString();
    EXPECT_EQ(f.host->calendarAuthorization().status(), CalendarAuthorizationStatus::notDetermined);
}

// A named pipe at the path once blocked the program for ever in the first read.
TEST(ScenarioFileWatcherTest, ThePathMustNameARegularFile)
{
    NamedPipe pipe;
    ASSERT_TRUE(pipe.isValid());
    // Held by pointer so that the Fixture can be built inside the lambda and still be used after
    // it.
    std::unique_ptr<Fixture> f;
    // The scenario file is opened without waiting and refused on what it is, so the pipe is never
    // waited on.
    EXPECT_FALSE(pipe.waitedOnDuring([&] { f = std::make_unique<Fixture>(pipe.path()); }));
    ASSERT_EQ(f->messages.size(), 1);
    EXPECT_TRUE(f->messages[0].contains(QStringLiteral("is not a regular file"))) << f->messages[0].toStdString();
    EXPECT_EQ(f->host->scenarioFile()->appliedCount(), 0);

    // A file saved over the pipe is applied as usual.
    ASSERT_TRUE(replaceFile(pipe.path(), R"({"calendarAuthorization": "restricted"})"));
    ASSERT_TRUE(settle(
        *f, [&] { return f->host->calendarAuthorization().status() == CalendarAuthorizationStatus::restricted; }));

    // A folder is refused the same way; a link to a file is followed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Fixture folder(dir.path());
    ASSERT_EQ(folder.messages.size(), 1);
    EXPECT_TRUE(folder.messages[0].contains(QStringLiteral("is not a regular file")));
    const QString target = dir.filePath(QStringLiteral("target.json"));
    const QString link = dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(writeFile(target, R"({"calendarAuthorization": "denied"})"));
    // On Unix systems this makes a symbolic link, so the check for a regular file has to look at
    // the target and not at the link.
    ASSERT_TRUE(QFile::link(target, link));
    Fixture linked(link);
    EXPECT_TRUE(linked.messages.isEmpty()) << linked.messages.join(u'\n').toStdString();
    EXPECT_EQ(linked.host->calendarAuthorization().status(), CalendarAuthorizationStatus::denied);
}

TEST(SimulationScenarioTest, ChoicesAndObjectMembersReportTheirWholeErrorText)
{
    // Unlike the table of malformed documents, this one gives the complete error text, which is
    // compared for equality. Each document must have exactly one top-level member, because the
    // loop takes the member's name from it.
    const struct
    {
        const char *json;
        const char *error;
    } cases[] = {
        {R"({"session": [true]})", "must be an object or null"},
        {R"({"workspace": null})", "must be an object"},
        {R"({"loginItem": {"status": null}})",
         R"("status" must be "notRegistered", "enabled", "requiresApproval" or "notFound")"},
        {R"({"focus": {"requestAnswer": "Grant"}})", R"("requestAnswer" must be grant or deny)"},
        {R"({"bluetooth": {"requestAnswer": 1}})", R"("requestAnswer" must be grant, deny or unsupported)"},
        {R"({"brightness": {"interface": "partial"}})", R"("interface" must be full, readOnly or missing)"},
        {R"({"audioCapture": {"access": "authorized"}})", R"("access" must be notDetermined, denied or granted)"},
        {R"({"audioCapture": {"signal": "noise"}})", R"("signal" must be none, silence, sine, gaps or badFormat)"},
        {R"({"sharing": {"shareResult": null}})", R"("shareResult" must be "shared", "failed" or "wait")"},
        {R"({"audio": "on"})", "must be an object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        Fixture f;
        EXPECT_FALSE(f.apply(c.json));
        ASSERT_EQ(f.messages.size(), 1);
        // The name is copied into its own string here, before the temporary key list that
        // constFirst() refers to is destroyed.
        const QString member = QJsonDocument::fromJson(QByteArray(c.json)).object().keys().constFirst();
        // Passing both strings to one arg() call replaces the markers in a single pass, so a
        // percent sign inside a value would not be taken for a marker.
        EXPECT_EQ(f.messages[0],
                  QStringLiteral("Simulation scenario test.json: member \"%1\": %2. Nothing was changed.")
                      .arg(member, QString::fromUtf8(c.error)));
    }
}

TEST(SimulationScenarioTest, AMemberOfAServiceThatIsGoneChangesNothing)
{
    QStringList reports;
    SimulationScenario scenario([&](const QString &message) { reports.append(message); });
    auto owner = std::make_unique<QObject>();
    int committed = 0;
    int cleared = 0;
    // The arguments are the member's name, the object whose lifetime it depends on, the names it
    // knows, the parse step and the step for null. Parsing changes nothing itself: it returns a
    // function, and the counter goes up when the scenario runs that function.
    scenario.addObjectMember(
        QStringLiteral("service"), owner.get(), {QStringLiteral("on")},
        [&](const QJsonObject &, QStringList *) { return SimulationScenario::Parsed::ok([&] { ++committed; }); },
        [&] { ++cleared; });

    EXPECT_TRUE(scenario.apply(QByteArray(R"({"service": {"on": true, "extra": 1}})"), QStringLiteral("a")));
    // null takes the clearing step instead of the parse step, so the commit count stays at one.
    EXPECT_TRUE(scenario.apply(QByteArray(R"({"service": null})"), QStringLiteral("a")));
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(cleared, 1);
    // "on" is in the list of known names and "extra" is not, which gives this one report.
    EXPECT_EQ(reports,
              QStringList{QStringLiteral("Simulation scenario a: unknown member \"service.extra\" is ignored.")});

    // Gone before the document is read: even a value of the wrong kind is accepted and ignored.
    owner.reset();
    EXPECT_TRUE(scenario.apply(QByteArray(R"({"service": {"on": true}})"), QStringLiteral("a")));
    // While the owner lived, 3 would have been refused as neither an object nor null.
    EXPECT_TRUE(scenario.apply(QByteArray(R"({"service": 3})"), QStringLiteral("a")));
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(cleared, 1);
}

// Covers the gap between the two phases: the owner is still there when its member is parsed and
// gone when the changes are committed. Checking the owner during parsing alone would not be
// enough, since the returned function would then run for a service that no longer exists.
TEST(SimulationScenarioTest, AChangeParsedBeforeItsServiceWentIsNotCommitted)
{
    SimulationScenario scenario([](const QString &) {});
    auto owner = std::make_unique<QObject>();
    int committed = 0;
    // An empty list of known names is enough here, because the document gives this member an empty
    // object.
    scenario.addObjectMember(QStringLiteral("first"), owner.get(), {}, [&](const QJsonObject &, QStringList *) {
        return SimulationScenario::Parsed::ok([&] { ++committed; });
    });
    // The second member's parse ends the first member's service before anything is committed.
    scenario.addMember(QStringLiteral("second"), [&](const QJsonValue &, QStringList *) {
        owner.reset();
        return SimulationScenario::Parsed::ok([] {});
    });
    // The document as a whole still succeeds; just the change whose owner has gone is skipped.
    EXPECT_TRUE(scenario.apply(QByteArray(R"({"first": {}, "second": 1})"), QStringLiteral("a")));
    EXPECT_EQ(committed, 0);
}
