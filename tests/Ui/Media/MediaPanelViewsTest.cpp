/*
 * Drives the media surface and its menu entries against a panel whose record the tests write by
 * hand. Commands travel one way, from a click or a menu entry into the panel's list of sent
 * strings; state travels the other, from the edited record through a publish to the widgets. The
 * click test needs a shown surface, while the menu test builds its entries straight from a record
 * and shows no window.
 */
#include "Store/MediaPanel.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Store/PlainMediaPanel.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Common/EmptySurface.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/PillButton.h"
#include "Ui/Media/MediaDetails.h"
#include "Ui/Media/MediaSurface.h"
#include "Ui/Media/MediaTransport.h"
#include "Ui/Media/ScrollingMediaText.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

// The now-playing surface over a media panel of plain values: what it shows is what the panel
// publishes, and what the user clicks reaches the panel as a command.

namespace {

class MediaPanelViewsTest : public StoreFixture
{
protected:
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};

    // The record is filled before a surface exists, so a new surface shows it without a publish.
    // Each supports flag is on because the click test presses the matching button, and a disabled
    // button would send nothing.
    void SetUp() override
    {
        startStore();
        m_panel.media.available = true;
        m_panel.media.title = QStringLiteral("Blue in Green");
        m_panel.media.artist = QStringLiteral("Miles Davis");
        m_panel.media.isPlaying = true;
        m_panel.media.duration = 337.5;
        m_panel.media.supportsPlayPause = true;
        m_panel.media.supportsNext = true;
        m_panel.media.supportsPrevious = true;
        m_panel.media.supportsShuffle = true;
        m_panel.media.supportsRepeat = true;
    }

    // Each call replaces the surface held by the fixture, so a reference from an earlier call
    // dangles after the next one. The exposure check is an EXPECT because ASSERT macros cannot be
    // used in a function that returns a value.
    MediaSurface &surface()
    {
        m_surface = std::make_unique<MediaSurface>(m_panel, m_store->systemPanel(), m_store->waveformPanel(), true,
                                                   false, false, false, true, false);
        m_surface->resize(400, 150);
        m_surface->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_surface.get()));
        QCoreApplication::processEvents();
        return *m_surface;
    }

    PlainMediaPanel m_panel{m_time};
    // Declared after the panel so that it is destroyed first: the surface is built on the panel
    // and must not outlive it.
    std::unique_ptr<MediaSurface> m_surface;
};

} // namespace

TEST_F(MediaPanelViewsTest, ClicksReachThePanelAndItsPublishedRecordIsShown)
{
    MediaSurface &view = surface();
    ASSERT_EQ(view.emptySurface(), nullptr);
    EXPECT_EQ(view.details()->titleLine()->text(), QStringLiteral("Blue in Green"));
    EXPECT_EQ(view.details()->subtitleLine()->text(), QStringLiteral("Miles Davis"));
    MediaTransport &transport = *view.transport();
    EXPECT_EQ(transport.playPauseButton()->accessibleName(), QStringLiteral("Pause"));

    // The button pointers are read once, before the first click, so the loop relies on the surface
    // keeping the same buttons while commands are sent.
    const struct
    {
        QAbstractButton *button;
        QString command;
    } clicks[] = {
        {transport.playPauseButton(), QStringLiteral("playPause")},
        {transport.nextButton(), QStringLiteral("next")},
        {transport.previousButton(), QStringLiteral("previous")},
        {transport.shuffleButton(), QStringLiteral("toggleShuffle")},
        {transport.repeatButton(), QStringLiteral("cycleRepeat")},
        {view.artworkButton(), QStringLiteral("openPlayer")},
    };
    for (const auto &click : clicks) {
        ASSERT_NE(click.button, nullptr) << click.command.toStdString();
        // Emptied before each click, so the comparison with a one-entry list also catches a click
        // that sends its command twice.
        m_panel.sent.clear();
        QTest::mouseClick(click.button, Qt::LeftButton, {}, click.button->rect().center());
        EXPECT_EQ(m_panel.sent, QStringList{click.command});
    }

    // A paused record without a next track, published, changes the row at once.
    m_panel.media.isPlaying = false;
    m_panel.media.supportsNext = false;
    m_panel.media.title = QStringLiteral("So What");
    // Edits to the record reach the widgets only here. The transport reference taken earlier is
    // read again below, so the row has to be updated in place, not rebuilt.
    m_panel.publish();
    EXPECT_EQ(transport.playPauseButton()->accessibleName(), QStringLiteral("Play"));
    EXPECT_FALSE(transport.nextButton()->isEnabled());
    EXPECT_EQ(view.details()->titleLine()->text(), QStringLiteral("So What"));

    // Nothing playing: the empty surface, whose Refresh asks the panel for a read.
    m_panel.media.available = false;
    m_panel.publish();
    ASSERT_NE(view.emptySurface(), nullptr);
    // Drops whatever was sent up to now, so the refresh can only come from the button.
    m_panel.sent.clear();
    view.emptySurface()->button()->click();
    EXPECT_EQ(m_panel.sent, QStringList{QStringLiteral("refresh")});
}

TEST_F(MediaPanelViewsTest, TheActionsMenuOffersWhatTheRecordSupportsAndSendsItsIdentifiers)
{
    // A copy: changes to it leave the panel's own record alone, which the identifier check at the
    // end depends on.
    MediaState state = m_panel.media;
    state.sourceBundleIdentifier = QStringLiteral("com.apple.Music");
    state.contentItemIdentifier = QStringLiteral("A1");
    const struct
    {
        const char *name;
        bool favorite;
        bool link;
        bool speeds;
        QStringList titles;
    } cases[] = {
        {"nothing but the player", false, false, false, {QStringLiteral("Open Player")}},
        {"favorite and link",
         true,
         true,
         false,
         {QStringLiteral("Favorite"), QStringLiteral("Copy Track Link"), QStringLiteral("Open Player")}},
        {"speeds", false, false, true, {QStringLiteral("Playback Speed"), QStringLiteral("Open Player")}},
    };
    for (const auto &c : cases) {
        state.supportsFavorite = c.favorite;
        state.supportsCopyLink = c.link;
        state.supportsPlaybackSpeed = c.speeds;
        state.supportedPlaybackSpeeds = c.speeds ? QList<double>{1, 2} : QList<double>{};
        QStringList titles;
        for (const MediaDetails::MenuEntry &entry : MediaDetails::menuEntries(m_panel, state))
            titles.append(entry.title);
        // Compares the order of the titles as well as their presence.
        EXPECT_EQ(titles, c.titles) << c.name;
    }

    // Each entry sends its command; a speed goes with the identifiers of the record it was built from.
    state.supportsFavorite = true;
    state.supportsCopyLink = true;
    state.supportsPlaybackSpeed = true;
    state.supportedPlaybackSpeeds = QList<double>{1, 2};
    const QList<MediaDetails::MenuEntry> entries = MediaDetails::menuEntries(m_panel, state);
    // Stops the test here on a wrong count, since the fixed indexes below would run past the end
    // of a shorter list.
    ASSERT_EQ(entries.size(), 4);
    // The panel moves on to B2 after the entries were built from A1. The speed command must still
    // carry A1, so an entry that read the panel's record when run would fail.
    m_panel.media.contentItemIdentifier = QStringLiteral("B2");
    m_panel.sent.clear();
    entries.at(0).run();
    entries.at(1).run();
    // Entry 2 is the speed submenu, and its child 1 is the second of the speeds 1 and 2, hence
    // "speed 2" in the expected list.
    entries.at(2).children.at(1).run();
    entries.at(3).run();
    EXPECT_EQ(m_panel.sent,
              (QStringList{QStringLiteral("toggleFavorite"), QStringLiteral("copyLink"),
                           QStringLiteral("speed 2 com.apple.Music A1"), QStringLiteral("openPlayer")}));
}
