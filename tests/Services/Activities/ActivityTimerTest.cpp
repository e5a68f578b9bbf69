/*
 * Drives an activity controller through countdowns, native notifications, the in-app queue and
 * notification links, on a simulated host and virtual time. Calls on the timer change its state at
 * once, while requests to the notification centre and its answers wait in the virtual clock until
 * runPending() or advance() lets them run; the tests use that gap to interleave calls. Reactions
 * to the host's signals need start() first and end with stop(). One controller, one host and one
 * data directory are shared by all steps of a test, so later steps build on the queue, errors and
 * files of earlier ones.
 */
#include "Services/Activities/ActivityTimer.h"

#include "Models/HUD.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedNotifications.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {

// Starts with 0 and ends with f. Tests replace the first digit by 1 or the last by 0 to get a
// wrong token of the right length.
const QString TimerLinkToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
using Authorization = NativeNotifications::Authorization;

class ActivityTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_data = m_root.path() + QStringLiteral("/data");
        PrivateFiles::makeDirectory(m_data, 0700);
        // The controller is built but neither loaded nor started here. A test can therefore still
        // write a settings file, or call start() at the moment it chooses.
        m_activities = controller();
    }

    std::unique_ptr<ActivityController> controller()
    {
        // A packaged application: the notification centre is there.
        const BundleInfo bundle(QVariantMap{{BundleInfo::BundleIdentifierKey, QStringLiteral("app.tessaryn")}});
        auto activities = std::make_unique<ActivityController>(m_time, m_time, m_host.platform(), bundle, m_data);
        // Collects each HUD the controller raises, in order, so that tests can count them and look
        // at the newest.
        activities->onHUD = [this](const HUD &hud) { m_huds.push_back(hud); };
        return activities;
    }
    // Native delivery switched on and granted.
    void enableNative()
    {
        m_activities->notifications().setNativeNotificationsEnabled(true);
        // Switching on asks for permission, and the answer arrives as pending work. Without this
        // step the switch would still read as off.
        m_time.runPending();
        ASSERT_TRUE(m_activities->notifications().nativeNotificationsEnabled());
    }
    SimulatedNotifications &centre() { return m_host.notifications(); }
    QJsonObject savedTimer() const
    {
        return QJsonDocument::fromJson(PrivateFiles::readFile(m_data + QStringLiteral("/activity-timer.json"))).object();
    }

    QTemporaryDir m_root;
    QString m_data;
    VirtualTime m_time;
    SimulatedHost m_host{m_time};
    // Declared after the clock and the host that it is built on, so it is destroyed before them.
    std::unique_ptr<ActivityController> m_activities;
    std::vector<HUD> m_huds;
};

} // namespace

TEST_F(ActivityTimerTest, OnlyDurationsAboveZeroAndUpToAYearStart)
{
    const QString refused = QStringLiteral("Choose a timer duration greater than zero and no longer than one year.");
    // NaN fails every ordered comparison, so a check written as "at or below zero, or above a
    // year" would let it through; it needs a row of its own. The last value lies a millisecond
    // above the limit.
    for (const double seconds : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 31'536'000.001}) {
        SCOPED_TRACE(seconds);
        m_activities->timer().start(seconds);
        EXPECT_EQ(m_activities->lastError(), refused);
        EXPECT_EQ(m_activities->timer().state(), TimerState());
    }
    // The smallest positive double starts a timer, so the lower bound is zero itself and not some
    // least duration.
    m_activities->timer().start(std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(m_activities->timer().state().running);
    m_activities->timer().cancel();

    // A year: one wake-up at the end, none before it.
    m_activities->start();
    m_activities->timer().start(31'536'000);
    const TimerState year = m_activities->timer().state();
    EXPECT_EQ(year.endsAt, m_time.now().addSecs(31'536'000));
    EXPECT_TRUE(ActivityTimer::isTimerNotificationIdentifier(*year.notificationIdentifier));
    EXPECT_EQ(savedTimer().value(QStringLiteral("duration")).toDouble(), 31'536'000);

    // The clock is set a year ahead: the clock-change reaction finishes it at once.
    m_time.setWallTime(m_time.now().addSecs(31'536'000));
    Q_EMIT m_host.workspace().systemClockDidChange();
    m_time.runPending();
    EXPECT_FALSE(m_activities->timer().state().running);
    EXPECT_EQ(m_activities->timer().state().remaining, 0);
    // The duration outlives the finish while the remaining time falls to zero, so a finished timer
    // still tells how long it was.
    EXPECT_EQ(m_activities->timer().state().duration, 31'536'000);
    ASSERT_EQ(m_activities->notifications().queue().size(), 1);
    EXPECT_EQ(m_activities->notifications().queue()[0].title, QStringLiteral("Timer finished"));
    EXPECT_EQ(m_activities->notifications().queue()[0].body, QStringLiteral("Your Tessaryn timer has finished."));
    EXPECT_EQ(m_activities->notifications().queue()[0].source, QStringLiteral("Timer"));
    // One HUD for the one finish: neither the refused starts nor the cancelled timer raised any.
    ASSERT_EQ(m_huds.size(), 1u);
    EXPECT_EQ(m_huds[0].kind, HUDKind::notification);
    EXPECT_EQ(m_huds[0].symbol, QStringLiteral("timer"));
    EXPECT_EQ(m_activities->timer().clockRevision(), 1u);
}

// Follows one timer through its whole life and compares three things at each step: the timer's
// state, the centre's requests and the in-app queue. The activity identifier names a run and
// changes on start and cancel; the notification identifier names one request and changes on each
// resume.
TEST_F(ActivityTimerTest, PauseResumeCancelAndFinishKeepTheNativeNotificationInStep)
{
    enableNative();
    m_activities->start();
    const QUuid run = m_activities->timer().activityIdentifier();
    m_activities->timer().start(60);
    const QUuid started = m_activities->timer().activityIdentifier();
    EXPECT_NE(started, run);
    // The request reaches the centre only when pending work runs, though the identifier it will
    // carry is in the state right after start().
    m_time.runPending();
    ASSERT_EQ(centre().pending().size(), 1);
    const QString first = *m_activities->timer().state().notificationIdentifier;
    EXPECT_EQ(centre().pending()[0].identifier, first);
    EXPECT_EQ(centre().pending()[0].title, QStringLiteral("Timer finished"));
    EXPECT_EQ(centre().pending()[0].triggerSeconds, 60.0);

    m_time.advance(20s);
    m_activities->timer().pause();
    EXPECT_FALSE(m_activities->timer().state().running);
    // 60 s less the 20 s that have passed. The remaining time is fixed at the pause and is what
    // resume() counts down from.
    EXPECT_EQ(m_activities->timer().state().remaining, 40);
    EXPECT_FALSE(m_activities->timer().state().notificationIdentifier.has_value());
    // No pending work was run since the pause, so the request is withdrawn within the call itself.
    EXPECT_TRUE(centre().pending().isEmpty());
    EXPECT_EQ(m_time.pendingCount(), 1) << "only the calendar refresh; no countdown while paused";

    // Resuming keeps the run and makes a new identifier; pausing and resuming at once leaves one request.
    m_activities->timer().resume();
    // The first resume has not reached the centre yet when this pause makes its identifier void.
    // Only the second resume may still add a request when the pending work runs.
    m_activities->timer().pause();
    m_activities->timer().resume();
    m_time.runPending();
    EXPECT_EQ(m_activities->timer().activityIdentifier(), started);
    ASSERT_EQ(centre().pending().size(), 1);
    EXPECT_EQ(centre().pending()[0].identifier, *m_activities->timer().state().notificationIdentifier);
    EXPECT_NE(centre().pending()[0].identifier, first);
    m_activities->timer().resume();
    // The two are the request of start(60) and that of the last resume; the one overtaken by the
    // pause was never added.
    EXPECT_EQ(centre().added().size(), 2) << "resuming a running timer does nothing";

    // The end: the system shows its notification, the application its own entry and HUD.
    m_time.advance(40s);
    EXPECT_FALSE(m_activities->timer().state().running);
    EXPECT_EQ(m_activities->timer().state().remaining, 0);
    EXPECT_TRUE(m_activities->timer().state().notificationIdentifier.has_value()) << "kept to withdraw it later";
    ASSERT_EQ(centre().delivered().size(), 1);
    ASSERT_EQ(m_activities->notifications().queue().size(), 1);
    EXPECT_EQ(m_huds.size(), 1u);
    EXPECT_FALSE(savedTimer().value(QStringLiteral("running")).toBool());
    // Nothing remains to count down, so the call leaves the finished state as it is.
    m_activities->timer().resume();
    EXPECT_FALSE(m_activities->timer().state().running) << "a finished timer does not resume";

    // Cancelling withdraws the delivered notification and starts a new, idle run.
    const QUuid finishedRun = m_activities->timer().activityIdentifier();
    m_activities->timer().cancel();
    EXPECT_EQ(m_activities->timer().state(), TimerState());
    EXPECT_NE(m_activities->timer().activityIdentifier(), finishedRun);
    EXPECT_TRUE(centre().delivered().isEmpty());
    // Cancelling takes back only the native notification. The entry in the application's queue is
    // a record of the finish and stays.
    EXPECT_EQ(m_activities->notifications().queue().size(), 1);
    EXPECT_FALSE(m_activities->lastError().has_value());
}

TEST_F(ActivityTimerTest, ACountdownAcrossASleepFinishesOnWaking)
{
    enableNative();
    m_activities->start();
    m_activities->timer().start(600);
    m_time.runPending();
    ASSERT_EQ(centre().pending().size(), 1);

    // A night's sleep: the wall clock moves on, the application's timers did not run.
    m_host.workspace().setSystemAsleep(true);
    // Eight hours are 28,800 s, far beyond the 600 s countdown. Only the date moves, so the
    // countdown has to be settled by the reaction to waking.
    m_time.setWallTime(m_time.now().addSecs(8 * 3600));
    m_host.workspace().setSystemAsleep(false);
    m_time.runPending();
    EXPECT_FALSE(m_activities->timer().state().running);
    EXPECT_EQ(m_activities->notifications().queue().size(), 1);
    EXPECT_EQ(centre().added().size(), 1) << "waking schedules no request for an ended countdown";

    // A countdown still running after a short sleep is armed again for the same end.
    m_activities->timer().start(600);
    m_time.runPending();
    // The end date is the fixed point of a running countdown. After 100 s of wall time the
    // remaining time is worked out anew as 500 s, and the end must not move.
    const QDateTime end = *m_activities->timer().state().endsAt;
    m_time.setWallTime(m_time.now().addSecs(100));
    Q_EMIT m_host.workspace().didWake();
    m_time.runPending();
    EXPECT_EQ(m_activities->timer().state().endsAt, end);
    EXPECT_EQ(m_activities->timer().state().remaining, 500);
    EXPECT_EQ(centre().added().last().triggerSeconds, 500.0);
    // The new request takes the place of the old one; two would announce the same end twice.
    EXPECT_EQ(centre().pending().size(), 1);

    // A clock set back leaves time: the countdown is armed again rather than finishing early.
    m_time.setWallTime(m_time.now().addSecs(-100));
    Q_EMIT m_host.workspace().systemClockDidChange();
    m_time.runPending();
    m_time.advance(500s);
    EXPECT_TRUE(m_activities->timer().state().running);
    m_time.advance(100s);
    EXPECT_FALSE(m_activities->timer().state().running);

    // After stop nothing fires; start finishes a countdown that ran out meanwhile.
    m_activities->timer().start(5);
    m_activities->stop();
    m_time.advance(10s);
    // The end passed 5 s ago, but a stopped controller does not look at the clock, so the state
    // still says running.
    EXPECT_TRUE(m_activities->timer().state().running);
    m_activities->start();
    // Read without running pending work: start() itself settles the overdue countdown before it
    // returns.
    EXPECT_FALSE(m_activities->timer().state().running);
    // One entry each for the countdown ended by the night's sleep, the one armed again and the one
    // that ran out while stopped.
    EXPECT_EQ(m_activities->notifications().queue().size(), 3);
}

TEST_F(ActivityTimerTest, TheSchedulingThatIsNoLongerCurrentAddsNothingAndFailuresAreReported)
{
    enableNative();
    m_activities->start();
    // Paused while the scheduling waits for the settings: nothing is added.
    m_activities->timer().start(60);
    // Pausing before any pending work has run voids the identifier while its request is still on
    // the way.
    m_activities->timer().pause();
    m_time.runPending();
    EXPECT_TRUE(centre().added().isEmpty());

    // Less than a second left when the request is added: a trigger of one second.
    m_activities->timer().resume();
    // Of the 60 s, half a second is left. Pausing and resuming makes a new request for 0.5 s, and
    // the trigger is raised to 1 s.
    m_time.advance(59'500ms);
    m_activities->timer().pause();
    m_activities->timer().resume();
    m_time.runPending();
    ASSERT_FALSE(centre().added().isEmpty());
    EXPECT_EQ(centre().added().last().triggerSeconds, 1.0);

    // Switching native delivery off removes the timer's request, pending and delivered.
    m_activities->notifications().setNativeNotificationsEnabled(false);
    // Checked before any pending work runs: switching off removes the request and saves the
    // setting within the call, while the countdown itself is not asked to stop.
    EXPECT_TRUE(centre().pending().isEmpty());
    EXPECT_FALSE(m_activities->notifications().nativeNotificationsEnabled());
    EXPECT_FALSE(QJsonDocument::fromJson(PrivateFiles::readFile(m_data + QStringLiteral("/activity-settings.json")))
                     .object()
                     .value(QStringLiteral("nativeNotificationsEnabled"))
                     .toBool());

    // A refused request is reported with the centre's words.
    enableNative();
    // Set after enableNative(), so permission is granted and only adding a request fails. The
    // error gets a prefix that says which notification it was about.
    centre().setAddError(QStringLiteral("The notification could not be scheduled."));
    m_activities->timer().start(30);
    m_time.runPending();
    EXPECT_EQ(m_activities->lastError(),
              QStringLiteral("Timer notification failed: The notification could not be scheduled."));
}

TEST_F(ActivityTimerTest, PermissionAndAvailabilityOfNativeNotifications)
{
    // Refused: the switch stays off, is saved off and says where to change it.
    centre().setRequestAnswer(SimulatedNotifications::RequestAnswer::deny);
    m_activities->notifications().setNativeNotificationsEnabled(true);
    // A second request while the first still waits for its answer. It joins that one, so the user
    // is not asked twice.
    m_activities->notifications().requestNotificationAccess();
    m_time.runPending();
    EXPECT_EQ(centre().authorizationRequestCount(), 1) << "one request at a time";
    EXPECT_FALSE(m_activities->notifications().nativeNotificationsEnabled());
    EXPECT_EQ(m_activities->notifications().notificationAuthorization(), QStringLiteral("Denied"));
    EXPECT_EQ(m_activities->lastError(),
              QStringLiteral("Native notifications were not granted. Allow Tessaryn in the desktop's "
                             "notification settings."));

    // Outside a packaged application the queue still works and the switch explains why not.
    ActivityController unpackaged(m_time, m_time, m_host.platform(), BundleInfo(), m_data);
    unpackaged.start();
    EXPECT_EQ(unpackaged.notifications().notificationAuthorization(),
              QStringLiteral("Unavailable \u2014 requires an app bundle"));
    // Fails within the call: without a bundle identifier there is nobody to ask, so no pending
    // work has to run before the error is there.
    unpackaged.notifications().requestNotificationAccess();
    EXPECT_EQ(unpackaged.lastError(),
              QStringLiteral("Native notifications require a packaged Tessaryn app with a "
                             "bundle identifier. The in-app notification queue remains "
                             "available."));
    unpackaged.notifications().post(QStringLiteral("Hello"), QString());
    EXPECT_EQ(unpackaged.notifications().queue().size(), 1);
    // Stopped before the host signals below, so that only m_activities reacts to them.
    unpackaged.stop();

    // The authorization text follows the system on activation.
    centre().setAuthorization(Authorization::provisional);
    m_activities->start();
    // Becoming active makes the controller read the authorization again; the user may have changed
    // it in the system's settings in the meantime.
    m_host.workspace().setApplicationActive(true);
    m_time.runPending();
    EXPECT_EQ(m_activities->notifications().notificationAuthorization(), QStringLiteral("Provisional"));
    EXPECT_EQ(m_activities->timer().clockRevision(), 1u);
    m_activities->stop();
    // Made inactive first, so that the next line is a real change to active. The unchanged
    // revision then shows that stop() ended the reaction.
    m_host.workspace().setApplicationActive(false);
    m_host.workspace().setApplicationActive(true);
    m_time.runPending();
    EXPECT_EQ(m_activities->timer().clockRevision(), 1u) << "nothing while stopped";
}

// The notification server can come and go while the application runs. The controller has to follow
// its announcements, and has to tell its own access failure from errors that came from elsewhere.
TEST_F(ActivityTimerTest, TheAccessFollowsTheServerComingAndGoingAndASuccessEndsTheFailure)
{
    ActivityNotifications &notifications = m_activities->notifications();
    // The server is gone: a request fails and says why.
    centre().setAuthorization(Authorization::unavailable);
    centre().setRequestAnswer(SimulatedNotifications::RequestAnswer::fail, QStringLiteral("No server."));
    // The answer is set to fail, unlike a denial: nobody refused, the server could not be reached.
    // The access therefore reads as unavailable.
    notifications.requestNotificationAccess();
    m_time.runPending();
    EXPECT_EQ(notifications.notificationAccess(), Authorization::unavailable);
    const std::optional<QString> failure = m_activities->lastError();
    ASSERT_TRUE(failure.has_value());

    // It comes back: announced, the access is read again at once, and the failure is over.
    centre().setAuthorization(Authorization::authorized);
    // Only the announcement is sent, without a new request. It is enough to read the access again
    // and to take back the error the failed request had set.
    Q_EMIT centre().availabilityChanged();
    m_time.runPending();
    EXPECT_EQ(notifications.notificationAuthorization(), QStringLiteral("Authorized"));
    EXPECT_EQ(notifications.notificationAccess(), Authorization::authorized);
    EXPECT_EQ(m_activities->lastError(), std::nullopt);

    // Another failure is not ended by the next success.
    m_activities->setLastError(QStringLiteral("The timer could not be saved."));
    Q_EMIT centre().availabilityChanged();
    m_time.runPending();
    EXPECT_EQ(m_activities->lastError(), QStringLiteral("The timer could not be saved."));

    // It goes: the settings read it as unavailable without a click.
    centre().setAuthorization(Authorization::unavailable);
    Q_EMIT centre().availabilityChanged();
    m_time.runPending();
    // Shorter than the text for an application without a bundle identifier: here the server is
    // missing, not the packaging.
    EXPECT_EQ(notifications.notificationAuthorization(), QStringLiteral("Unavailable"));
}

TEST_F(ActivityTimerTest, PostedMessagesAreCleanedQueuedAndDeliveredNatively)
{
    // Titles are trimmed, then cut to 256 characters; bodies are cut to 4096 but keep their
    // spaces. So a title of blanks alone is refused, while a body of one space is posted under the
    // fallback title "Tessaryn". An accented letter written as two code points counts once: 300 of
    // them are 600 UTF-16 units and are cut to 256 letters, or 512 units. Line breaks survive in a
    // body while other controls are removed.
    const struct
    {
        QString title;
        QString body;
        // None means the post is refused with an error and the queue stays empty.
        std::optional<QString> shownTitle;
        QString shownBody;
    } cases[] = {
        {QStringLiteral("  \n "), QString(), std::nullopt, QString()},
        {QStringLiteral("   "), QStringLiteral("word"), QStringLiteral("Tessaryn"), QStringLiteral("word")},
        {QString(), QStringLiteral(" "), QStringLiteral("Tessaryn"), QStringLiteral(" ")},
        {u' ' + QString(300, u't') + u' ', QString(5000, u'b'), QString(256, u't'), QString(4096, u'b')},
        // Characters as people count them: an accented letter of two code points is one.
        {QString(300, u'e').replace(u'e', QStringLiteral("e\u0301")), QString(),
         QString(256, u'e').replace(u'e', QStringLiteral("e\u0301")), QString()},
        // Controls and reordering characters never reach a view.
        {u"Inv\u0000oice\u202Efdp.exe"_s, u"Due\u2066\u0007 now\npay"_s, QStringLiteral("Invoicefdp.exe"),
         QStringLiteral("Due now\npay")},
    };
    for (const auto &c : cases) {
        // Emptied for each row, so that entry 0 is the one posted by this row.
        m_activities->notifications().setQueue({});
        m_activities->notifications().post(c.title, c.body);
        if (!c.shownTitle) {
            EXPECT_EQ(m_activities->lastError(), QStringLiteral("Enter a notification title or message."));
            EXPECT_TRUE(m_activities->notifications().queue().isEmpty());
            continue;
        }
        ASSERT_EQ(m_activities->notifications().queue().size(), 1);
        EXPECT_EQ(m_activities->notifications().queue()[0].title, *c.shownTitle);
        EXPECT_EQ(m_activities->notifications().queue()[0].body, c.shownBody);
        EXPECT_EQ(m_activities->notifications().queue()[0].source, QStringLiteral("Tessaryn"));
        EXPECT_EQ(m_huds.back().symbol, QStringLiteral("bell.fill"));
        EXPECT_EQ(m_huds.back().title, *c.shownTitle);
    }

    // At most 100, newest first; a finished timer counts against the same limit.
    m_activities->notifications().setQueue({});
    // Posts "0" to "100", one more than the queue holds. New entries go to the front and the
    // oldest falls off the end, so "0" is gone and "1" is last.
    for (int i = 0; i < 101; ++i)
        m_activities->notifications().post(QString::number(i), QString());
    ASSERT_EQ(m_activities->notifications().queue().size(), 100);
    EXPECT_EQ(m_activities->notifications().queue().first().title, QStringLiteral("100"));
    EXPECT_EQ(m_activities->notifications().queue().last().title, QStringLiteral("1"));
    m_activities->start();
    m_activities->timer().start(1);
    m_time.advance(1s);
    ASSERT_EQ(m_activities->notifications().queue().size(), 100);
    // The timer's entry goes to the front like a posted one and pushes out "1", which leaves "2"
    // as the last.
    EXPECT_EQ(m_activities->notifications().queue().first().source, QStringLiteral("Timer"));
    EXPECT_EQ(m_activities->notifications().queue().last().title, QStringLiteral("2"));

    // Native copies share the entry's UUID; switching off while an add is in flight leaves none.
    enableNative();
    m_activities->notifications().post(QStringLiteral("Build done"), QStringLiteral("All green."));
    m_time.runPending();
    ASSERT_FALSE(centre().delivered().isEmpty());
    EXPECT_EQ(centre().delivered().last().identifier,
              QStringLiteral("Tessaryn.message.") + Json::uuidText(m_activities->notifications().queue()[0].id));
    // Without a trigger the centre delivers at once, which is why the message is looked for among
    // the delivered ones and not the pending ones.
    EXPECT_FALSE(centre().delivered().last().triggerSeconds.has_value());
    const qsizetype delivered = centre().delivered().size();
    m_activities->notifications().post(QStringLiteral("Late"), QString());
    // The switch goes off before the request for "Late" has run. The count taken above must not
    // grow, and nothing may be left pending either.
    m_activities->notifications().setNativeNotificationsEnabled(false);
    m_time.runPending();
    EXPECT_EQ(centre().delivered().size(), delivered);
    EXPECT_TRUE(centre().pending().isEmpty());
}

TEST_F(ActivityTimerTest, NotificationLinksPostOnlyWithTheStoredTokenAndSayNothingOfIt)
{
    // Written after SetUp has built the controller, and the test never loads it explicitly. The
    // links below are accepted, so the settings are read after construction and not in the
    // constructor.
    PrivateFiles::writeFile(m_data + QStringLiteral("/activity-settings.json"),
                            QJsonDocument(QJsonObject{{QStringLiteral("incomingURLToken"), TimerLinkToken}}).toJson());
    // Keeps the parameters in the given order, which matters for the last row of the table. The
    // prefix can be replaced to vary the case of scheme and host.
    const auto link = [](std::initializer_list<std::pair<QString, QString>> items,
                         const char *prefix = "tessaryn://notify") {
        QUrl url(QString::fromLatin1(prefix));
        QUrlQuery query;
        for (const auto &[name, value] : items)
            query.addQueryItem(name, value);
        url.setQuery(query);
        return url;
    };
    const QString content = ActivityNotifications::notificationLinkContentText();
    const QString emptied = QStringLiteral(
        "The notification's title and message are empty once control characters are removed.");
    const QString authorization = ActivityNotifications::notificationLinkAuthorizationText();
    const QString tokenKey = QStringLiteral("token");
    const QString titleKey = QStringLiteral("title");
    const QString bodyKey = QStringLiteral("body");
    // The checks have an order that the rows pin down. An unlisted parameter is reported before a
    // wrong token. Length is judged before cleaning: 257 control characters give the general
    // content error, while a single one gives the message that nothing is left after cleaning. The
    // limit counts characters, not bytes, so 256 letters of two UTF-8 bytes each, 512 bytes in
    // all, are posted.
    const struct
    {
        const char *what;
        QUrl url;
        std::optional<QString> error; // none: posted
    } cases[] = {
        {"the right token and a title",
         link({{tokenKey, TimerLinkToken}, {titleKey, QStringLiteral("Deploy finished")}}),
         {}},
        {"upper-case scheme and host",
         link({{tokenKey, TimerLinkToken}, {bodyKey, QStringLiteral("x")}}, "TESSARYN://NOTIFY/"),
         {}},
        {"a title of control characters with a body",
         link({{tokenKey, TimerLinkToken}, {titleKey, QStringLiteral("\x01\x1b")}, {bodyKey, QStringLiteral("Shown")}}),
         {}},
        {"a body of spaces only", link({{tokenKey, TimerLinkToken}, {bodyKey, QStringLiteral("  ")}}), {}},
        {"256 letters of two bytes", link({{tokenKey, TimerLinkToken}, {titleKey, QString(256, u'\u00e9')}}), {}},
        {"a wrong token",
         link({{tokenKey, QString(TimerLinkToken).replace(63, 1, u'0')}, {titleKey, QStringLiteral("x")}}),
         authorization},
        {"an empty token", link({{tokenKey, QString()}, {titleKey, QStringLiteral("x")}}), authorization},
        {"no token", link({{titleKey, QStringLiteral("x")}}), authorization},
        {"no title and no body", link({{tokenKey, TimerLinkToken}}), content},
        {"a title of spaces only", link({{tokenKey, TimerLinkToken}, {titleKey, QStringLiteral("   ")}}), content},
        // Refused as post() would show nothing of them, not taken and then dropped, and said so.
        {"a title of one control character", link({{tokenKey, TimerLinkToken}, {titleKey, QStringLiteral("\x01")}}),
         emptied},
        {"a title of direction marks and line breaks",
         link({{tokenKey, TimerLinkToken}, {titleKey, QStringLiteral("\u202e\u2066\n")}}), emptied},
        {"a body of control characters only", link({{tokenKey, TimerLinkToken}, {bodyKey, QStringLiteral("\x01\x7f")}}),
         emptied},
        {"a title and a body of control characters only",
         link({{tokenKey, TimerLinkToken}, {titleKey, QStringLiteral("\x1b\x9b")}, {bodyKey, QStringLiteral("\x07")}}),
         emptied},
        {"a title of control characters beyond 256 characters",
         link({{tokenKey, TimerLinkToken}, {titleKey, QString(257, u'\x01')}}), content},
        {"a title of 257 characters", link({{tokenKey, TimerLinkToken}, {titleKey, QString(257, u'a')}}), content},
        {"a body of 4097 characters", link({{tokenKey, TimerLinkToken}, {bodyKey, QString(4097, u'a')}}), content},
        {"an unlisted parameter before a wrong token",
         link({{QStringLiteral("colour"), QStringLiteral("red")}, {tokenKey, QStringLiteral("x")}}),
         ActivityNotifications::notificationLinkParametersText()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = m_activities->notifications().queue().size();
        // Cleared for each row, as the error of a refused link would otherwise still be there when
        // the next one is accepted.
        m_activities->setLastError(std::nullopt);
        // The return value says whether the link was posted. It has to agree with the error and
        // with the growth of the queue, which are checked next.
        EXPECT_EQ(m_activities->notifications().handleIncomingURL(c.url), !c.error.has_value());
        EXPECT_EQ(m_activities->lastError(), c.error);
        EXPECT_EQ(m_activities->notifications().queue().size(), before + (c.error ? 0 : 1));
    }
    EXPECT_EQ(m_activities->notifications().incomingURLAuthorization(), QStringLiteral("Authorized"));
    // The newest entry comes first, so the queue holds the accepted rows in reverse: the 256
    // letters, then the body of two spaces, then the title of control characters. The last two
    // have no usable title and show the fallback.
    EXPECT_EQ(m_activities->notifications().queue()[0].title, QString(256, u'\u00e9'));
    EXPECT_EQ(m_activities->notifications().queue()[1].title, QStringLiteral("Tessaryn"));
    EXPECT_EQ(m_activities->notifications().queue()[1].body, QStringLiteral("  "));
    EXPECT_EQ(m_activities->notifications().queue()[2].title, QStringLiteral("Tessaryn"));
    EXPECT_EQ(m_activities->notifications().queue()[2].body, QStringLiteral("Shown"));
    // The token is a secret: no text the controller shows holds it.
    EXPECT_FALSE(m_activities->latestFailureMessage()->contains(TimerLinkToken));
    for (const Notification &n : m_activities->notifications().queue())
        EXPECT_FALSE(n.title.contains(TimerLinkToken) || n.body.contains(TimerLinkToken));
}

// Covers a difference in the last byte, in the first byte and in length. Two empty texts are equal
// and match too, so a match alone does not say that a token exists.
TEST(ActivityTokensTest, TokensMatchOnlyWhenEveryByteIsEqual)
{
    const QString token = TimerLinkToken;
    EXPECT_TRUE(ActivityNotifications::tokensMatch(token, token));
    EXPECT_TRUE(ActivityNotifications::tokensMatch(QString(), QString()));
    // The shorter text is a prefix of the longer one, so comparing only the length they share
    // would wrongly find them equal.
    EXPECT_FALSE(ActivityNotifications::tokensMatch(token, token.left(63)));
    EXPECT_FALSE(ActivityNotifications::tokensMatch(token, QString(token).replace(63, 1, u'0')));
    EXPECT_FALSE(ActivityNotifications::tokensMatch(token, QString(token).replace(0, 1, u'1')));
    EXPECT_FALSE(ActivityNotifications::tokensMatch(token, QString()));
}

// The UUID may be in either case, but the prefix must match exactly: the same UUID after
// "tessaryn.timer." is refused. So is a message identifier, which keeps the timer from taking over
// the notification of a posted message.
TEST(ActivityTokensTest, TimerIdentifiersHaveTheTimerPrefixAndAUUID)
{
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_TRUE(ActivityTimer::isTimerNotificationIdentifier(QString(QStringLiteral("Tessaryn.timer.") + uuid)));
    EXPECT_TRUE(
        ActivityTimer::isTimerNotificationIdentifier(QString(QStringLiteral("Tessaryn.timer.") + uuid.toLower())));
    const QStringList refused{QStringLiteral("Tessaryn.timer."), QStringLiteral("Tessaryn.timer.not-a-uuid"),
                              QStringLiteral("tessaryn.timer.") + uuid, QStringLiteral("Tessaryn.message.") + uuid};
    for (const QString &text : refused)
        EXPECT_FALSE(ActivityTimer::isTimerNotificationIdentifier(text)) << text.toStdString();
}
