/*
 * Checks when private content may appear: mirrored notification banners, and the details of
 * calendar and travel. A test sets plain values in the panel, then asks the guard directly or
 * calls one of its reconcile methods, which carry the decision to the services. The guard, the
 * HUDs and the peek read the same panel object, so one changed field reaches them together.
 * Assigning a field announces nothing, so the reconcile call has to follow the change.
 */
#include "Store/PrivateContentGuard.h"

#include "Models/ActivityModels.h"
#include "Models/EventActivity.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Platform/HostStatus.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/NotificationMirror.h"
#include "Services/System/SystemController.h"
#include "Services/Travel/TravelController.h"
#include "Store/HUDPresentation.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"
#include "Store/SessionPresence.h"
#include "Store/Store.h"
#include "Store/UptimeDeadlines.h"
#include "TestSupport/Store/PlainPanelInputs.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// The guard on its own: the panel it reads is plain values the test sets, the services are real.
namespace {

using GuardedPanel = PlainPanelInputs;

// The starting state permits mirroring, so a test has to change only the condition it is about.
class PrivateContentGuardTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the panel exists before the peek, the HUDs and
    // the guard that refer to it. Travel and the mirror get null for their platform services, as
    // banners are handed to the guard directly.
    PrivateContentGuardTest()
        : platform(host.platform()),
          system(time, time, platform),
          presence(platform, system),
          deadlines(time, time),
          peek(panel, deadlines, [] { return false; }),
          huds(panel, time, deadlines, nullptr, peek),
          activities(time, time, platform, BundleInfo(), directory.path()),
          travel(time, time, nullptr, nullptr, BundleInfo(), directory.path()),
          mirror(time, time, nullptr, nullptr),
          guard(panel, time, {activities, travel, mirror}, presence, huds, platform)
    {
        // The HUDs are built from the panel, so the panel can be pointed back at them only now.
        panel.huds = &huds;
        panel.prefs.mirrorSystemNotifications = true;
        panel.prefs.enableNotifications = true;
        panel.prefs.enablePrivateAPIs = true;
        // Known and unlocked are two separate facts; an unknown state does not count as unlocked.
        panel.system.lockStateKnown = true;
        panel.system.isLocked = false;
    }

    // A note of the user's own: mirrored is left at its default, which is how the guard tells it
    // from a banner it may remove.
    static Notification ownNote()
    {
        Notification note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Mine");
        note.source = QStringLiteral("Tessaryn");
        return note;
    }

    // Counts by the mirrored flag, not by source or title, so banners with a named sender are
    // included.
    qsizetype mirroredCount() const
    {
        const QList<Notification> &queue = activities.notifications().queue();
        return std::count_if(queue.cbegin(), queue.cend(), [](const Notification &n) { return n.mirrored; });
    }

    // Declared first so that it outlives the services that were given its path.
    QTemporaryDir directory;
    VirtualTime time;
    SimulatedHost host{time};
    Platform platform;
    SystemController system;
    SessionPresence presence;
    GuardedPanel panel;
    UptimeDeadlines deadlines;
    MediaPeek peek;
    HUDPresentation huds;
    ActivityController activities;
    TravelController travel;
    NotificationMirror mirror;
    // Declared last and so destroyed first, before the panel and services it refers to.
    PrivateContentGuard guard;
};

} // namespace

TEST_F(PrivateContentGuardTest, MirroringNeedsEverySwitchARunningPanelAndAKnownUnlockedScreen)
{
    // The baseline has to permit mirroring; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(presence.sessionActive());
    ASSERT_TRUE(guard.mayMirror());
    EXPECT_EQ(guard.mirroringStatus(), mirror.status());

    struct Case
    {
        const char *name;
        // Breaks a single condition, so the refusal can be put down to it.
        std::function<void(GuardedPanel &)> change;
        QString status;
    };
    // The status names the condition in the way, and the two plain switches share one text. A
    // panel that has not started shows the mirror's own status, since no switch or lock is to
    // blame.
    const QList<Case> cases = {
        {"mirroring off", [](GuardedPanel &p) { p.prefs.mirrorSystemNotifications = false; },
         NotificationMirror::offText()},
        {"notifications off", [](GuardedPanel &p) { p.prefs.enableNotifications = false; },
         NotificationMirror::offText()},
        {"private integrations off", [](GuardedPanel &p) { p.prefs.enablePrivateAPIs = false; },
         Store::mirroringNeedsLockIntegrationText()},
        {"lock unknown", [](GuardedPanel &p) { p.system.lockStateKnown = false; }, Store::mirroringWaitingText()},
        {"locked", [](GuardedPanel &p) { p.system.isLocked = true; }, Store::mirroringPausedText()},
        {"not started", [](GuardedPanel &p) { p.started = false; }, mirror.status()},
    };
    for (const Case &c : cases) {
        // Saved to undo the change; only the three parts the cases touch are put back.
        const GuardedPanel before = panel;
        c.change(panel);
        EXPECT_FALSE(guard.mayMirror()) << c.name;
        EXPECT_EQ(guard.mirroringStatus(), c.status) << c.name;
        panel.prefs = before.prefs;
        panel.system = before.system;
        panel.started = before.started;
    }
    // Allowed again, so no case left its change behind.
    EXPECT_TRUE(guard.mayMirror());
}

TEST_F(PrivateContentGuardTest, OnAHostOfPublicServicesMirroringFollowsTheLockAloneAndSaysWhyItIsUnknown)
{
    // A host whose lock state comes from a public service (the Linux desktop's logind).
    struct PublicHost final : HostStatus
    {
        QString host() const override { return QStringLiteral("linux"); }
        QList<HostService> services() const override { return {}; }
        // The answer that sets this host apart: without private integrations, their switch cannot
        // be a condition for knowing the lock state.
        bool hasPrivateIntegrations() const override { return false; }
    } publicHost;
    // A copy that differs from the fixture's platform in its host status alone.
    Platform publicPlatform = platform;
    publicPlatform.hostStatus = &publicHost;
    // Shares the panel and services with the fixture's guard, so the same values can give two
    // answers and only the host explains the difference.
    const PrivateContentGuard publicGuard(panel, time, {activities, travel, mirror}, presence, huds, publicPlatform);

    panel.prefs.enablePrivateAPIs = false;
    EXPECT_TRUE(publicGuard.mayMirror());
    EXPECT_EQ(publicGuard.mirroringStatus(), mirror.status());
    EXPECT_FALSE(guard.mayMirror()) << "the simulated host keeps the switch";

    // Dropping the switch does not drop the lock condition: an unknown state still stops
    // mirroring.
    panel.system.lockStateKnown = false;
    EXPECT_FALSE(publicGuard.mayMirror());
    EXPECT_EQ(publicGuard.mirroringStatus(), Store::mirroringWaitingText());
    const QString reason = QStringLiteral("Neither logind nor a screen saver answers on the bus.");
    // The service's message under "lock" is appended to the waiting text after a space. Without a
    // message the text stands alone, as checked just above.
    panel.system.capabilityMessages.insert(QStringLiteral("lock"), reason);
    EXPECT_EQ(publicGuard.mirroringStatus(),
              QStringLiteral("Mirroring waits until the session's lock state is known. ") + reason);
    // Once the state is known, the paused text replaces the waiting one, and the reason still
    // stored is no longer shown.
    panel.system.isLocked = true;
    panel.system.lockStateKnown = true;
    EXPECT_FALSE(publicGuard.mayMirror());
    EXPECT_EQ(publicGuard.mirroringStatus(), Store::mirroringPausedText());
}

TEST_F(PrivateContentGuardTest, MirroredBannersAreCappedBesideTheUsersOwnAndGoWhenMirroringMayNotRun)
{
    // Placed before the banners arrive, so it is the oldest entry when the cap takes effect.
    activities.notifications().setQueue({ownNote()});
    // Half of them name their sender and when they were seen: those carry its name, icon and
    // time, the rest the service's name and the store's time.
    const QDateTime seen = time.now().addSecs(-2);
    // Five banners more than the cap. The last index is the cap plus 4, so the checks on the
    // newest banner need an even cap to meet one with a named sender.
    for (int i = 0; i < Store::MaximumMirroredNotifications + 5; ++i) {
        // No sender, no icon and no time: the guard has to fill in the source and the date itself.
        PostedNotification posted{QString(), QString(), QStringLiteral("Banner %1").arg(i), QStringLiteral("Body"), {}};
        if (i % 2 == 0)
            posted = {QStringLiteral("Thunderbird Mail"), QStringLiteral("thunderbird"), posted.title, posted.body,
                      seen};
        guard.mirror(posted);
    }
    EXPECT_EQ(mirroredCount(), Store::MaximumMirroredNotifications);
    // The queue starts with the newest entry, so position 1 is the banner posted before it, which
    // had an odd index and no sender.
    const Notification &newest = activities.notifications().queue().first();
    EXPECT_EQ(newest.source, QStringLiteral("Thunderbird Mail"));
    EXPECT_EQ(newest.sourceIcon, QStringLiteral("thunderbird"));
    EXPECT_EQ(newest.date, seen);
    EXPECT_EQ(activities.notifications().queue().at(1).source, Store::mirroredSource());
    EXPECT_FALSE(activities.notifications().queue().at(1).sourceIcon);
    EXPECT_EQ(activities.notifications().queue().at(1).date, time.now());
    const QList<Notification> &queue = activities.notifications().queue();
    // The cap counts mirrored banners only; the one extra entry is the user's note.
    ASSERT_EQ(queue.size(), Store::MaximumMirroredNotifications + 1);
    // The newest banner leads; the user's own note keeps its place after the mirrored ones.
    EXPECT_EQ(queue.first().title, QStringLiteral("Banner %1").arg(Store::MaximumMirroredNotifications + 4));
    EXPECT_EQ(queue.last().title, QStringLiteral("Mine"));
    ASSERT_TRUE(huds.hud());
    EXPECT_EQ(huds.hud()->origin, HUDPresentation::mirrorOrigin());
    EXPECT_EQ(huds.hud()->kind, HUDKind::notification);
    // The HUD names the sender before the body, where the service named one.
    EXPECT_EQ(huds.hud()->subtitle, QStringLiteral("Thunderbird Mail \u00B7 Body"));
    // With only one of sender and body present, the subtitle is that part alone, without the
    // separating dot.
    for (const auto &[application, body, subtitle] :
         {std::tuple{"", "Body", "Body"}, std::tuple{"Deja Dup", "", "Deja Dup"}}) {
        guard.mirror({QLatin1StringView(application), QString(),
                      QStringLiteral("Sender ") + QLatin1StringView(application), QLatin1StringView(body), seen});
        ASSERT_TRUE(huds.hud());
        EXPECT_EQ(huds.hud()->subtitle, QLatin1StringView(subtitle));
    }

    // The screen locks: the mirror stops, and the mirrored banners and their HUD go.
    panel.system.isLocked = true;
    // Stopping the mirror is not enough: banners already queued would stay readable on a locked
    // screen, so they are removed as well.
    guard.reconcileMirroring();
    EXPECT_EQ(mirroredCount(), 0);
    ASSERT_EQ(activities.notifications().queue().size(), 1);
    EXPECT_EQ(activities.notifications().queue().first().title, QStringLiteral("Mine"));
    // The HUD on show came from a mirrored banner, so it goes together with them.
    EXPECT_FALSE(huds.hud());
    // A banner arriving now is dropped.
    guard.mirror({QStringLiteral("Thunderbird Mail"), QString(), QStringLiteral("Late"), QString(), seen});
    EXPECT_EQ(mirroredCount(), 0);
    // While locked, the guard also rules out collecting.
    EXPECT_FALSE(guard.answerCanCollect());
}

TEST_F(PrivateContentGuardTest, CalendarAndTravelDetailsHideWhileLockedUnlessTheLockScreenMayShowThem)
{
    // The unlocked screen comes first, to show that details are visible before the lock hides
    // them.
    guard.reconcileCalendar();
    EXPECT_FALSE(activities.calendarActivity().calendarDetailsHidden());
    EXPECT_FALSE(travel.hidePrivateDetails());

    panel.system.isLocked = true;
    // Hiding takes both the locked screen and this preference being off.
    panel.prefs.showLockScreenPrivateContent = false;
    guard.reconcileCalendar();
    EXPECT_TRUE(activities.calendarActivity().calendarDetailsHidden());
    EXPECT_TRUE(travel.hidePrivateDetails());

    // The screen is still locked; the preference alone brings the details back, for the calendar
    // and travel alike.
    panel.prefs.showLockScreenPrivateContent = true;
    guard.reconcileCalendar();
    EXPECT_FALSE(activities.calendarActivity().calendarDetailsHidden());
    EXPECT_FALSE(travel.hidePrivateDetails());
}
