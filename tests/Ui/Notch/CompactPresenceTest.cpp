/*
 * Checks that the compact presence a Store publishes agrees with what the store answers when asked
 * directly, and that it goes out no more often than the panel needs. The tests put a NotchView on
 * a started store, drive media, timer, calendar and HUD through the fixture, then compare the
 * published state, the signal counts and the view's mode or spoken label. compactPresenceChanged
 * carries a change of the whole presence and compactCountdownChanged a mere change of the seconds
 * left, so the two counts together tell which path a change took.
 */
#include "Store/CompactPresence.h"

#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/CalendarActivity.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/NotchViewFixture.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

class CompactPresenceTest : public NotchViewFixture
{
protected:
    // The published presence says what the store decides when asked now.
    void expectInStep(const char *step)
    {
        // Names the step in every failure below; without it a failed comparison would not tell
        // which of the many calls it came from.
        SCOPED_TRACE(step);
        const Store &store = *m_store;
        const CompactPresence &presence = store.compactPresence();
        EXPECT_EQ(presence.hud, store.hud());
        EXPECT_EQ(presence.peek, store.showsMediaPeek());
        EXPECT_EQ(presence.activity, store.compactActivity());
        EXPECT_EQ(presence.visible, store.availableCompactActivities());
        EXPECT_EQ(presence.hidesWhenIdle, store.hidesCompactWhenIdle());
        // Only the title is compared, because elapsed time moves on without being published and
        // whole media states may therefore differ.
        EXPECT_EQ(presence.media.title, store.media().state().title);
        EXPECT_EQ(presence.timer, store.activities().timer().state());
        // The event is compared in full, seconds included, so this helper cannot be used while a
        // HUD hides the countdown: the published event then lags on purpose.
        EXPECT_EQ(presence.event, store.activities().calendarActivity().eventActivity());
    }
};

} // namespace

TEST_F(CompactPresenceTest, OneChangeOfWhatPlaysIsPublishedOnceAndPlaybackProgressNotAtAll)
{
    Store &store = startStore(visiblePreferences());
    NotchView view(store, QSizeF(185, 38));
    play(track(QStringLiteral("A")));
    ASSERT_EQ(view.compactMode(), CompactMode::forActivity(CompactActivity::media));

    // The spy starts after the first track, so the publication that brought the media row up is
    // not counted.
    QSignalSpy published(&store, &Store::compactPresenceChanged);
    MediaState later = track(QStringLiteral("A"));
    later.elapsed = 30;
    play(later);
    EXPECT_EQ(published.count(), 0);

    // A new title must raise the count from 0 to exactly 1; a higher count would mean the panel is
    // laid out more than once for one change.
    play(track(QStringLiteral("B")));
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(view.compactAccessibilityLabel().contains(QStringLiteral("Playing, B, Artist")))
        << view.compactAccessibilityLabel().toStdString();
}

TEST_F(CompactPresenceTest, ThePublishedPresenceFollowsEveryDecisionOfTheStore)
{
    Preferences p = visiblePreferences();
    p.peekOnSongChange = true;
    p.hideWhenIdle = true;
    Store &store = startStore(p);
    NotchView view(store, QSizeF(185, 38));
    expectInStep("idle clock");
    EXPECT_TRUE(store.compactPresence().hidesWhenIdle);

    play(track(QStringLiteral("A")));
    expectInStep("media");
    // The peek needs a change of song, which is why track A plays before B.
    play(track(QStringLiteral("B")));
    expectInStep("peek");
    EXPECT_TRUE(store.compactPresence().peek);
    EXPECT_EQ(view.compactMode(), CompactMode::peek());

    runTimer(120);
    expectInStep("timer beside media");
    showEvent(EventActivity::Phase::startingSoon, 300);
    expectInStep("calendar beside media");
    showHUD(HUDKind::volume);
    expectInStep("HUD");
    EXPECT_EQ(view.compactMode(), CompactMode::forHUD(HUDKind::volume));
    // Ten seconds outlast the HUD, so the store falls back to the activity that was underneath.
    m_time.advanceSeconds(10);
    expectInStep("HUD gone");

    // The token is taken only now that the HUD is gone, so that it names the activity the row
    // currently shows, and dismissing must accept that same token.
    const std::optional<QString> token = store.compactDismissTarget();
    ASSERT_TRUE(token.has_value());
    ASSERT_TRUE(store.dismissCompactActivity(*token));
    expectInStep("media dismissed");
    EXPECT_EQ(view.compactMode(), CompactMode::forActivity(store.compactActivity()));

    play(track(QStringLiteral("B"), false));
    expectInStep("paused");
    store.expand();
    expectInStep("expanded");
    store.stop();
    expectInStep("stopped");
}

TEST_F(CompactPresenceTest, ACountdownTickIsPublishedOnlyWhileARowShowsTheCountdown)
{
    Store &store = startStore(visiblePreferences());
    NotchView view(store, QSizeF(185, 38));
    showEvent(EventActivity::Phase::current, 300);
    ASSERT_EQ(view.compactMode(), CompactMode::forActivity(CompactActivity::calendar));
    QSignalSpy published(&store, &Store::compactPresenceChanged);
    QSignalSpy counted(&store, &Store::compactCountdownChanged);

    // Shown: each second is new text, announced as the countdown's alone, so what lays out the
    // panel sleeps through it.
    showEvent(EventActivity::Phase::current, 299);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(counted.count(), 1);
    expectInStep("a second later");
    EXPECT_TRUE(view.compactAccessibilityLabel().contains(QStringLiteral("4:59")))
        << view.compactAccessibilityLabel().toStdString();

    // Under a HUD nothing shows the countdown: its ticks publish nothing, and the row keeps the
    // text it had.
    showHUD(HUDKind::volume);
    // Showing the HUD was itself a publication, so both counts go back to zero before the hidden
    // ticks.
    published.clear();
    counted.clear();
    // Eight ticks, 298 down to 291, all hidden; the published event must still hold 299, the last
    // second a row showed.
    for (qint64 left = 298; left > 290; --left)
        showEvent(EventActivity::Phase::current, left);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(counted.count(), 0);
    ASSERT_TRUE(store.compactPresence().event.has_value());
    EXPECT_EQ(store.compactPresence().event->remainingSeconds, 299);

    // A change the panel shows still comes through while the countdown is hidden, as a whole.
    showEvent(EventActivity::Phase::current, 290, QStringLiteral("Retro"));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(counted.count(), 0);

    // Once the HUD has gone the countdown shows the time as it is now.
    showEvent(EventActivity::Phase::current, 285, QStringLiteral("Retro"));
    // The title went out with 290 seconds left and 285 arrived unseen, so the HUD's end has to
    // publish the newest value: 285 seconds is 4:45.
    m_time.advanceSeconds(10);
    ASSERT_FALSE(store.hud().has_value());
    EXPECT_EQ(view.compactMode(), CompactMode::forActivity(CompactActivity::calendar));
    EXPECT_EQ(store.compactPresence().event->remainingSeconds, 285);
    EXPECT_TRUE(view.compactAccessibilityLabel().contains(QStringLiteral("Retro, ends in 4:45")))
        << view.compactAccessibilityLabel().toStdString();

    // A second that also changes the phase is no countdown tick: the whole presence goes out.
    published.clear();
    counted.clear();
    showEvent(EventActivity::Phase::startingSoon, 120, QStringLiteral("Retro"));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(counted.count(), 0);
    EXPECT_TRUE(view.compactAccessibilityLabel().contains(QStringLiteral("Retro, starts in 2:00")))
        << view.compactAccessibilityLabel().toStdString();
}
