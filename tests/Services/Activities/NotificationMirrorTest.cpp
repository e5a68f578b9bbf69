/*
 * Drives the notification mirror on a virtual clock against a simulated accessibility service, and
 * checks when it collects, what it delivers and which status it reports. In most tests a banner
 * opened in the simulation is announced to the feed, read after a short delay and passed by the
 * mirror to its owner's callback, as long as the owner allows collecting. Deliveries and retries
 * wait until a test advances the clock or runs pending work, so the order of those calls is part
 * of each test. The last test puts a plain feed in place of the simulated one to check the
 * mirror's own rules alone.
 */
#include "Services/Activities/NotificationMirror.h"

#include "Platform/Simulated/AccessibilityNotificationFeed.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "TestSupport/VirtualTime.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Process = SimulatedAccessibility::Process;

namespace {

// The statuses are compared as whole strings, so a change of wording in the mirror or the feed has
// to be repeated here.
const QString Off = QStringLiteral("Notification mirroring is off.");
const QString AccessRequired = QStringLiteral(
    "Access to the notification server is required. Use the access button to request it.");
const QString Attached = QStringLiteral("Monitoring the notification server; waiting for a readable notification.");
// The simulated feed's words for banners it could not read; a feed of this test says its own.
const QString Unconfirmed = QStringLiteral(
    "AX window events arrived, but no readable banner was exposed. Mirroring is unconfirmed.");
const QString FakeUnconfirmed = QStringLiteral("Notifications came, none readable.");
const QString Readable = QStringLiteral("Mirroring readable notification banners (best effort).");
const QString Waiting = QStringLiteral("Waiting for the desktop's notification server.");

using Pair = std::pair<QString, QString>;

class NotificationMirrorTest : public ::testing::Test
{
protected:
    // Installs the owner's side of the mirror. Each question about permission is counted, which
    // lets a test see how often the mirror reconciled, and deliveries are reduced to title and
    // body for easy comparison.
    NotificationMirrorTest()
    {
        m_mirror.canCollect = [this] {
            ++m_asked;
            return m_allowed;
        };
        m_mirror.onNotification = [this](const PostedNotification &notification) {
            m_delivered.append({notification.title, notification.body});
        };
        m_mirror.onCollectionStopped = [this] { ++m_stops; };
    }

    // Trusted and switched on, with the notification service attached.
    void startTrusted()
    {
        // Trust comes before the start; the other way round, the mirror would report missing
        // access until a later pass. A failed assertion here leaves only this helper, not the test
        // that called it.
        m_accessibility.setTrusted(true);
        m_mirror.start(true);
        ASSERT_EQ(m_mirror.status(), Attached);
    }

    // Opens the window at once, but its text is read only after the clock has moved on. The result
    // is empty if no window was opened, so callers assert on it.
    std::optional<AccessibilityElement> show(const QString &title, const QString &body = QStringLiteral("Body"))
    {
        return m_accessibility.openWindow(SimulatedAccessibility::bannerWindow(title, body));
    }

    // An empty text stands for none.
    static Process service(qint32 pid, const QString &bundle, const QString &executable = QString())
    {
        Process process;
        process.pid = pid;
        if (!bundle.isEmpty())
            process.bundleIdentifier = bundle;
        if (!executable.isEmpty())
            process.executablePath = executable;
        return process;
    }

    // The order of these members matters: the feed is built on the clock and the accessibility
    // service, and the mirror on all three. Destruction runs in reverse, so the mirror goes first.
    VirtualTime m_time;
    SimulatedAccessibility m_accessibility{m_time};
    AccessibilityNotificationFeed m_feed{m_time, m_time, m_accessibility};
    NotificationMirror m_mirror{m_time, m_time, &m_feed, &m_accessibility};
    bool m_allowed = true;
    int m_asked = 0;
    int m_stops = 0;
    QList<Pair> m_delivered;
};

} // namespace

TEST_F(NotificationMirrorTest, CollectsNothingUntilItsOwnerAllowsIt)
{
    // A clock of its own makes the pending count show this mirror's timers only. The fixture's
    // mirror is never started here, so an active observer could not come from it either.
    VirtualTime time;
    NotificationMirror mirror(time, time, &m_feed, &m_accessibility);
    EXPECT_EQ(mirror.status(), Off);
    int stops = 0;
    mirror.onCollectionStopped = [&] { ++stops; };
    m_accessibility.setTrusted(true);

    // Without an answer from the owner the mirror switches itself off again at once.
    mirror.start(true);
    EXPECT_FALSE(mirror.isEnabled());
    EXPECT_EQ(mirror.status(), Off);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(time.pendingCount(), 0);
    EXPECT_EQ(m_accessibility.activeObserverCount(), 0);
}

TEST_F(NotificationMirrorTest, HeartbeatReconcilesEveryThreeSecondsUntilCollectingIsRefused)
{
    m_mirror.start(true);
    EXPECT_TRUE(m_mirror.isEnabled());
    // The owner is asked even while access is missing, so permission and trust are separate
    // conditions.
    EXPECT_EQ(m_mirror.status(), AccessRequired);
    EXPECT_EQ(m_asked, 1);
    m_mirror.start(true); // already on: one more reconcile, no second heartbeat
    EXPECT_EQ(m_asked, 2);
    // The single pending timer is the heartbeat; a second one would double the questions from here
    // on.
    EXPECT_EQ(m_time.pendingCount(), 1);

    m_time.advance(3s);
    EXPECT_EQ(m_asked, 3);
    // Trust granted meanwhile: the next beat attaches.
    m_accessibility.setTrusted(true);
    m_time.advance(3s);
    EXPECT_EQ(m_mirror.status(), Attached);
    EXPECT_EQ(m_accessibility.activeObserverCount(), 1);

    m_allowed = false;
    // The beat itself asks the owner, is refused and switches the mirror off, timer and observer
    // included.
    m_time.advance(3s);
    EXPECT_FALSE(m_mirror.isEnabled());
    EXPECT_EQ(m_mirror.status(), Off);
    EXPECT_EQ(m_time.pendingCount(), 0);
    EXPECT_EQ(m_accessibility.activeObserverCount(), 0);
    const int asked = m_asked;
    const int stops = m_stops;
    // Ten seconds would hold three beats if the timer had survived, and each would raise the count
    // of questions.
    m_time.advance(10s);
    EXPECT_EQ(m_asked, asked);
    EXPECT_EQ(m_stops, stops);
}

TEST_F(NotificationMirrorTest, StartingWithFalseStopsAndReportsTheCollectionStopped)
{
    startTrusted();
    // Cleared so that the count covers only the two stops below.
    m_stops = 0;
    m_mirror.start(false);
    EXPECT_FALSE(m_mirror.isEnabled());
    EXPECT_EQ(m_mirror.status(), Off);
    EXPECT_EQ(m_stops, 1);
    EXPECT_EQ(m_time.pendingCount(), 0);
    EXPECT_EQ(m_accessibility.activeObserverCount(), 0);
    m_mirror.stop();
    EXPECT_EQ(m_stops, 2) << "also when there was nothing to clear";
}

TEST_F(NotificationMirrorTest, ANewBannerIsReadAndDeliveredOnce)
{
    QSignalSpy available(&m_mirror, &NotificationMirror::availableChanged);
    // A banner already on screen when the service is attached is never mirrored.
    ASSERT_TRUE(show(QStringLiteral("Old")));
    startTrusted();
    // Well past the delay of a read, so the old banner would have shown up by now if it had been
    // scheduled.
    m_time.advance(2s);
    EXPECT_TRUE(m_delivered.isEmpty());

    // The spaces at both ends are removed, and the line break with the space after it becomes a
    // single space.
    ASSERT_TRUE(show(QStringLiteral("Messages"), QStringLiteral("  See you\n at six ")));
    m_time.advance(100ms);
    EXPECT_TRUE(m_delivered.isEmpty()) << "the window is read 0.12 seconds after it appeared";
    // 100 ms and 20 ms make up the 120 ms at which the window is read.
    m_time.advance(20ms);
    EXPECT_EQ(m_delivered, (QList<Pair>{{"Messages", "See you at six"}}));
    EXPECT_EQ(m_mirror.status(), Readable);
    EXPECT_TRUE(m_mirror.available());
    EXPECT_EQ(available.count(), 1);

    // Both creation notices name the window; it is read once.
    m_time.advance(5s);
    EXPECT_EQ(m_delivered.size(), 1);
}

TEST_F(NotificationMirrorTest, AnUnreadableWindowIsTriedThreeTimesThenGivenUp)
{
    startTrusted();
    SimulatedAccessibility::Node empty;
    empty.attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXWindow"));
    ASSERT_TRUE(m_accessibility.openWindow(empty));
    // Handles the creation notices without reaching the first read. The status already says that
    // windows came without a readable banner.
    m_time.runPending();
    EXPECT_EQ(m_mirror.status(), Unconfirmed);

    // Reads at 0.12, 0.42 and 1.02 seconds; each reads the window's subrole and children.
    int reads = m_accessibility.readCount();
    QList<int> perStep;
    // The steps end exactly on the reads: 120 ms, then 420 ms, then 1020 ms. The last five seconds
    // must bring no fourth attempt.
    for (const auto step : {120ms, 300ms, 600ms, 5000ms}) {
        m_time.advance(step);
        perStep.append(m_accessibility.readCount() - reads);
        reads = m_accessibility.readCount();
    }
    EXPECT_EQ(perStep, (QList<int>{2, 2, 2, 0}));
    EXPECT_TRUE(m_delivered.isEmpty());
    EXPECT_FALSE(m_mirror.available());

    // An element that is not a window is not read beyond its role, once per creation notice.
    SimulatedAccessibility::Node sheet;
    sheet.attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXSheet"));
    ASSERT_TRUE(m_accessibility.openWindow(sheet));
    // Taken before the notices are handled, unlike above, so the role read for each of the two
    // notices is counted: 2 in all, with no later retries.
    reads = m_accessibility.readCount();
    m_time.advance(2s);
    EXPECT_EQ(m_accessibility.readCount() - reads, 2);
}

TEST_F(NotificationMirrorTest, DuplicatesWithinTwelveSecondsAreDropped)
{
    startTrusted();
    // 200 ms cover the 120 ms delay, so the banner has been delivered or dropped when this
    // returns.
    const auto deliverBanner = [&](const QString &title, const QString &body) {
        ASSERT_TRUE(show(title, body));
        m_time.advance(200ms);
    };
    deliverBanner("Mail", "New message");
    deliverBanner("Mail", "New message");
    EXPECT_EQ(m_delivered.size(), 1);
    // The first banner is read at 0.12 s. With two calls of 0.2 s and these 11 s, the third is
    // read at 11.52 s, which is 11.4 s later and still a duplicate.
    m_time.advance(11s);
    deliverBanner("Mail", "New message");
    EXPECT_EQ(m_delivered.size(), 1) << "within 12 seconds of the first";
    // The fourth banner is read at 12.72 s, 12.6 s after the first but only 1.2 s after the third.
    // It passes, so a dropped duplicate must not renew the time limit.
    m_time.advance(1s);
    deliverBanner("Mail", "New message");
    EXPECT_EQ(m_delivered.size(), 2);

    // Text moved between title and body makes another banner, not a duplicate.
    deliverBanner("AB", "C");
    // Both banners read "ABC" when title and body are simply joined, so the comparison has to keep
    // the border between them.
    deliverBanner("A", "BC");
    EXPECT_EQ(m_delivered.mid(2), (QList<Pair>{{"AB", "C"}, {"A", "BC"}}));
}

TEST_F(NotificationMirrorTest, TheOldestRememberedBannerMakesRoomForANewOne)
{
    startTrusted();
    // 129 distinct banners, the first alone and then four at a time, well within 12 seconds.
    ASSERT_TRUE(show(QStringLiteral("Banner 0")));
    m_time.advance(130ms);
    // The clock moves once for the first banner and 32 times here, 33 × 130 ms = 4.29 s in all. No
    // banner can therefore have been forgotten through age, only through lack of room.
    for (int i = 1; i < 129; ++i) {
        ASSERT_TRUE(show(QStringLiteral("Banner %1").arg(i)));
        // No more than four reads can be pending, so each group of four has to be read before the
        // next one opens; otherwise banners would be lost and the count would fall short.
        if (i % 4 == 0)
            m_time.advance(130ms);
    }
    ASSERT_EQ(m_delivered.size(), 129);
    // The first was forgotten to make room; the hundredth is still remembered.
    ASSERT_TRUE(show(QStringLiteral("Banner 0")));
    ASSERT_TRUE(show(QStringLiteral("Banner 100")));
    m_time.advance(130ms);
    // 129 and one more: Banner 0 is delivered again, Banner 100 is dropped as a duplicate.
    EXPECT_EQ(m_delivered.size(), 130);
    EXPECT_EQ(m_delivered.last().first, QStringLiteral("Banner 0"));
}

TEST_F(NotificationMirrorTest, AFifthWindowWhileFourReadsArePendingIsNeverRead)
{
    startTrusted();
    // The clock does not move between the windows, so the first four, 0 to 3, take up all the
    // pending reads.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(show(QStringLiteral("Banner %1").arg(i)));
    // Long enough for the first four reads to finish and free their places, which shows that the
    // fifth window is not merely queued.
    m_time.advance(5s);
    ASSERT_EQ(m_delivered.size(), 4);
    EXPECT_EQ(m_delivered.last().first, QStringLiteral("Banner 3"));
}

TEST_F(NotificationMirrorTest, RefusalDuringAReadStopsTheMirror)
{
    startTrusted();
    ASSERT_TRUE(show(QStringLiteral("Secret")));
    // Handles the creation notices so that the read is scheduled; permission is then withdrawn
    // before its 120 ms are over.
    m_time.runPending();
    m_allowed = false;
    m_time.advance(200ms);
    EXPECT_TRUE(m_delivered.isEmpty());
    EXPECT_FALSE(m_mirror.isEnabled());
    EXPECT_EQ(m_mirror.status(), Off);

    // Trust withdrawn during a read: the pass that follows clears everything but stays on.
    m_allowed = true;
    startTrusted();
    ASSERT_TRUE(show(QStringLiteral("Secret")));
    m_time.runPending();
    m_accessibility.setTrusted(false);
    m_stops = 0;
    // Shorter than the three seconds to the next heartbeat, so it is the read that notices the
    // lost trust.
    m_time.advance(200ms);
    EXPECT_TRUE(m_delivered.isEmpty());
    EXPECT_TRUE(m_mirror.isEnabled());
    EXPECT_EQ(m_mirror.status(), AccessRequired);
    EXPECT_EQ(m_stops, 1);
}

TEST_F(NotificationMirrorTest, AServiceThatEndsIsDroppedAndItsReadsCancelled)
{
    startTrusted();
    ASSERT_TRUE(show(QStringLiteral("Lost")));
    m_time.runPending();
    // The process disappears while the read of its window is still scheduled.
    m_accessibility.setProcesses({});
    m_time.advance(1s);
    EXPECT_TRUE(m_delivered.isEmpty());
    EXPECT_EQ(m_mirror.status(), Waiting);
    EXPECT_EQ(m_accessibility.activeObserverCount(), 0);

    // Its restart is attached at once, on the launch notice.
    m_accessibility.setProcesses({SimulatedAccessibility::notificationService()});
    // The clock does not advance here, so the attachment cannot come from a heartbeat.
    m_time.runPending();
    EXPECT_EQ(m_mirror.status(), Attached);
    ASSERT_TRUE(show(QStringLiteral("Back")));
    m_time.advance(200ms);
    // The window opened before the restart does not turn up late: only the new one is delivered.
    EXPECT_EQ(m_delivered, (QList<Pair>{{"Back", "Body"}}));
}

TEST_F(NotificationMirrorTest, OnlyTheFirstFourNotificationServicesAreWatched)
{
    const auto terminated = [](Process process) {
        process.terminated = true;
        return process;
    };
    const QString path = QStringLiteral("/System/Library/CoreServices/NotificationCenter.app/Contents/MacOS/");
    // 10 has another bundle, and 12 has the right file name in the wrong place. 11 matches
    // regardless of case; 13 and 14 match by path, 14 in spite of its bundle. 15 only begins like
    // a known name, and 16 has ended. 17 takes the fourth and last place, which leaves none for
    // 18.
    m_accessibility.setProcesses({
        service(10, QStringLiteral("org.example.Other")),
        service(11, QStringLiteral("COM.Apple.NotificationCenterUI")),
        service(12, QStringLiteral("org.example.fake"), QStringLiteral("/Applications/NotificationCenter")),
        service(13, QString(), path + QStringLiteral("NotificationCenter")),
        service(14, QStringLiteral("org.example.helper"), path + QStringLiteral("NotificationCenterUI")),
        service(15, QString(), path + QStringLiteral("NotificationCenterHelper")),
        terminated(service(16, QStringLiteral("com.apple.notificationcenterui"))),
        service(17, QStringLiteral("com.apple.notificationcenterui")),
        service(18, QStringLiteral("com.apple.notificationcenterui")),
    });
    startTrusted();
    EXPECT_EQ(m_accessibility.activeObserverCount(), 4) << "11, 13, 14 and 17";

    // Only the first running process gets this host's banners; a watched one must be it.
    m_accessibility.setProcesses({service(17, QStringLiteral("com.apple.notificationcenterui")),
                                  service(10, QStringLiteral("org.example.Other"))});
    m_time.runPending();
    EXPECT_EQ(m_accessibility.activeObserverCount(), 1);
    ASSERT_TRUE(show(QStringLiteral("Seen")));
    m_time.advance(200ms);
    EXPECT_EQ(m_delivered.size(), 1);
}

TEST_F(NotificationMirrorTest, FailedAttachesAreRetriedAfterTheirBackOff)
{
    const auto unavailable = [](qint32 code) {
        return QStringLiteral("The notification server's messages cannot be monitored (error %1). Retrying.").arg(code);
    };
    m_accessibility.setTrusted(true);
    m_accessibility.setObserverError(AccessibilityError::cannotComplete);
    m_mirror.start(true);
    EXPECT_EQ(m_mirror.status(), unavailable(-25204));
    // The cause is removed at once, so only the waiting time still holds back the attachment.
    m_accessibility.setObserverError(std::nullopt);
    // Beats pass at 3, 6, 9 and 12 seconds, and none of them may try again; the one at 15 does.
    m_time.advance(14s);
    EXPECT_EQ(m_mirror.status(), unavailable(-25204)) << "no new attempt within 15 seconds";
    m_time.advance(1s);
    EXPECT_EQ(m_mirror.status(), Attached);

    // Neither notification can be registered: 30 seconds, with the second registration's error.
    m_mirror.stop();
    m_accessibility.setRegistrationError(QStringLiteral("AXWindowCreated"), AccessibilityError::failure);
    m_accessibility.setRegistrationError(QStringLiteral("AXCreated"), AccessibilityError::notificationUnsupported);
    m_mirror.start(true);
    // The code -25207 belongs to the unsupported AXCreated notification, not to the general
    // failure of AXWindowCreated.
    EXPECT_EQ(m_mirror.status(), unavailable(-25207));
    // An observer that could register for nothing must not stay active.
    EXPECT_EQ(m_accessibility.activeObserverCount(), 0);
    // Only AXCreated is repaired; AXWindowCreated keeps failing for the rest of this test.
    m_accessibility.setRegistrationError(QStringLiteral("AXCreated"), std::nullopt);
    m_time.advance(29s);
    EXPECT_EQ(m_mirror.status(), unavailable(-25207));
    m_time.advance(1s);
    EXPECT_EQ(m_mirror.status(), Attached) << "one registration is enough";
    ASSERT_TRUE(show(QStringLiteral("Through AXCreated")));
    m_time.advance(200ms);
    EXPECT_EQ(m_delivered.size(), 1);

    // A failure is forgotten once its process is no longer a candidate.
    m_mirror.stop();
    m_accessibility.setObserverError(AccessibilityError::cannotComplete);
    m_mirror.start(true);
    ASSERT_EQ(m_mirror.status(), unavailable(-25204));
    m_accessibility.setProcesses({});
    // No time passes, so the status changes because the process list did, not because a waiting
    // time ran out.
    m_time.runPending();
    EXPECT_EQ(m_mirror.status(), Waiting);
}

TEST_F(NotificationMirrorTest, RequestingAccessShowsThePromptAndReportsTheAnswer)
{
    // The prompt can be requested while mirroring is off; doing so does not switch it on. The
    // status is still the one without access, because the answer arrives only with the pending
    // work.
    m_mirror.requestAccess();
    EXPECT_EQ(m_accessibility.promptCount(), 1);
    EXPECT_EQ(m_mirror.status(),
              QStringLiteral("Notification mirroring is off. Allow access to the notification server if desired."));
    m_time.runPending(); // the user grants it
    m_mirror.requestAccess();
    EXPECT_EQ(m_mirror.status(),
              QStringLiteral("The notification server can be monitored. Notification mirroring is off."));

    // While on and untrusted, the prompt is shown and the pass reports what is missing.
    m_accessibility.setTrusted(false);
    m_accessibility.setPromptAnswer(SimulatedAccessibility::PromptAnswer::deny);
    m_mirror.start(true);
    m_mirror.requestAccess();
    // One prompt for each of the three requests, the second included although access had been
    // granted by then. Starting the mirror adds none.
    EXPECT_EQ(m_accessibility.promptCount(), 3);
    EXPECT_EQ(m_mirror.status(), AccessRequired);
    m_time.advance(10s);
    EXPECT_EQ(m_mirror.status(), AccessRequired);
}

namespace {

// A feed of plain values: the state and the notifications a test sets.
class PlainFeed final : public NotificationFeed
{
public:
    PlainFeed() : NotificationFeed(nullptr) { }
    // Counts each call but leaves a state other than stopped alone, so that a state set by a test
    // is not overwritten when the mirror calls this again.
    void watch() override
    {
        ++watches;
        if (state_ == State::stopped)
            state_ = State::watching;
    }
    // Drops what has not been taken yet, so a notification held at a stop cannot surface after a
    // restart. No change is signalled.
    void stop() override
    {
        state_ = State::stopped;
        posted.clear();
    }
    State state() const override { return state_; }
    qint32 failure() const override { return failure_; }
    // Empties the list while returning it, so each notification is handed over once.
    QList<PostedNotification> take() override { return std::exchange(posted, {}); }
    QString unreadableStatus() const override { return FakeUnconfirmed; }
    // Signals even when the state stays the same, because a second notification in the readable
    // state has to reach the mirror too.
    void set(State state, qint32 failure = 0)
    {
        state_ = state;
        failure_ = failure;
        Q_EMIT changed();
    }
    void post(const PostedNotification &notification)
    {
        // Added before the signal is sent, since the mirror takes the notifications while handling
        // it. The other way round, this one would wait for the next change.
        posted.append(notification);
        set(State::readable);
    }

    State state_ = State::stopped;
    qint32 failure_ = 0;
    QList<PostedNotification> posted;
    int watches = 0;
};

} // namespace

TEST(NotificationMirrorFeedTest, TheStatusFollowsTheFeedAndOnlyAllowedTitledNotificationsPass)
{
    VirtualTime time;
    SimulatedAccessibility access(time);
    access.setTrusted(true);
    // Declared before the mirror, which holds a pointer to it, and so destroyed after it.
    PlainFeed feed;
    NotificationMirror mirror(time, time, &feed, &access);
    bool allowed = true;
    mirror.canCollect = [&] { return allowed; };
    QList<PostedNotification> delivered;
    mirror.onNotification = [&](const PostedNotification &notification) { delivered.append(notification); };
    mirror.start(true);
    EXPECT_EQ(feed.watches, 1);

    // Only the readable state makes mirroring available. The unreadable row expects the feed's own
    // text, and the failed row the feed's code unchanged.
    const struct
    {
        NotificationFeed::State state;
        qint32 failure;
        QString status;
        bool available;
    } cases[] = {
        {NotificationFeed::State::waiting, 0, Waiting, false},
        {NotificationFeed::State::failed, -7,
         QStringLiteral("The notification server's messages cannot be monitored (error -7). Retrying."), false},
        {NotificationFeed::State::watching, 0, Attached, false},
        {NotificationFeed::State::unreadable, 0, FakeUnconfirmed, false},
        {NotificationFeed::State::readable, 0, Readable, true},
    };
    for (const auto &c : cases) {
        // The status is checked without moving the clock, so the mirror has to follow the signal
        // directly rather than on its next heartbeat.
        feed.set(c.state, c.failure);
        EXPECT_EQ(mirror.status(), c.status) << int(c.state);
        EXPECT_EQ(mirror.available(), c.available) << int(c.state);
    }

    // The feed's notification is handed on whole; one without a title is not.
    const PostedNotification mail{QStringLiteral("Mail"), QStringLiteral("mail"), QStringLiteral("Hello"),
                                  QStringLiteral("Body"), time.now()};
    feed.post({QStringLiteral("Mail"), QString(), QString(), QStringLiteral("No title"), time.now()});
    feed.post(mail);
    // Compares whole notifications, so the other fields have to arrive unchanged along with title
    // and body.
    EXPECT_EQ(delivered, QList<PostedNotification>{mail});

    // Refused by the owner: the feed is stopped and what it holds is never handed on.
    allowed = false;
    // The signal makes the mirror ask its owner before taking anything; the refusal stops the
    // feed, which throws the notification away.
    feed.post({QString(), QString(), QStringLiteral("Secret"), QString(), time.now()});
    EXPECT_EQ(delivered.size(), 1);
    EXPECT_FALSE(mirror.isEnabled());
    EXPECT_EQ(feed.state(), NotificationFeed::State::stopped);
    EXPECT_EQ(mirror.status(), Off);

    // Without access the feed is stopped too, while the mirror waits on.
    allowed = true;
    access.setTrusted(false);
    mirror.start(true);
    EXPECT_EQ(feed.state(), NotificationFeed::State::stopped);
    EXPECT_EQ(mirror.status(), AccessRequired);
    // A heartbeat passes without trust and must not start the feed.
    time.advance(3s);
    EXPECT_EQ(feed.state(), NotificationFeed::State::stopped);
    access.setTrusted(true);
    // The next beat finds the trust restored and calls watch, which moves the plain feed from
    // stopped to watching.
    time.advance(3s);
    EXPECT_EQ(feed.state(), NotificationFeed::State::watching);
    EXPECT_EQ(mirror.status(), Attached);
}
