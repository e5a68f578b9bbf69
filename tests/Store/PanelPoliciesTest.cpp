/*
 * Runs the song-change peek, the compact activity choice and the HUD against plain inputs and a
 * virtual clock, without a store. A test sets preferences and state on the shared panel, sends
 * tracks through deliverMedia and asks the policies what they show. The policies also depend on
 * one another: the peek asks the compact choice whether media is visible, and a HUD that appears
 * ends the peek. Deadlines run on the virtual clock, so a duration passes when the test advances
 * it.
 */
#include "Models/ActivityModels.h"
#include "Models/EventActivity.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Store/CompactActivityChoice.h"
#include "Store/HUDPresentation.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"
#include "Store/UptimeDeadlines.h"
#include "TestSupport/Store/PlainPanelInputs.h"
#include "TestSupport/VirtualTime.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

// The panel's policies on their own: each reads nothing but the inputs it is given, here plain
// values the test sets.
namespace {

using PolicyPanel = PlainPanelInputs;

// The player is the same for every title, so two titles in a row read as a new song and not as a
// new player.
MediaState playingTrack(const QString &title)
{
    MediaState state;
    state.available = true;
    state.isPlaying = true;
    state.sourceBundleIdentifier = QStringLiteral("com.example.player");
    state.source = QStringLiteral("Player");
    state.title = title;
    state.artist = QStringLiteral("Artist");
    return state;
}

// The three policies wired to one panel as the store wires them.
class PanelPoliciesTest : public ::testing::Test
{
protected:
    // The lambda reads compact, which is constructed last, so it may run only once the fixture is
    // complete. The panel gets its pointer to huds in the body because huds itself is built from
    // the panel.
    PanelPoliciesTest()
        : deadlines(time, time),
          peek(panel, deadlines, [this] { return compact.isVisible(CompactActivity::media); }),
          huds(panel, time, deadlines, nullptr, peek),
          compact(panel, deadlines, peek)
    {
        panel.huds = &huds;
        panel.prefs.enableMedia = true;
        panel.prefs.enableTimer = true;
        panel.prefs.enableCalendar = true;
    }

    // What the store's media subscription does for each new input.
    void deliverMedia(const MediaState &state)
    {
        panel.media = state;
        const CompactMediaInput input = CompactMediaInput::from(state);
        // The compact choice has to see the input first: the peek asks it whether media is
        // visible, and would otherwise get the answer for the previous track.
        compact.observeMedia(input);
        peek.observe(input);
    }

    // The declaration order is the construction order, and later members take references to
    // earlier ones.
    VirtualTime time;
    PolicyPanel panel;
    UptimeDeadlines deadlines;
    MediaPeek peek;
    HUDPresentation huds;
    CompactActivityChoice compact;
};

} // namespace

TEST_F(PanelPoliciesTest, ASongChangePeeksForItsDurationOnlyWhereThePanelAllowsIt)
{
    panel.prefs.peekOnSongChange = true;
    panel.prefs.mediaPeekDuration = 3;
    deliverMedia(playingTrack(QStringLiteral("One")));
    // The first item after media became available is no change of song.
    EXPECT_FALSE(peek.shows());

    deliverMedia(playingTrack(QStringLiteral("Two")));
    EXPECT_TRUE(peek.shows());
    // The -1 makes a missing deadline fail the comparison.
    EXPECT_DOUBLE_EQ(peek.remaining().value_or(-1), 3.0);
    time.advanceSeconds(2.5);
    EXPECT_TRUE(peek.shows());
    // 2.5 + 0.5 reaches the 3 seconds exactly, and the peek is already over at that instant.
    time.advanceSeconds(0.5);
    EXPECT_FALSE(peek.shows());
    EXPECT_FALSE(peek.remaining().has_value());

    // Expanded: no peek, but the baseline moves, so collapsing shows none for that track.
    panel.expanded = true;
    deliverMedia(playingTrack(QStringLiteral("Three")));
    EXPECT_FALSE(peek.isVisible());
    panel.expanded = false;
    deliverMedia(playingTrack(QStringLiteral("Three")));
    EXPECT_FALSE(peek.isVisible());

    // A locked screen starts none either.
    panel.activeAndUnlocked = false;
    deliverMedia(playingTrack(QStringLiteral("Four")));
    EXPECT_FALSE(peek.isVisible());
}

TEST_F(PanelPoliciesTest, TheCompactChoiceFollowsThePreferenceAndDismissesOnlyTheItemShown)
{
    deliverMedia(playingTrack(QStringLiteral("One")));
    panel.timerState.remaining = 60;
    panel.timerState.duration = 60;
    EXPECT_EQ(compact.activity(), CompactActivity::media);
    // Calendar is switched on too, but that alone does not make it available.
    EXPECT_EQ(compact.available(), (QList{CompactActivity::media, CompactActivity::timer}));

    panel.prefs.compactActivity = QStringLiteral("timer");
    EXPECT_EQ(compact.activity(), CompactActivity::timer);
    panel.prefs.compactActivity = QStringLiteral("automatic");

    // The token stays while the item does; a new track makes it stale.
    const std::optional<QString> stale = compact.dismissTarget();
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(compact.dismissTarget(), stale);
    deliverMedia(playingTrack(QStringLiteral("Two")));
    const std::optional<QString> token = compact.dismissTarget();
    ASSERT_TRUE(token.has_value());
    EXPECT_NE(token, stale);
    // A token taken for track One must not hide track Two, which has replaced it. The refusal
    // comes before the spy is made, so the one signal counted below belongs to the accepted call.
    EXPECT_FALSE(compact.dismiss(*stale));

    QSignalSpy dismissals(&compact, &CompactActivityChoice::compactDismissalsChanged);
    EXPECT_TRUE(compact.dismiss(*token));
    EXPECT_EQ(dismissals.count(), 1);
    EXPECT_EQ(compact.activity(), CompactActivity::timer);
    EXPECT_EQ(compact.dismissed(), QList{CompactActivity::media});

    // Only that track is dismissed: the next one shows again, and the dismissed one hides again.
    deliverMedia(playingTrack(QStringLiteral("Three")));
    EXPECT_EQ(compact.activity(), CompactActivity::media);
    deliverMedia(playingTrack(QStringLiteral("Two")));
    EXPECT_EQ(compact.activity(), CompactActivity::timer);

    // Nothing may be dismissed or restored while the screen is locked.
    panel.activeAndUnlocked = false;
    EXPECT_FALSE(compact.dismissTarget().has_value());
    EXPECT_FALSE(compact.restoreTarget().has_value());
}

TEST_F(PanelPoliciesTest, PausedMediaLeavesTheCompactPanelAfterTheDelayTheyAsk)
{
    panel.prefs.hidePausedMedia = true;
    panel.prefs.pausedMediaDelay = 30;
    deliverMedia(playingTrack(QStringLiteral("One")));
    EXPECT_TRUE(compact.mediaVisible());

    // The track is the same and just the playing flag differs, so the 30 seconds are counted from
    // the pause: still visible after 29, gone after 29 + 1.
    MediaState paused = playingTrack(QStringLiteral("One"));
    paused.isPlaying = false;
    deliverMedia(paused);
    time.advanceSeconds(29);
    EXPECT_TRUE(compact.mediaVisible());
    time.advanceSeconds(1);
    EXPECT_FALSE(compact.mediaVisible());
    EXPECT_EQ(compact.activity(), CompactActivity::clock);

    // Not started: media never shows.
    panel.started = false;
    // This track plays, so the delay for paused media cannot be what hides it.
    deliverMedia(playingTrack(QStringLiteral("Two")));
    EXPECT_FALSE(compact.mediaVisible());
}

TEST_F(PanelPoliciesTest, HUDsFollowTheirSwitchesAndTheirTimeAndEndThePeek)
{
    panel.prefs.enableVolumeHUD = false;
    HUD volume;
    volume.kind = HUDKind::volume;
    huds.show(volume);
    EXPECT_FALSE(huds.hud().has_value());

    panel.prefs.enableVolumeHUD = true;
    panel.prefs.peekOnSongChange = true;
    // The first track sets the baseline and the second starts the peek that the HUD then has to
    // end.
    deliverMedia(playingTrack(QStringLiteral("One")));
    deliverMedia(playingTrack(QStringLiteral("Two")));
    ASSERT_TRUE(peek.isVisible());
    huds.show(volume);
    ASSERT_TRUE(huds.hud().has_value());
    EXPECT_FALSE(peek.isVisible());
    const double duration = panel.prefs.duration(HUDKind::volume);
    EXPECT_DOUBLE_EQ(huds.remaining().value_or(-1), duration);
    time.advanceSeconds(duration);
    EXPECT_FALSE(huds.hud().has_value());

    // The previews say why they are refused, in the order the panel checks.
    struct Case
    {
        const char *name;
        bool started;
        bool unlocked;
        bool expanded;
        bool brightnessOn;
        std::optional<QString> refusal;
    };
    // Each refused row breaks a single condition, so its text can come from that condition alone;
    // a row without a refusal expects the HUD.
    const Case cases[] = {
        {"not started", false, true, false, true, HUDPresentation::previewUnavailableText()},
        {"locked", true, false, false, true, HUDPresentation::previewUnavailableText()},
        {"expanded", true, true, true, true, HUDPresentation::previewCollapseText()},
        {"switched off", true, true, false, false, HUDPresentation::previewDisabledText()},
        {"shown", true, true, false, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        huds.clear();
        panel.started = c.started;
        panel.activeAndUnlocked = c.unlocked;
        panel.expanded = c.expanded;
        panel.prefs.enableBrightnessHUD = c.brightnessOn;
        EXPECT_EQ(huds.preview(HUDKind::brightness), c.refusal);
        EXPECT_EQ(huds.hud().has_value(), !c.refusal.has_value());
    }
    // The row "shown" must stay last: its HUD is the one read here, and after a refused row there
    // would be none.
    EXPECT_EQ(huds.hud()->origin, HUDPresentation::previewOrigin());
    EXPECT_EQ(huds.hud()->createdAt, time.now());
}
