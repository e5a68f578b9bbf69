/*
 * Tests the smaller simulated services, mostly one at a time, and then the host that joins some of
 * them. The shared rule is that a signal marks a real change: setting an equal value is silent.
 * The session monitor and the displays feed the workspace when a host owns them, while calendar
 * requests answer through the virtual clock. The tests also pin down the names and numbers of two
 * enumerations and the conditions under which a scenario path is taken from the environment.
 */
#include "Platform/CalendarAuthorization.h"
#include "Platform/LaunchAtLogin.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedHapticFeedback.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedLaunchAtLogin.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "TestSupport/VirtualTime.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records the order in which a workspace posts its notifications.
void recordWorkspace(Workspace &workspace, QStringList *log)
{
    // Connects one signal to one log entry. The inner lambda copies the two pointers because this
    // helper's own arguments are gone by the time a signal fires. The names are string literals
    // and stay valid, but the log must still exist whenever the workspace emits. Using the
    // workspace as context ends the connections together with it.
    const auto record = [&workspace, log](const char *name, void (Workspace::*signal)()) {
        QObject::connect(&workspace, signal, &workspace, [log, name] { log->append(QString::fromLatin1(name)); });
    };
    record("sessionDidResignActive", &Workspace::sessionDidResignActive);
    record("sessionDidBecomeActive", &Workspace::sessionDidBecomeActive);
    record("applicationDidBecomeActive", &Workspace::applicationDidBecomeActive);
    record("willSleep", &Workspace::willSleep);
    record("didWake", &Workspace::didWake);
    record("screensDidSleep", &Workspace::screensDidSleep);
    record("screensDidWake", &Workspace::screensDidWake);
    record("screenParametersDidChange", &Workspace::screenParametersDidChange);
    record("accessibilityDisplayOptionsDidChange", &Workspace::accessibilityDisplayOptionsDidChange);
}

DisplayDescription display(quint32 id, const QString &name, QRectF frame)
{
    DisplayDescription d;
    d.id = id;
    d.name = name;
    // Pads the id with zeros to twelve decimal digits, so id 7 ends in 000000000007. Different ids
    // therefore give different UUIDs, and the same id gives the same one.
    d.uuid = QStringLiteral("00000000-0000-0000-0000-%1").arg(id, 12, 10, QLatin1Char('0'));
    d.frame = frame;
    // The whole screen counts as usable, with nothing set aside for a menu bar or a dock.
    d.visibleFrame = frame;
    return d;
}

} // namespace

TEST(SessionInfoTest, ActiveConsoleSessionNeedsBothFlagsPresentAndTrue)
{
    struct Case
    {
        std::optional<bool> onConsole, loginDone;
        bool active;
    };
    // A missing flag counts as not active, just like a false one, so only the first row is active.
    const Case cases[] = {
        {true, true, true},          {true, false, false},        {false, true, false},
        {true, std::nullopt, false}, {std::nullopt, true, false}, {std::nullopt, std::nullopt, false},
    };
    for (const auto &c : cases) {
        const SessionInfo info{c.onConsole, c.loginDone, std::nullopt};
        EXPECT_EQ(info.isActiveConsoleSession(), c.active)
            << "onConsole " << c.onConsole.value_or(-1) << " loginDone " << c.loginDone.value_or(-1);
    }
    // The third field is the lock flag. It does not depend on the two flags that make a session
    // active.
    EXPECT_FALSE((SessionInfo{true, true, std::nullopt}).reportsLocked());
    EXPECT_TRUE((SessionInfo{true, true, true}).reportsLocked());
}

TEST(SimulatedSessionMonitorTest, AnnouncesSessionAndLockChangesOnlyWhenTheyChange)
{
    SimulatedSessionMonitor session;
    ASSERT_TRUE(session.currentSession().has_value());
    // The starting state is an active, unlocked session, which is what later changes are measured
    // against.
    EXPECT_EQ(*session.currentSession(), (SessionInfo{true, true, false}));

    QSignalSpy lock(&session, &SessionMonitor::screenLockAnnounced);
    QSignalSpy active(&session, &SimulatedSessionMonitor::consoleSessionActiveChanged);

    session.setSession(SessionInfo{true, true, false}); // equal: nothing
    EXPECT_EQ(lock.count(), 0);
    EXPECT_EQ(active.count(), 0);

    session.setScreenLocked(true);
    ASSERT_EQ(lock.count(), 1);
    // The first index picks the emission and the second its argument, here the new lock state.
    EXPECT_TRUE(lock.at(0).at(0).toBool());
    // The same value again must not be announced twice.
    session.setScreenLocked(true);
    EXPECT_EQ(lock.count(), 1);

    // The flag disappearing is no announcement; it coming back unlocked is one.
    session.setScreenLocked(std::nullopt);
    EXPECT_EQ(lock.count(), 1);
    session.setScreenLocked(false);
    ASSERT_EQ(lock.count(), 2);
    EXPECT_FALSE(lock.at(1).at(0).toBool());
    // The lock changes left both session flags alone, so the session was active throughout.
    EXPECT_EQ(active.count(), 0);

    // Switching away, then losing the session information altogether: one resign only.
    session.setSession(SessionInfo{false, true, false});
    ASSERT_EQ(active.count(), 1);
    EXPECT_FALSE(active.at(0).at(0).toBool());
    // Having no session information counts as inactive. The session was inactive already, so there
    // is no second signal, and the vanished lock flag is not announced either.
    session.setSession(std::nullopt);
    EXPECT_EQ(active.count(), 1);
    EXPECT_FALSE(session.currentSession().has_value());

    // Coming back as the active session with a lock flag: both announced.
    session.setSession(SessionInfo{true, true, true});
    // The second active change is this return. The third lock announcement follows because the
    // flag went from absent to locked.
    ASSERT_EQ(active.count(), 2);
    EXPECT_TRUE(active.at(1).at(0).toBool());
    ASSERT_EQ(lock.count(), 3);
    EXPECT_TRUE(lock.at(2).at(0).toBool());
}

TEST(SimulatedWorkspaceTest, PostsEachTransitionOnceAndNothingForEqualValues)
{
    SimulatedWorkspace workspace;
    QStringList log;
    recordWorkspace(workspace, &log);

    // These four are the starting values, so none of them may post anything.
    workspace.setSystemAsleep(false);
    workspace.setScreensAsleep(false);
    workspace.setReduceMotion(false);
    workspace.setApplicationActive(false);
    EXPECT_TRUE(log.isEmpty());

    // The repeated calls in this run must add nothing, so ten calls leave seven entries in the
    // log. Waking the screens comes before waking the system only because the calls are made in
    // that order.
    workspace.setSystemAsleep(true);
    workspace.setSystemAsleep(true);
    workspace.setScreensAsleep(true);
    workspace.setScreensAsleep(false);
    workspace.setSystemAsleep(false);
    workspace.setReduceMotion(true);
    workspace.setApplicationActive(true);
    workspace.setApplicationActive(true);
    // Resigning activation posts nothing; becoming active again does.
    workspace.setApplicationActive(false);
    workspace.setApplicationActive(true);
    EXPECT_EQ(log,
              (QStringList{"willSleep", "screensDidSleep", "screensDidWake", "didWake",
                           "accessibilityDisplayOptionsDidChange", "applicationDidBecomeActive",
                           "applicationDidBecomeActive"}));
    EXPECT_TRUE(workspace.shouldReduceMotion());
}

TEST(SimulatedHostTest, SessionSwitchesAndDisplayChangesReachTheWorkspace)
{
    VirtualTime time;
    SimulatedHost host(time);
    QStringList log;
    recordWorkspace(host.workspace(), &log);

    // The workspace is not touched directly here. Leaving and regaining the active session on the
    // monitor has to reach it through the host's own connections.
    host.session().setSession(SessionInfo{false, true, false});
    host.session().setSession(SessionInfo{true, true, false});
    host.displays().setScreens({display(7, QStringLiteral("Studio"), QRectF(0, 0, 2560, 1440))}, 7);
    // An identical list with the same main display is no change, so the log below has a single
    // entry for the screens.
    host.displays().setScreens({display(7, QStringLiteral("Studio"), QRectF(0, 0, 2560, 1440))}, 7);
    EXPECT_EQ(log, (QStringList{"sessionDidResignActive", "sessionDidBecomeActive", "screenParametersDidChange"}));

    // The services are read back through the platform's interface pointers, which must lead to the
    // very objects that the test has been driving.
    const auto platform = host.platform();
    EXPECT_TRUE(platform.isComplete());
    EXPECT_EQ(platform.session, &host.session());
    EXPECT_EQ(platform.displays->mainDisplayId(), 7u);
    EXPECT_EQ(platform.displays->screens().size(), 1);
}

TEST(SimulatedLaunchAtLoginTest, RegistrationSucceedsOrFailsWithTheGivenText)
{
    SimulatedLaunchAtLogin item;
    QSignalSpy changed(&item, &LaunchAtLogin::statusChanged);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    // The result is an optional error, so an empty one means success.
    EXPECT_FALSE(item.registerLoginItem().has_value());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_FALSE(item.unregisterLoginItem().has_value());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Changes the application asked for are not outside changes.
    EXPECT_EQ(changed.count(), 0);

    // From here on registering fails with this text until it is changed, and a failed attempt
    // leaves the status alone.
    item.setRegisterFailure(QStringLiteral("Operation not permitted"));
    const auto error = item.registerLoginItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description, QStringLiteral("Operation not permitted"));
    EXPECT_EQ(error->domain, SimulationScenario::errorDomain());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    // This stands for a change made outside the application, so it is the one call in the test
    // that emits statusChanged.
    item.setStatus(LoginItemStatus::requiresApproval);
    item.setUnregisterFailure(QStringLiteral("Busy"));
    ASSERT_TRUE(item.unregisterLoginItem().has_value());
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
    // Attempts are counted whether or not they succeed: one that worked and one that failed for
    // each direction.
    EXPECT_EQ(item.registerCount(), 2);
    EXPECT_EQ(item.unregisterCount(), 2);

    // The status is already this value, so the signal count stays at 1.
    item.setStatus(LoginItemStatus::requiresApproval);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SimulatedCalendarAuthorizationTest, PromptIsAnsweredLaterAsTheSimulatedUserChooses)
{
    using Answer = SimulatedCalendarAuthorization::RequestAnswer;
    using Status = CalendarAuthorizationStatus;
    // One row holds the status before, the user's scripted answer, the expected outcome of the
    // callback and the status afterwards.
    struct Case
    {
        Status before;
        Answer answer;
        bool granted;
        bool failed;
        Status after;
    };
    // Only notDetermined and writeOnly lead to a prompt. A row such as fullAccess answered with
    // deny still reports granted, because the scripted answer is not consulted.
    const Case cases[] = {
        {Status::notDetermined, Answer::grant, true, false, Status::fullAccess},
        {Status::notDetermined, Answer::deny, false, false, Status::denied},
        {Status::notDetermined, Answer::fail, false, true, Status::notDetermined},
        {Status::writeOnly, Answer::grant, true, false, Status::fullAccess},
        // Once decided the system asks nobody: the status stands, whatever the user would say.
        {Status::denied, Answer::grant, false, false, Status::denied},
        {Status::restricted, Answer::grant, false, false, Status::restricted},
        {Status::fullAccess, Answer::deny, true, false, Status::fullAccess},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.before).toStdString() + " answered " + std::to_string(int(c.answer)));
        // A new clock and service for each row make the request and signal counts start from zero.
        VirtualTime time;
        SimulatedCalendarAuthorization authorization(time);
        authorization.setStatus(c.before);
        authorization.setRequestAnswer(c.answer, QStringLiteral("Store offline"));
        QSignalSpy changed(&authorization, &CalendarAuthorization::statusChanged);

        int answers = 0;
        // Starts as the opposite of the expected value, so the comparison below cannot pass unless
        // the callback has set it.
        bool granted = !c.granted;
        std::optional<CodedError> error;
        authorization.requestFullAccess([&](bool g, std::optional<CodedError> e) {
            ++answers;
            granted = g;
            error = e;
        });
        EXPECT_EQ(answers, 0) << "answered inside the request";
        time.runPending();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(granted, c.granted);
        EXPECT_EQ(error.has_value(), c.failed);
        // Every row is given the failure text, but it must come back only in the row that fails.
        if (error) {
            EXPECT_EQ(error->description, QStringLiteral("Store offline"));
        }
        EXPECT_EQ(authorization.status(), c.after);
        // A signal is due only when the status really moved. Denied before and after gives none,
        // while writeOnly to fullAccess gives one.
        EXPECT_EQ(changed.count(), c.before == c.after ? 0 : 1);
        // The request is counted even when the status was already decided and nobody was asked.
        EXPECT_EQ(authorization.requestCount(), 1);
    }
}

TEST(SimulatedCalendarAuthorizationTest, AnswerIsDroppedWhenTheServiceIsGone)
{
    VirtualTime time;
    auto authorization = std::make_unique<SimulatedCalendarAuthorization>(time);
    bool answered = false;
    authorization->requestFullAccess([&](bool, std::optional<CodedError>) { answered = true; });
    // The answer is still queued on the clock when the service is destroyed. Running the clock
    // afterwards must neither call back nor touch the destroyed object.
    authorization.reset();
    time.runPending();
    EXPECT_FALSE(answered);
}

TEST(PlatformEnumerationTest, NamesAndRawValuesMatchTheSystemCodes)
{
    // The position in the table is the expected raw value, so the order of the rows matters:
    // requiresApproval stands third and must be 2.
    const std::pair<LoginItemStatus, const char *> login[] = {{LoginItemStatus::notRegistered, "notRegistered"},
                                                              {LoginItemStatus::enabled, "enabled"},
                                                              {LoginItemStatus::requiresApproval, "requiresApproval"},
                                                              {LoginItemStatus::notFound, "notFound"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(int(login[i].first), i);
        EXPECT_EQ(toString(login[i].first), QLatin1StringView(login[i].second));
        LoginItemStatus parsed = LoginItemStatus::notFound;
        // The name has to survive the round trip, from value to text and back to the same value.
        EXPECT_TRUE(fromString(QString::fromLatin1(login[i].second), &parsed));
        EXPECT_EQ(parsed, login[i].first);
    }
    const std::pair<CalendarAuthorizationStatus, const char *> calendar[] = {
        {CalendarAuthorizationStatus::notDetermined, "notDetermined"},
        {CalendarAuthorizationStatus::restricted, "restricted"},
        {CalendarAuthorizationStatus::denied, "denied"},
        {CalendarAuthorizationStatus::fullAccess, "fullAccess"},
        {CalendarAuthorizationStatus::writeOnly, "writeOnly"}};
    // The numbers do not follow the extent of access: fullAccess is 3 and writeOnly is 4.
    // Reordering the enumeration would break the match with the system's codes.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(int(calendar[i].first), i);
        EXPECT_EQ(toString(calendar[i].first), QLatin1StringView(calendar[i].second));
        CalendarAuthorizationStatus parsed = CalendarAuthorizationStatus::writeOnly;
        EXPECT_TRUE(fromString(QString::fromLatin1(calendar[i].second), &parsed));
        EXPECT_EQ(parsed, calendar[i].first);
    }
    LoginItemStatus untouched = LoginItemStatus::enabled;
    // Matching is case sensitive, so Enabled is not enabled. A failed parse leaves the output as
    // it was, which lets callers keep a default in it.
    EXPECT_FALSE(fromString(u"Enabled", &untouched));
    EXPECT_FALSE(fromString(u"", &untouched));
    EXPECT_EQ(untouched, LoginItemStatus::enabled);
}

TEST(SimulatedDisplaysTest, FollowsQtScreensWithStableIdsUntilAListIsSet)
{
    SimulatedDisplays displays;
    ASSERT_TRUE(displays.isFollowingSystemScreens());
    // Needs a running QGuiApplication with at least one screen, since the simulated list is
    // compared with Qt's own, entry by entry.
    const auto qtScreens = QGuiApplication::screens();
    const auto screens = displays.screens();
    ASSERT_EQ(screens.size(), qtScreens.size());
    ASSERT_FALSE(screens.isEmpty());
    for (int i = 0; i < screens.size(); ++i) {
        // Zero is never handed out as an id for a followed screen.
        EXPECT_NE(screens[i].id, 0u);
        EXPECT_EQ(screens[i].frame, QRectF(qtScreens[i]->geometry()));
        EXPECT_EQ(screens[i].visibleFrame, QRectF(qtScreens[i]->availableGeometry()));
        EXPECT_EQ(screens[i].screenName, qtScreens[i]->name());
        ASSERT_TRUE(screens[i].uuid.has_value());
        // Comparing the UUID with its own uppercase form shows that it has no lowercase letters,
        // without fixing its value.
        EXPECT_EQ(*screens[i].uuid, screens[i].uuid->toUpper());
        EXPECT_EQ(screens[i].safeAreaTopInset, 0.0);
        EXPECT_FALSE(screens[i].auxiliaryTopLeftArea.has_value());
    }
    // The same screens read again keep their numbers and UUIDs.
    EXPECT_EQ(displays.screens(), screens);
    const auto primaryIndex = qtScreens.indexOf(QGuiApplication::primaryScreen());
    // indexOf gives -1 when the screen is not in the list, so this guards the index used on the
    // next line.
    ASSERT_GE(primaryIndex, 0);
    EXPECT_EQ(displays.mainDisplayId(), screens[primaryIndex].id);

    QSignalSpy changed(&displays, &SimulatedDisplays::changed);
    // The left screen spans x from -1920 to 0 and the right one starts at 0, so frames with
    // negative origins must be kept as given.
    const QList<DisplayDescription> set{display(3, QStringLiteral("Left"), QRectF(-1920, 0, 1920, 1080)),
                                        display(4, QStringLiteral("Right"), QRectF(0, 0, 1512, 982))};
    displays.setScreens(set, 4);
    EXPECT_FALSE(displays.isFollowingSystemScreens());
    EXPECT_EQ(displays.screens(), set);
    EXPECT_EQ(displays.mainDisplayId(), 4u);
    displays.setScreens(set, 4);
    EXPECT_EQ(changed.count(), 1);
    // The list is the same and only the main display differs, which is enough to count as a
    // change.
    displays.setScreens(set, 3);
    EXPECT_EQ(changed.count(), 2);

    displays.followSystemScreens();
    EXPECT_EQ(changed.count(), 3);
    // The ids given to the Qt screens earlier are remembered while an explicit list is in force,
    // so going back yields an equal list.
    EXPECT_EQ(displays.screens(), screens);
}

TEST(SimulatedUrlOpenerTest, RecordsWhatWasOpenedAndAnswersAsConfigured)
{
    SimulatedUrlOpener opener;
    const QUrl link(QStringLiteral("https://example.com/meeting"));
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"));
    EXPECT_TRUE(opener.open(link));
    opener.setOpenSucceeds(false);
    EXPECT_FALSE(opener.open(file));
    // The failed open is recorded too, in call order. The list shows what was asked for, not what
    // succeeded.
    EXPECT_EQ(opener.opened(), (QList<QUrl>{link, file}));
    opener.reveal({file});
    ASSERT_EQ(opener.revealed().size(), 1);
    // Each reveal call is stored as one list, so files revealed together stay together.
    EXPECT_EQ(opener.revealed().first(), QList<QUrl>{file});

    EXPECT_FALSE(opener.applicationIdentifierForURL(link).has_value());
    // The scheme is registered in capitals and still found for an https link, so its case does not
    // matter.
    opener.setApplicationIdentifier(QStringLiteral("HTTPS"), QStringLiteral("org.example.browser"));
    EXPECT_EQ(opener.applicationIdentifierForURL(link), QStringLiteral("org.example.browser"));
    // An absent identifier removes the entry for the scheme.
    opener.setApplicationIdentifier(QStringLiteral("https"), std::nullopt);
    EXPECT_FALSE(opener.applicationIdentifierForURL(link).has_value());
}

TEST(SimulatedHapticFeedbackTest, RecordsPatternsInOrder)
{
    SimulatedHapticFeedback haptics;
    // Patterns are performed through the interface, as application code would do it, and read back
    // from the simulation.
    HapticFeedback &performer = haptics;
    performer.perform(HapticPattern::alignment);
    performer.perform(HapticPattern::levelChange);
    EXPECT_EQ(haptics.performed(), (QList<HapticPattern>{HapticPattern::alignment, HapticPattern::levelChange}));
    haptics.clear();
    EXPECT_TRUE(haptics.performed().isEmpty());
}

TEST(SimulatedHostTest, ScenarioPathIsHonouredOnlyInDevelopmentLaunchesAndWhenAbsolute)
{
    // A separate, empty environment, so variables set for the test process have no effect here.
    QProcessEnvironment environment;
    QString error;
    EXPECT_FALSE(SimulatedHost::scenarioPath(environment, true, &error).has_value());

    environment.insert(QStringLiteral("TESSARYN_SIMULATION"), QStringLiteral("/tmp/demo/../demo/scenario.json"));
    // The path itself is acceptable and only the second argument differs from the next call, so
    // that flag alone decides.
    EXPECT_FALSE(SimulatedHost::scenarioPath(environment, false, &error).has_value());
    // The path comes back cleaned: the step into the parent folder and back out is removed.
    EXPECT_EQ(SimulatedHost::scenarioPath(environment, true, &error), QStringLiteral("/tmp/demo/scenario.json"));
    EXPECT_TRUE(error.isEmpty());

    // Inserting under the same name replaces the earlier value.
    environment.insert(QStringLiteral("TESSARYN_SIMULATION"), QStringLiteral("scenario.json"));
    EXPECT_FALSE(SimulatedHost::scenarioPath(environment, true, &error).has_value());
    // A relative path is refused with a message, while the accepted path above left the error
    // empty.
    EXPECT_TRUE(error.contains(QStringLiteral("absolute"))) << error.toStdString();
}
