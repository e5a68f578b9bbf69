/*
 * Follows a system banner from the simulated accessibility service through the mirror into the
 * store's notification queue and HUD, and checks when that path must be shut. A test starts the
 * store with its preferences, opens banner windows and reads the queue, HUD and mirroring status
 * back. Banners need the virtual clock to move before they are looked for, whereas content taken
 * away by a lock or a preference change is looked for at once, with no time passing in between.
 */
#include "Models/ActivityModels.h"
#include "Models/HUD.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/NotificationMirror.h"
#include "TestSupport/Store/StoreFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Banners of the simulated notification service travel through the mirror into the store's
// queue and HUD, and go again when mirroring may no longer run.
class NotificationMirroringTest : public StoreFixture
{
protected:
    // Trust is given before a test starts its store; the scenario test takes it back first to see
    // the status without it.
    void SetUp() override { m_host.accessibility().setTrusted(true); }

    static Preferences mirroring() { return mirroringPreferences(); }

    // A failed ASSERT here ends this helper and not the calling test, so the test goes on without
    // a banner. The 200 ms give the mirror time to pick the window up.
    void show(const QString &title, const QString &body)
    {
        ASSERT_TRUE(m_host.accessibility().openWindow(SimulatedAccessibility::bannerWindow(title, body)));
        m_time.advance(200ms);
    }

    // Needs a started store. An empty part leaves its separators in place, so a notification
    // without a body reads "Timer finished||Timer".
    QStringList queue() const
    {
        QStringList entries;
        for (const Notification &n : m_store->activities().notifications().queue())
            entries.append(n.title + u'|' + n.body + u'|' + n.source);
        return entries;
    }
};

} // namespace

TEST_F(NotificationMirroringTest, ABannerReachesTheQueueAndTheHUDWhileMirroringMayRun)
{
    Store &store = startStore(mirroring());
    ASSERT_TRUE(store.notificationMirror().isEnabled());

    show(QStringLiteral("Build finished"), QStringLiteral("All checks passed."));
    EXPECT_EQ(queue(), QStringList{QStringLiteral("Build finished|All checks passed.|System")});
    ASSERT_TRUE(store.hud().has_value());
    EXPECT_EQ(store.hud()->kind, HUDKind::notification);
    EXPECT_EQ(store.hud()->title, QStringLiteral("Build finished"));
    EXPECT_EQ(store.hud()->subtitle, QStringLiteral("All checks passed."));
    EXPECT_EQ(store.hud()->symbol, QStringLiteral("bell.fill"));
    EXPECT_EQ(store.hud()->origin, QStringLiteral("systemMirror"));
    EXPECT_EQ(store.mirroringStatus(), QStringLiteral("Mirroring readable notification banners (best effort)."));
}

TEST_F(NotificationMirroringTest, LockingClearsMirroredContentAndNothingIsCollectedUntilUnlocked)
{
    Store &store = startStore(mirroring());
    Notification own;
    own.id = QUuid::createUuid();
    own.title = QStringLiteral("Timer finished");
    own.source = QStringLiteral("Timer");
    // Put straight into the queue, past the mirror, to show that locking removes mirrored entries
    // and leaves the rest.
    store.activities().notifications().setQueue({own});
    show(QStringLiteral("Secret"), QStringLiteral("Text"));
    ASSERT_EQ(queue().size(), 2);

    m_host.session().setScreenLocked(true);
    EXPECT_EQ(queue(), QStringList{QStringLiteral("Timer finished||Timer")});
    // A HUD of another origin may stay, so the check rules out just a mirrored one.
    EXPECT_FALSE(store.hud().has_value() && store.hud()->origin == QStringLiteral("systemMirror"));
    EXPECT_FALSE(store.notificationMirror().isEnabled());
    EXPECT_EQ(m_host.accessibility().activeObserverCount(), 0);

    // Shown while locked: on screen when mirroring resumes, so never mirrored.
    show(QStringLiteral("While locked"), QStringLiteral("Text"));
    m_host.session().setScreenLocked(false);
    m_time.advance(5s);
    EXPECT_EQ(queue().size(), 1);

    show(QStringLiteral("After"), QStringLiteral("Text"));
    // The newest entry stands at the front, ahead of the timer's.
    EXPECT_EQ(queue().first(), QStringLiteral("After|Text|System"));
}

TEST_F(NotificationMirroringTest, NothingIsWatchedWhileAPreferenceForbidsIt)
{
    // Each pass switches off one preference and leaves the other two on, so any one of them alone
    // is enough to stop mirroring.
    for (bool Preferences::*field : {&Preferences::mirrorSystemNotifications, &Preferences::enableNotifications,
                                     &Preferences::enablePrivateAPIs}) {
        Preferences preferences = mirroring();
        preferences.*field = false;
        Store &store = startStore(preferences);
        show(QStringLiteral("Secret"), QStringLiteral("Text"));
        EXPECT_TRUE(queue().isEmpty());
        EXPECT_FALSE(store.notificationMirror().isEnabled());
        EXPECT_EQ(m_host.accessibility().activeObserverCount(), 0);
    }

    // Switching mirroring off while a mirrored banner shows takes it away.
    Store &store = startStore(mirroring());
    show(QStringLiteral("Secret"), QStringLiteral("Text"));
    ASSERT_EQ(queue().size(), 1);
    Preferences off = store.preferences();
    off.mirrorSystemNotifications = false;
    store.setPreferences(off);
    store.savePreferences();
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_FALSE(store.hud().has_value());
}

TEST_F(NotificationMirroringTest, TheScenarioShowsBannersAndLocksTheScreen)
{
    m_host.accessibility().setTrusted(false);
    Store &store = startStore(mirroring());
    EXPECT_EQ(store.mirroringStatus(), NotificationMirror::accessRequiredText());

    ASSERT_TRUE(m_host.applyScenario(R"({"accessibility": {"trusted": true}})"));
    // Mirroring must be running before the banner opens, since a banner already on screen when it
    // resumes is not mirrored; the 3 seconds leave time to notice the new trust.
    m_time.advance(3s);
    ASSERT_TRUE(m_host.applyScenario(R"({"banners": [{"title": "Calendar", "body": "Standup in 5 minutes"}]})"));
    m_time.advance(200ms);
    EXPECT_EQ(queue(), QStringList{QStringLiteral("Calendar|Standup in 5 minutes|System")});
    ASSERT_TRUE(store.hud().has_value());
    EXPECT_EQ(store.hud()->title, QStringLiteral("Calendar"));

    ASSERT_TRUE(m_host.applyScenario(R"({"session": {"screenLocked": true}})"));
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_FALSE(store.hud().has_value() && store.hud()->origin == QStringLiteral("systemMirror"));
}
