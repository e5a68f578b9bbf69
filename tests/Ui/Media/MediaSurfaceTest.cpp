/*
 * Drives the media surface from end to end: a JSON scenario sets up a simulated player, the
 * store's controller picks it up as virtual time runs, and the widgets are then read or worked
 * with synthetic mouse and key input. Results are taken at both ends, from the texts and geometry
 * on screen and from the seeks, commands and clipboard writes the simulated host recorded. A test
 * that shows a surface calls play() first, because the surface is built from panels of the store
 * that play() starts. Playback moves only when m_time is advanced, while layout, window exposure
 * and popups go through the real Qt event loop.
 */
#include "Ui/Media/MediaSurface.h"

#include "Models/PlaybackClock.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Platform/Simulated/SimulatedPasteboard.h"
#include "Services/Media/MediaController.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/MiniSlider.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Media/Artwork.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Media/MediaDetails.h"
#include "Ui/Media/MediaProgress.h"
#include "Ui/Media/MediaTransport.h"
#include "Ui/Media/ScrollingMediaText.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

// The expanded now-playing surface over a store whose simulated player plays a track from a
// scenario, as the running program's does; rendered off screen.

namespace {

using namespace std::chrono_literals;

// The player is at 12 s of 337.5 and playing.
QByteArray scenario(const char *title = "Blue in Green", const char *commands = nullptr, const char *item = "A1B2C3")
{
    // Stands in when the caller names no commands: skipping both ways, seeking and four speeds. A
    // caller's own string goes into the text as raw JSON, so it has to be a complete array, such
    // as ["TogglePlayPause"].
    const char *allCommands = R"(["TogglePlayPause", "NextTrack", "PreviousTrack", "SeekToPlaybackPosition",
        {"command": "ChangePlaybackRateCommand", "enabled": true,
         "options": {"kMRMediaRemoteCommandInfoSupportedPlaybackRates": [0.5, 1, 1.5, 2]}}])";
    // One arg() call fills the three places in a single pass, so a title that itself held "%2"
    // would stay as it is; chained calls would replace it in turn. The numbers follow the argument
    // order, not the order in the text, where %3 stands before %2. Nothing is escaped, so a quote
    // in the title would break the JSON.
    return QStringLiteral(R"({
      "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                        "path": "/Applications/Music.app"}],
      "nowPlaying": {
        "bundleID": "com.apple.Music", "pid": 501, "isPlaying": true,
        "info": {"Title": "%1", "Artist": "Miles Davis", "Album": "Kind of Blue",
                 "Duration": 337.5, "ElapsedTime": 12, "PlaybackRate": 1, "DefaultPlaybackRate": 1,
                 "ContentItemIdentifier": "%3"},
        "commands": %2
      }
    })")
        .arg(QLatin1StringView(title), QLatin1StringView(commands ? commands : allCommands), QLatin1StringView(item))
        .toUtf8();
}

// Holds the one surface a test works on, with shortcuts to the controller and the player it is
// checked against. play() has to come before surface() and media(), which both go through m_store,
// and that is null until the store has started.
class MediaSurfaceViewTest : public StoreFixture
{
protected:
    // Qt's off-screen platform plugin prints a message with this beginning for window operations
    // it lacks. As a member, the expectation exists before the test body opens its first window
    // and lasts until the fixture is destroyed.
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};

    // Brings the store to a state with an available track. It may be called with a store already
    // running, which is then kept and only given the new scenario.
    void play(const QByteArray &json = scenario())
    {
        // Applied before the store starts, so the player already has its track when the store
        // first looks at it.
        ASSERT_TRUE(m_host.applyScenario(json));
        if (!m_store)
            startStore();
        // Runs the queued work without a time step, so the position is still 12 s when the test
        // begins; the later checks for 0:12 and for a first seek to 17 s count on that.
        m_time.runPending();
        // A failing ASSERT returns from this helper alone; the test body that called it goes on.
        ASSERT_TRUE(media().state().available);
    }

    // A new track (or the same with other facts) reaches the controller.
    void change(const QByteArray &json)
    {
        ASSERT_TRUE(m_host.applyScenario(json));
        // A whole second passes here, not just the queued work, so playback moves on too: an item
        // that starts at 12 s stands near 13 afterwards.
        m_time.advance(1s);
    }

    // Builds, shows and lays out a surface in the wanted form. The reference is good until the
    // next call, which replaces m_surface.
    MediaSurface &surface(bool condensed = false, bool locked = false, bool reduceMotion = false)
    {
        // The new surface is complete before the assignment destroys the old one, so any reference
        // or widget pointer taken from an earlier call dangles after this statement.
        m_surface = std::make_unique<MediaSurface>(m_store->mediaPanel(), m_store->systemPanel(),
                                                   m_store->waveformPanel(), true, false, condensed, locked, true,
                                                   reduceMotion);
        m_surface->resize(condensed ? 220 : 400, 150);
        m_surface->show();
        // Waiting for exposure and then draining the events lets the layout settle. at() and the
        // left-to-right comparisons read widget sizes and would otherwise work on unfinished
        // geometry.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_surface.get()));
        QCoreApplication::processEvents();
        return *m_surface;
    }

    MediaController &media() { return m_store->media(); }
    SimulatedNowPlaying &player() { return m_host.nowPlaying(); }
    // Every position written to the player so far, oldest first, as a snapshot by value. The list
    // grows over the whole test, so a later check for emptiness also covers the earlier steps.
    QList<double> seeks() { return player().elapsedTimeWrites(); }

    // A member of the derived class, so it is destroyed before the members of StoreFixture.
    std::unique_ptr<MediaSurface> m_surface;
};

// Turns a share of the slider's width into a point at half its height for a mouse event. It reads
// the current width, so the slider must have been laid out.
QPoint at(const MiniSlider &slider, double fraction)
{
    // The cast drops the part of a pixel, so a drag lands close to the asked share, not exactly on
    // it; checks on the resulting time need some tolerance.
    return QPoint(int(slider.width() * fraction), slider.height() / 2);
}

} // namespace

// Takes the full, unlocked form through its text, its geometry and its enabled controls, then lets
// the clock run to see the progress row move by itself.
TEST_F(MediaSurfaceViewTest, APlayingTrackShowsItsTextsTimesAndControls)
{
    play();
    MediaSurface &view = surface();
    ASSERT_EQ(view.emptySurface(), nullptr);
    EXPECT_EQ(view.details()->titleLine()->text(), QStringLiteral("Blue in Green"));
    EXPECT_EQ(view.details()->subtitleLine()->text(), QStringLiteral("Miles Davis"));
    EXPECT_EQ(view.details()->titleLine()->textFont().pixelSize(), 15);
    EXPECT_EQ(view.details()->subtitleLine()->textFont().pixelSize(), 11);
    EXPECT_EQ(view.progress()->leadingText()->text(), QStringLiteral("0:12"));
    // The rest is 337.5 − 12 = 325.5 s, shown as 326 s or 5:26: halves round up. The total of
    // 337.5 s becomes 338 s or 5:38 by the same rule, so the two shown times need not add up to
    // the total.
    EXPECT_EQ(view.progress()->trailingText()->text(), QStringLiteral("−5:26"));
    EXPECT_EQ(view.progress()->slider()->accessibleDescription(), QStringLiteral("0:12 of 5:38"));
    EXPECT_TRUE(view.progress()->slider()->isEnabled());

    // Header: artwork button, the text column, the bars, the actions menu, left to right.
    ASSERT_NE(view.artworkButton(), nullptr);
    EXPECT_EQ(view.artworkButton()->accessibleName(), QStringLiteral("Open media player"));
    EXPECT_EQ(view.artwork()->size(), 54);
    ASSERT_NE(view.bars(), nullptr);
    EXPECT_TRUE(view.bars()->playing());
    ASSERT_NE(view.actionsButton(), nullptr);
    EXPECT_LT(view.artworkButton()->geometry().right(), view.details()->geometry().left());
    EXPECT_LT(view.details()->geometry().right(), view.bars()->geometry().left());
    EXPECT_LT(view.bars()->geometry().right(), view.actionsButton()->geometry().left());
    // Then the progress row and the transport row beneath.
    EXPECT_LT(view.details()->geometry().bottom(), view.progress()->geometry().top());
    EXPECT_LT(view.progress()->geometry().bottom(), view.transport()->geometry().top());

    MediaTransport &transport = *view.transport();
    EXPECT_EQ(transport.playPauseButton()->symbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(transport.playPauseButton()->accessibleName(), QStringLiteral("Pause"));
    EXPECT_EQ(transport.playPauseButton()->size(), QSize(44, 36));
    EXPECT_TRUE(transport.previousButton()->isEnabled());
    EXPECT_TRUE(transport.nextButton()->isEnabled());
    ASSERT_NE(transport.outputButton(), nullptr);
    EXPECT_EQ(transport.outputButton()->label(), QStringLiteral("Audio output and volume"));

    // The clock moves the row on its own, twice a second, without new states.
    m_time.advance(3s);
    // Three seconds on, the position is 15 s and the rest 322.5 s, which rounds to 323 s or 5:23.
    EXPECT_EQ(view.progress()->leadingText()->text(), QStringLiteral("0:15"));
    EXPECT_EQ(view.progress()->trailingText()->text(), QStringLiteral("−5:23"));
    EXPECT_TRUE(seeks().isEmpty()) << "moving the slider to mirror the clock never seeks";
}

// Follows one drag through press, move, pause and release. While it lasts the shown position comes
// from the drag and not from the clock; only the release turns it into a seek.
TEST_F(MediaSurfaceViewTest, ADragShowsItsPositionAndEndsInOneSeek)
{
    play();
    MediaSurface &view = surface();
    MiniSlider &slider = *view.progress()->slider();

    QTest::mousePress(&slider, Qt::LeftButton, {}, at(slider, 0.25));
    EXPECT_TRUE(view.progress()->scrubbing());
    QTest::mouseMove(&slider, at(slider, 0.4));
    QTest::mouseMove(&slider, at(slider, 0.5));
    // Kept as the reference for the rest of the test: the shown position during the drag, the
    // value sent at the release and the player's later position are compared with it.
    const double dragged = view.progress()->scrubTime();
    // Half of 337.5 s is 168.75 s. The margin of 10 s allows for whole pixels and the slider's own
    // mapping from position to value.
    EXPECT_NEAR(dragged, 337.5 / 2, 10);
    // The clock does not pull the knob back while the drag lasts, and nothing is sent.
    m_time.advance(2s);
    EXPECT_EQ(view.progress()->displayPosition(), dragged);
    EXPECT_EQ(view.progress()->leadingText()->text(), NotchStyle::duration(dragged));
    EXPECT_TRUE(seeks().isEmpty());

    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(slider, 0.5));
    // The two moves and the two seconds of clock ticks have added nothing, so the list holds just
    // the write made at the release.
    ASSERT_EQ(seeks().size(), 1);
    EXPECT_NEAR(seeks().first(), dragged, 0.001);
    EXPECT_FALSE(view.progress()->scrubbing());

    // The player reports the new position; the row follows it without seeking again.
    m_time.advance(1s);
    // One second of playback after the seek, so about dragged + 1. The position now comes back
    // from the player, and the second size check shows that this echo is not taken for a new drag.
    EXPECT_NEAR(media().playback().elapsed(), dragged + 1, 0.5);
    EXPECT_EQ(seeks().size(), 1);
}

// Three ways in which a slider value must not become a seek: the item changed during the drag, the
// surface was hidden during it, or the surface was never shown. No seek happens anywhere in this
// test, so one growing list serves all three.
TEST_F(MediaSurfaceViewTest, ADragWhoseItemChangesOrThatLeavesTheScreenSendsNothing)
{
    play();
    MediaSurface &view = surface();
    MiniSlider &slider = *view.progress()->slider();

    // The track changes under the drag: the knob jumps to the new item, values are ignored.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(slider, 0.5));
    change(scenario("So What", nullptr, "D4E5F6"));
    ASSERT_EQ(media().state().title, QStringLiteral("So What"));
    // A drag belongs to the item it began on. With that identity gone, later moves and the release
    // have nothing to apply to.
    EXPECT_FALSE(view.progress()->scrubIdentity().has_value());
    // The new item stands near 13 s, while the press at half the width would give about 169 s and
    // the move to 0.8 about 270 s. A limit of 20 therefore tells the clock's position from a
    // dragged one.
    EXPECT_LT(view.progress()->displayPosition(), 20);
    QTest::mouseMove(&slider, at(slider, 0.8));
    EXPECT_LT(view.progress()->displayPosition(), 20);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(slider, 0.8));
    EXPECT_TRUE(seeks().isEmpty());

    // Hidden and shown again mid-drag: the release sends nothing.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(slider, 0.5));
    view.hide();
    view.show();
    QCoreApplication::processEvents();
    // The button still counts as held from the press before hide(), so these events look like the
    // rest of the same drag.
    QTest::mouseMove(&slider, at(slider, 0.55));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(slider, 0.6));
    EXPECT_TRUE(seeks().isEmpty());

    // A surface that never came on screen does not act on its slider.
    MediaSurface offScreen(m_store->mediaPanel(), m_store->systemPanel(), m_store->waveformPanel(), true, false, false,
                           false, true, false);
    // The value is set by the program on a surface without show(), so neither a mouse drag nor
    // visibility stands behind the change.
    offScreen.progress()->slider()->setValue(100'000);
    EXPECT_TRUE(seeks().isEmpty());
}

// Each arrow key click is a complete seek of its own, with no release to wait for.
TEST_F(MediaSurfaceViewTest, KeysSeekOncePerStep)
{
    play();
    MediaSurface &view = surface();
    MiniSlider &slider = *view.progress()->slider();
    QTest::keyClick(&slider, Qt::Key_Right);
    ASSERT_EQ(seeks().size(), 1);
    // One step is 5 s: 12 + 5 = 17. No time has passed since play(), hence the narrow margin.
    EXPECT_NEAR(seeks().at(0), 17, 0.01);
    // Once the player reports its new position, the next step goes on from there.
    m_time.advance(1s);
    QTest::keyClick(&slider, Qt::Key_Right);
    ASSERT_EQ(seeks().size(), 2);
    // The second step starts from the reported position: 17 s plus one second of playback is 18,
    // and 18 + 5 = 23. Starting from the old position would give 18 and fail.
    EXPECT_NEAR(seeks().at(1), 23, 0.5);
}

// Offers a source that knows only play/pause. Previous, next and the slider stay in place but are
// disabled, while shuffle and repeat are hidden.
TEST_F(MediaSurfaceViewTest, ControlsTheSourceCannotDoAreDisabledOrAbsent)
{
    play(scenario("Blue in Green", R"(["TogglePlayPause"])"));
    MediaSurface &view = surface();
    MediaTransport &transport = *view.transport();
    EXPECT_TRUE(transport.playPauseButton()->isEnabled());
    EXPECT_FALSE(transport.previousButton()->isEnabled());
    EXPECT_FALSE(transport.nextButton()->isEnabled());
    // isHidden() tells whether the button itself was hidden, whatever the state of its parents.
    // The button exists here, unlike in the condensed form, where the pointer is null.
    EXPECT_TRUE(transport.shuffleButton()->isHidden());
    EXPECT_TRUE(transport.repeatButton()->isHidden());
    EXPECT_FALSE(view.progress()->canSeek());
    EXPECT_FALSE(view.progress()->slider()->isEnabled());

    // A click on a dimmed button sends nothing.
    const qsizetype sent = player().sentCommands().size();
    // Compared with the count taken just before, so commands sent earlier do not disturb the
    // check.
    QTest::mouseClick(transport.nextButton(), Qt::LeftButton);
    EXPECT_EQ(player().sentCommands().size(), sent);
    // Nor does a drag on the disabled slider.
    MiniSlider &slider = *view.progress()->slider();
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(slider, 0.5));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(slider, 0.5));
    EXPECT_TRUE(seeks().isEmpty());
    EXPECT_EQ(MediaDetails::menuEntries(m_store->mediaPanel(), media().state()).size(), 1) << "only Open Player";
}

// The condensed and the locked form leave widgets out altogether, so their accessors return null
// and callers have to check before use. The bars go only in the condensed form.
TEST_F(MediaSurfaceViewTest, CondensedAndLockedFormsDropTheirSecondaryControls)
{
    play();
    {
        // The inner scope ends the use of this reference before surface() below destroys the
        // widget behind it.
        MediaSurface &view = surface(true, false);
        EXPECT_EQ(view.artwork()->size(), 46);
        EXPECT_EQ(view.bars(), nullptr);
        EXPECT_EQ(view.actionsButton(), nullptr);
        EXPECT_EQ(view.transport()->outputButton(), nullptr);
        EXPECT_EQ(view.transport()->shuffleButton(), nullptr);
        EXPECT_EQ(view.transport()->playPauseButton()->symbolSize(), 19);
        EXPECT_EQ(view.details()->titleLine()->textFont().pixelSize(), 12);
    }
    MediaSurface &locked = surface(false, true);
    EXPECT_EQ(locked.artworkButton(), nullptr);
    EXPECT_EQ(locked.actionsButton(), nullptr);
    EXPECT_EQ(locked.transport()->outputButton(), nullptr);
    EXPECT_NE(locked.bars(), nullptr);
    // On the locked surface the slider and the play button cannot take keyboard focus, though both
    // are still there for the pointer.
    EXPECT_EQ(locked.progress()->slider()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(locked.transport()->playPauseButton()->focusPolicy(), Qt::NoFocus);
}

// The controller keeps the detailed error, but the locked surface replaces it with one general
// sentence in both the text and the tooltip. Two different failures have to give the same words.
TEST_F(MediaSurfaceViewTest, OnTheLockScreenAFailedControlSaysOnlyThatControlsAreUnavailable)
{
    play();
    ASSERT_TRUE(m_host.applyScenario(R"({"nowPlaying": {"acceptCommands": false}})"));
    MediaSurface &view = surface(false, true);
    ScrollingMediaText &subtitle = *view.details()->subtitleLine();
    // Fixes the starting point: the artist is shown before the click, so the later text is the
    // result of the failed command.
    ASSERT_EQ(subtitle.text(), QStringLiteral("Miles Davis"));

    QTest::mouseClick(view.transport()->nextButton(), Qt::LeftButton);
    // The refusal arrives as queued work, so the error is set only after this.
    m_time.runPending();
    ASSERT_EQ(media().errorMessage(), QStringLiteral("The player rejected the media command."));
    EXPECT_EQ(subtitle.text(), QStringLiteral("Playback controls unavailable"));
    EXPECT_EQ(subtitle.toolTip(), QStringLiteral("Playback controls unavailable")) << "the error stays private";
    EXPECT_EQ(subtitle.color(), NotchStyle::systemOrange());
    EXPECT_FALSE(subtitle.allowsAnimation());

    // Open Player's own reason is no more shown: a player that can be neither raised nor launched.
    ASSERT_TRUE(m_host.applyScenario(R"({"applications": [{"bundleID": "com.apple.Music", "name": "Music",
        "pid": 501, "activates": false, "path": "/Applications/Music.app", "launchError": "Damaged."}]})"));
    media().openPlayer();
    m_time.runPending();
    // The line already carries the general text from the first failure. Without this check the
    // comparisons below would pass even if opening the player had never failed.
    ASSERT_TRUE(media().openPlayerFailed());
    EXPECT_EQ(subtitle.text(), QStringLiteral("Playback controls unavailable"));
    EXPECT_EQ(subtitle.toolTip(), QStringLiteral("Playback controls unavailable"));
}

// Checks the static text rules on a bare state, with no store or window. The artist wins over the
// source when both are set, and the title is never set here, which gives "Untitled".
TEST_F(MediaSurfaceViewTest, WithoutAnArtistTheLineNamesThePlayerAndAnUntitledItemSaysSo)
{
    MediaState state = MediaState();
    state.available = true;
    state.source = QStringLiteral("Spotify");
    EXPECT_EQ(MediaDetails::subtitle(state, std::nullopt, false, false).text, QStringLiteral("Spotify"));
    state.artist = QStringLiteral("Miles Davis");
    EXPECT_EQ(MediaDetails::subtitle(state, std::nullopt, false, false).text, QStringLiteral("Miles Davis"));
    EXPECT_EQ(MediaDetails::titleText(state), QStringLiteral("Untitled"));
}

// Works first on a state made by hand, which allows values the scenario lacks, and then on the
// live store to see what an outdated menu entry does.
TEST_F(MediaSurfaceViewTest, BadgesAndTheActionsMenuFollowTheState)
{
    MediaState state;
    state.available = true;
    state.isExplicit = true;
    // 200 characters exceed both limits checked below: the badge keeps 32 and the tooltip 160,
    // each followed by an ellipsis.
    state.audioFormat = QString(200, QLatin1Char('f'));
    state.isLive = true;
    // Slightly off 1, as a computed rate may be. The badge still reads 1× and the menu still ticks
    // the entry for 1, so the speeds are not compared bit for bit.
    state.playbackSpeed = 1.0000001;
    state.supportsPlaybackSpeed = true;
    state.supportedPlaybackSpeeds = {0.5, 1, 1.5, 2};
    state.contentItemIdentifier = QStringLiteral("A1");
    state.sourceBundleIdentifier = QStringLiteral("com.apple.Music");
    state.supportsFavorite = true;
    state.isFavorited = true;
    state.supportsCopyLink = true;

    VirtualTime time;
    // The same virtual clock serves both parameters. It is declared first and so outlives the
    // widget.
    MediaDetails details(time, time, false, false);
    details.render(state, std::nullopt, false, false);
    const QList<QWidget *> badges = details.badges();
    ASSERT_EQ(badges.size(), 4);
    EXPECT_EQ(badges.at(0)->accessibleName(), QStringLiteral("Explicit content"));
    EXPECT_EQ(qobject_cast<LockLabel *>(badges.at(1))->text(), QString(32, QLatin1Char('f')) + QChar(0x2026));
    EXPECT_EQ(badges.at(1)->toolTip(), QString(160, QLatin1Char('f')) + QChar(0x2026));
    EXPECT_EQ(badges.at(2)->accessibleName(), QStringLiteral("Live stream"));
    EXPECT_EQ(qobject_cast<LockLabel *>(badges.at(3))->text(), QStringLiteral("1×"));

    EXPECT_EQ(MediaDetails::speedBadgeText(1.5, QLocale(QLocale::German)), QStringLiteral("1,5×"));
    // At most two decimals: 1.257 becomes 1.26, while 1.5 gets no trailing zero. The separator
    // comes from the locale passed in.
    EXPECT_EQ(MediaDetails::speedBadgeText(1.257, QLocale::c()), QStringLiteral("1.26×"));
    EXPECT_EQ(MediaDetails::speedNumber(1.25, QLocale::c()), QStringLiteral("1.25"));

    play();
    // The entries follow the state passed in, not the playing track: the live scenario sets no
    // favourite, yet the first entry offers to remove one.
    const QList<MediaDetails::MenuEntry> entries = MediaDetails::menuEntries(m_store->mediaPanel(), state);
    QStringList titles;
    for (const auto &entry : entries)
        titles.append(entry.title);
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Remove Favorite"), QStringLiteral("Copy Track Link"),
                           QStringLiteral("Playback Speed"), QStringLiteral("Open Player")}));
    const QList<MediaDetails::MenuEntry> &speeds = entries.at(2).children;
    ASSERT_EQ(speeds.size(), 4);
    EXPECT_EQ(speeds.at(1).title, QLocale().toString(1.0, 'f', QLocale::FloatingPointShortest) + QStringLiteral("×"));
    EXPECT_EQ(speeds.at(1).checked, true);
    EXPECT_EQ(speeds.at(0).checked, false);

    state.contentItemIdentifier.reset();
    // Four entries become three. A speed entry carries the item it is meant for, so without an
    // identifier it is left out.
    EXPECT_EQ(MediaDetails::menuEntries(m_store->mediaPanel(), state).size(), 3) << "no speed submenu without an item";

    // Choosing a speed sends the identifiers of the render that built the menu.
    MediaState current = media().state();
    const QList<MediaDetails::MenuEntry> live = MediaDetails::menuEntries(m_store->mediaPanel(), current);
    const auto speedMenu = std::find_if(
        live.begin(), live.end(), [](const auto &entry) { return entry.title == QStringLiteral("Playback Speed"); });
    ASSERT_NE(speedMenu, live.end());
    change(scenario("So What", nullptr, "D4E5F6"));
    // Both tracks offer the same speeds and only the item differs: the entry still holds A1B2C3
    // while D4E5F6 is playing. The request is refused, so a late click cannot change the speed of
    // the next track.
    speedMenu->children.first().run();
    EXPECT_EQ(media().lastError(), QStringLiteral("The current media item or its supported speeds changed."));
}

// Opens the real menu with a click and triggers its entry with another, then checks both the
// moment of the clipboard write and the number of writes.
TEST_F(MediaSurfaceViewTest, CopyTrackLinkWritesTheClipboardInsideTheUsersClick)
{
    const QString link = QStringLiteral("https://music.example/track/1");
    QByteArray json = scenario();
    const QByteArray item = "\"ContentItemIdentifier\"";
    // Puts an extra key in front of the item identifier, which occurs once in the scenario, so the
    // JSON stays well formed.
    json.replace(item, QByteArray("\"ExternalContentIdentifier\": \"" + link.toUtf8() + "\", " + item));
    play(json);
    ASSERT_TRUE(media().state().supportsCopyLink);
    MediaSurface &view = surface();
    ASSERT_NE(view.actionsButton(), nullptr);

    QTest::mouseClick(view.actionsButton(), Qt::LeftButton);
    QMenu *menu = nullptr;
    // The menu need not be up when mouseClick() returns, so the active popup is polled until it is
    // visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QAction *copy = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral("Copy Track Link"))
            copy = action;
    }
    ASSERT_NE(copy, nullptr);
    // A Wayland compositor takes the write only with the click's input serial: it is made while
    // the click is handled, not on a later turn of the event loop.
    std::optional<QList<QUrl>> writtenDuringClick;
    // Direct connections run in the order they were made, so this one comes after the handler the
    // menu was built with. If that handler put the write off, the list copied here would still be
    // empty.
    QObject::connect(copy, &QAction::triggered, copy, [&] { writtenDuringClick = m_host.pasteboard().written(); });
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    ASSERT_TRUE(writtenDuringClick);
    EXPECT_EQ(*writtenDuringClick, QList<QUrl>{QUrl(link)});
    // One more turn of the event loop gives a delayed second write the chance to show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_host.pasteboard().written(), QList<QUrl>{QUrl(link)}) << "written once";
    EXPECT_FALSE(media().lastError().has_value());
}

// The flag and the popover have to agree however the popover is closed, by the button or from
// outside.
TEST_F(MediaSurfaceViewTest, TheOutputButtonTogglesItsPopover)
{
    play();
    MediaSurface &view = surface();
    MediaTransport &transport = *view.transport();
    QTest::mouseClick(transport.outputButton(), Qt::LeftButton);
    EXPECT_TRUE(transport.showsOutput());
    ASSERT_NE(transport.outputPopover(), nullptr);
    EXPECT_EQ(transport.outputPopover()->width(), 330);
    transport.outputPopover()->close();
    EXPECT_FALSE(transport.showsOutput()) << "dismissing the popover clears the flag";
    // This click must open again. Had the flag stayed set after close(), the toggle would have
    // cleared it and shown nothing.
    QTest::mouseClick(transport.outputButton(), Qt::LeftButton);
    EXPECT_TRUE(transport.showsOutput());
    QTest::mouseClick(transport.outputButton(), Qt::LeftButton);
    EXPECT_FALSE(transport.showsOutput());
}
