/*
 * Checks what the compact rows of the notch panel show and where they draw it. Each test starts a
 * store, puts it into a state through the fixture, builds a NotchView around a given cut-out and
 * reaches the CompactRow or CompactHUD inside it. Contents are compared as short strings,
 * positions as item rectangles, and drawing by counting the inked pixels of a rendered image.
 * Several tests hold on to a row pointer while the store changes, which also proves that the row
 * is updated in place rather than replaced. Time comes from the fixture's clock, while artwork
 * decoding is waited for in real time.
 */
#include "Services/Activities/ActivityTimer.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Media/Artwork.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Media/LiveWaveformView.h"
#include "Ui/Notch/CompactButton.h"
#include "Ui/Notch/CompactHUD.h"
#include "Ui/Notch/CompactRow.h"
#include "Ui/Notch/NotchViewFixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QLocale>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using Item = CompactRow::Item;
using Kind = CompactRow::Item::Kind;
using Mode = CompactMode;

// Sets the default locale for one scope and puts the old one back on destruction, so a test that
// expects English texts does not affect the tests after it.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    // Has no initialiser on purpose: a default-constructed QLocale copies the current default, and
    // members are built before the constructor body runs, so this holds the locale from before
    // setDefault.
    QLocale m_previous;
};

// What a side shows, as "kind:text" items (lines joined by "/"), for comparing whole rows.
QStringList describe(const CompactRow::Side &side)
{
    // Keeps the order of the items, so a comparison also fails when the right items stand in the
    // wrong order.
    QStringList out;
    for (const Item &item : side.items) {
        switch (item.kind) {
        case Kind::symbol:
            out.append(QStringLiteral("symbol:") + item.symbol);
            break;
        case Kind::text:
            out.append(QStringLiteral("text:") + item.text);
            break;
        case Kind::artwork:
            out.append(QStringLiteral("artwork:%1").arg(item.size));
            break;
        case Kind::bars:
            out.append(item.playing ? QStringLiteral("bars:playing") : QStringLiteral("bars:paused"));
            break;
        case Kind::battery:
            out.append(QStringLiteral("battery:%1").arg(item.percent));
            break;
        // A stacked item becomes one string, so a timer line above a calendar line reads
        // "lines:timer 1:30/calendar in 1:01".
        case Kind::lines: {
            QStringList lines;
            for (const CompactRow::Line &line : item.lines) {
                lines.append(line.symbol + QLatin1Char(' ') + line.text);
            }
            out.append(QStringLiteral("lines:") + lines.join(QLatin1Char('/')));
            break;
        }
        }
    }
    return out;
}

class CompactRowsTest : public NotchViewFixture
{
public:
    // The panel as the window shows it, at its own size around the cut-out.
    std::unique_ptr<NotchView> makeView(const QSizeF &cutout = QSizeF(190, 32))
    {
        // The store has to be in its final state before this call, because the size is worked out
        // from it once and the view is not resized here afterwards.
        auto view = std::make_unique<NotchView>(*m_store, cutout);
        view->resize(NotchView::desiredSize(*m_store, cutout, std::nullopt).toSize());
        view->show();
        return view;
    }

    static CompactRow *row(const NotchView &view)
    {
        // Null when the panel has no compact button or when its row is of another type, so callers
        // assert on the result before using it.
        return view.compactButton() ? qobject_cast<CompactRow *>(view.compactButton()->row()) : nullptr;
    }

    // Sets only the duration and the time left; with the other fields at their defaults the row
    // shows the pause symbol. The fresh id makes each call a new timer.
    void pausedTimer(double remaining)
    {
        TimerState timer;
        timer.remaining = timer.duration = remaining;
        m_store->activities().timer().setState(timer, QUuid::createUuid());
    }

    // The date is fixed because the clock row prints it: 13 December 2026 is a Sunday, hence "13
    // Sun".
    void atLocalTime(QTime time) { m_time.setWallTime(QDateTime(QDate(2026, 12, 13), time, Qt::LocalTime)); }

    // One flat colour in a lossless format, so that the colour found in the decoded artwork can be
    // predicted exactly.
    static QByteArray png(const QColor &color)
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

} // namespace

TEST_F(CompactRowsTest, EachRowsTextsAroundTheNotchGap)
{
    // Times and day names follow the default locale, so it is pinned before any row is built; the
    // narrow no-break space before AM belongs to the English format.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        const char *name;
        std::function<void(CompactRowsTest &)> setUp;
        CompactActivity activity;
        QStringList leading;
        QStringList trailing;
    };
    using T = CompactRowsTest;
    // Running time is rounded up to whole seconds: 247.2 becomes 248, which is 4:08. Hours appear
    // only when needed, as 3725 seconds is 1:02:05. An event without a title gets a general name,
    // and one that has not started yet has "in" before its time.
    const Case cases[] = {
        {"clock", [](T &) {}, CompactActivity::clock, {"text:9:41\u202fAM"}, {"text:13 Sun"}},
        {"running timer", [](T &t) { t.runTimer(247.2); }, CompactActivity::timer, {"symbol:timer"}, {"text:4:08"}},
        {"paused timer",
         [](T &t) { t.pausedTimer(3725); },
         CompactActivity::timer,
         {"symbol:pause.fill"},
         {"text:1:02:05"}},
        {"current event",
         [](T &t) { t.showEvent(EventActivity::Phase::current, 125, QStringLiteral("Design review")); },
         CompactActivity::calendar,
         {"symbol:calendar.badge.clock", "text:Design review"},
         {"text:2:05"}},
        {"event starting soon without a title",
         [](T &t) { t.showEvent(EventActivity::Phase::startingSoon, 300, QString()); },
         CompactActivity::calendar,
         {"symbol:calendar", "text:Calendar event"},
         {"text:in 5:00"}},
        {"media alone",
         [](T &t) { t.play(track(QStringLiteral("Song"))); },
         CompactActivity::media,
         {"artwork:23"},
         {"bars:playing"}},
        {"paused media with a timer and an event beside it",
         [](T &t) {
             // Media keeps the row although a timer and an event are active as well; those two
             // move into stacked lines after the bars, 90 seconds as 1:30 and 61 as 1:01.
             t.play(track(QStringLiteral("Song"), false));
             t.runTimer(90);
             t.showEvent(EventActivity::Phase::startingSoon, 61);
         },
         CompactActivity::media,
         {"artwork:23"},
         {"bars:paused", "lines:timer 1:30/calendar in 1:01"}},
    };
    for (const Case &c : cases) {
        Preferences p = visiblePreferences();
        // The last case has paused media on the row, which this preference would otherwise be free
        // to hide.
        p.hidePausedMedia = false;
        startStore(p);
        atLocalTime(QTime(9, 41, 20));
        c.setUp(*this);
        // Checked before any text, so that a wrong choice of activity is reported as such and not
        // as a row of mismatched strings.
        ASSERT_EQ(m_store->compactActivity(), c.activity) << c.name;
        const auto view = makeView();
        CompactRow *shown = row(*view);
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(describe(shown->content().leading), c.leading) << c.name;
        EXPECT_EQ(describe(shown->content().trailing), c.trailing) << c.name;

        // The gap is exactly the notch's width and sits under it; each part keeps to its side.
        const QRectF gap = shown->gapRect().translated(shown->mapTo(view.get(), QPoint(0, 0)));
        // 190 is the default cut-out width of makeView. The gap was mapped into the view's
        // coordinates first, since the row is inset in the panel and its own x values say nothing
        // about the panel's centre.
        EXPECT_DOUBLE_EQ(gap.width(), 190) << c.name;
        EXPECT_NEAR(gap.center().x(), view->width() / 2.0, 0.5) << c.name;
        for (const QRectF &rect : shown->leadingItemRects()) {
            EXPECT_TRUE(shown->leadingRect().contains(rect)) << c.name;
        }
        // The items are pushed outwards: the first leading one starts at the row's left edge and
        // the last trailing one ends at its right edge, leaving spare room next to the notch.
        EXPECT_DOUBLE_EQ(shown->leadingItemRects().first().left(), 0) << c.name;
        for (const QRectF &rect : shown->trailingItemRects()) {
            EXPECT_TRUE(shown->trailingRect().contains(rect)) << c.name;
        }
        EXPECT_DOUBLE_EQ(shown->trailingItemRects().last().right(), shown->trailingRect().right()) << c.name;

        // Nothing is drawn over the notch; both sides draw.
        const QImage image = ViewRendering::renderOnPanel(*shown, shown->size());
        // Rounding the gap outwards to whole pixels can take in a column that partly belongs to a
        // side, so one column is trimmed at each end before demanding no ink.
        EXPECT_EQ(ViewRendering::inkCount(image, shown->gapRect().toAlignedRect().adjusted(1, 0, -1, 0)), 0) << c.name;
        EXPECT_GT(ViewRendering::inkCount(image, shown->leadingRect().toAlignedRect()), 0) << c.name;
        EXPECT_GT(ViewRendering::inkCount(image, shown->trailingRect().toAlignedRect()), 0) << c.name;
        m_store.reset();
    }
}

TEST_F(CompactRowsTest, TheCountdownsNextSecondReachesTheRowShowingIt)
{
    struct Case
    {
        const char *name;
        bool besideMedia;
        qint64 from;
        QStringList before;
        QStringList after;
        QString spoken;
    };
    // Covers both places where the countdown can stand, each with a tick that keeps the number of
    // digits (125 to 124) and one that loses a digit (600 to 599, so 10:00 becomes 9:59).
    const Case cases[] = {
        {"the calendar's own row", false, 125, {"text:2:05"}, {"text:2:04"}, "2:04"},
        {"a line beside paused media",
         true,
         125,
         {"bars:paused", "lines:calendar 2:05"},
         {"bars:paused", "lines:calendar 2:04"},
         "2:04"},
        // One digit fewer: the text narrows and what stands beside it moves.
        {"the calendar's own row, narrower", false, 600, {"text:10:00"}, {"text:9:59"}, "9:59"},
        {"a line beside paused media, narrower",
         true,
         600,
         {"bars:paused", "lines:calendar 10:00"},
         {"bars:paused", "lines:calendar 9:59"},
         "9:59"},
    };
    for (const Case &c : cases) {
        Preferences p = visiblePreferences();
        p.hidePausedMedia = false;
        startStore(p);
        if (c.besideMedia)
            play(track(QStringLiteral("Song"), false));
        showEvent(EventActivity::Phase::current, c.from);
        const auto view = makeView();
        view->show();
        // Kept as a raw pointer across the tick; comparing it with the row found afterwards shows
        // whether the row was rebuilt.
        CompactRow *before = row(*view);
        ASSERT_NE(before, nullptr) << c.name;
        EXPECT_EQ(describe(before->content().trailing), c.before) << c.name;

        // The same row takes the new text: nothing else of the panel is built again.
        showEvent(EventActivity::Phase::current, c.from - 1);
        EXPECT_EQ(row(*view), before) << c.name;
        EXPECT_EQ(describe(before->content().trailing), c.after) << c.name;
        EXPECT_TRUE(view->compactAccessibilityLabel().contains(c.spoken))
            << c.name << view->compactAccessibilityLabel().toStdString();

        // Where the row now draws its items and its bars is where a row made for this second
        // draws them, and it draws the same pixels.
        const auto fresh = makeView();
        // Both views now stand on the same store at the same second, one updated and one newly
        // built, so any difference comes from the update path.
        fresh->show();
        CompactRow *made = row(*fresh);
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_EQ(before->trailingItemRects(), made->trailingItemRects()) << c.name;
        EXPECT_EQ(before->leadingItemRects(), made->leadingItemRects()) << c.name;
        // Only the media row has bars. They are a child widget with a geometry of its own, which
        // must follow when the text beside them gets narrower.
        if (c.besideMedia) {
            ASSERT_NE(before->bars(), nullptr) << c.name;
            ASSERT_NE(made->bars(), nullptr) << c.name;
            EXPECT_EQ(before->bars()->geometry(), made->bars()->geometry()) << c.name;
        }
        // The grab includes child widgets, so stale pixels left by a partial repaint or a
        // misplaced child would show up here.
        EXPECT_EQ(before->grab().toImage(), made->grab().toImage()) << c.name;
    }
}

TEST_F(CompactRowsTest, TheCountdownsComingSecondsAreForeseenAsTheRowComesToShowThem)
{
    struct Case
    {
        const char *name;
        EventActivity::Phase phase;
        bool besideMedia;
    };
    const Case cases[] = {
        {"the calendar's own row", EventActivity::Phase::current, false},
        {"the calendar's own row before the event", EventActivity::Phase::startingSoon, false},
        {"a line beside paused media and a running timer", EventActivity::Phase::startingSoon, true},
    };
    // 125 seconds leave ample time, so the end of the event does not cut the list of foreseen
    // seconds short.
    constexpr qint64 From = 125;
    for (const Case &c : cases) {
        Preferences p = visiblePreferences();
        p.hidePausedMedia = false;
        startStore(p);
        if (c.besideMedia) {
            play(track(QStringLiteral("Song"), false));
            runTimer(90);
        }
        showEvent(c.phase, From);
        const auto view = makeView();
        view->show();
        CompactRow *shown = row(*view);
        ASSERT_NE(shown, nullptr) << c.name;
        // Taken once, before time moves, so the contents are true predictions from this moment's
        // mode, presence and clock.
        const QList<CompactRow::Content> upcoming = view->upcomingContents(view->compactButton()->mode(),
                                                                           m_store->compactPresence(), m_time.now());
        // An assertion rather than an expectation, because the loop below indexes into the list.
        ASSERT_EQ(upcoming.size(), CompactRow::MostPrepared) << c.name;
        for (int second = 1; second <= 3; ++second) {
            // The clock and the event move together: the foreseen rows were worked out from the
            // clock's time, and the third case also shows a running timer. Entry 0 is the row one
            // second on, with 124 seconds left.
            m_time.advanceSeconds(1);
            showEvent(c.phase, From - second);
            ASSERT_EQ(row(*view), shown) << c.name;
            EXPECT_TRUE(shown->content() == upcoming.at(second - 1))
                << c.name << " second " << second << ": "
                << describe(shown->content().trailing).join(u' ').toStdString() << " was foreseen as "
                << describe(upcoming.at(second - 1).trailing).join(u' ').toStdString();
        }
    }

    // A row that shows no countdown foresees none; nor does a countdown that is about to end.
    startStore(visiblePreferences());
    // With both active the timer holds the row, so the event's countdown is not on it and there is
    // nothing of it to foresee.
    runTimer(60);
    showEvent(EventActivity::Phase::current, 1);
    const auto view = makeView();
    ASSERT_EQ(m_store->compactActivity(), CompactActivity::timer);
    EXPECT_TRUE(
        view->upcomingContents(view->compactButton()->mode(), m_store->compactPresence(), m_time.now()).isEmpty());
    // A copy of the presence with the calendar forced onto the row, to reach the other empty case:
    // only 1 second is left, so no further countdown text follows.
    CompactPresence ending = m_store->compactPresence();
    ending.activity = CompactActivity::calendar;
    EXPECT_TRUE(
        view->upcomingContents(CompactMode::forActivity(CompactActivity::calendar), ending, m_time.now()).isEmpty());
}

TEST_F(CompactRowsTest, WithoutACutoutThePartsMeetInTheMiddle)
{
    startStore(visiblePreferences());
    runTimer(60);
    const auto view = makeView(QSizeF(0, 0));
    CompactRow *shown = row(*view);
    ASSERT_NE(shown, nullptr);
    // A gap of no width must leave the two sides touching, without falling back to some least
    // distance.
    EXPECT_DOUBLE_EQ(shown->gapRect().width(), 0);
    EXPECT_DOUBLE_EQ(shown->leadingRect().right(), shown->trailingRect().left());
}

TEST_F(CompactRowsTest, ClockFirstTicksOnTheNextMinuteThenEveryHalfMinute)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    startStore(visiblePreferences());
    atLocalTime(QTime(9, 41, 20));
    const auto view = makeView();
    // Looks the row up on each call, so the reading stays valid even if a tick replaces the row.
    const auto time = [&] { return row(*view)->content().leading.items.first().text; };
    EXPECT_EQ(time(), QStringLiteral("9:41\u202fAM"));
    // 20 seconds into the minute leave 40, and the first tick has to wait exactly that long.
    EXPECT_EQ(NotchView::untilNextMinute(m_time.now()), std::chrono::seconds(40));

    // Ticking 30 s after the row was built would still show 9:41 at 9:42:00.
    m_time.advance(std::chrono::milliseconds(39'999));
    EXPECT_EQ(time(), QStringLiteral("9:41\u202fAM"));
    m_time.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(time(), QStringLiteral("9:42\u202fAM"));
    // The pair of steps brackets the next change: 59 seconds on it is 9:42:59 and still the old
    // minute, one more second gives 9:43.
    m_time.advance(std::chrono::seconds(59));
    EXPECT_EQ(time(), QStringLiteral("9:42\u202fAM"));
    m_time.advance(std::chrono::seconds(1));
    EXPECT_EQ(time(), QStringLiteral("9:43\u202fAM"));
    // Nothing of the clock is pending once the panel is hidden.
    const int pending = m_time.pendingCount();
    // Exactly one pending entry may go, the clock's own tick; a tick left behind would keep waking
    // a panel nobody sees.
    view->hide();
    EXPECT_EQ(m_time.pendingCount(), pending - 1);
}

TEST_F(CompactRowsTest, HUDRowSplitsAroundTheCutoutAndRunsOnWithoutOne)
{
    // The same HUD is laid out twice. With a cut-out the panel is 430 wide and the HUD splits
    // around a gap of the same width as the notch; without one it is 310 wide and runs on in one
    // piece.
    for (const double cutoutWidth : {190.0, 0.0}) {
        startStore(visiblePreferences());
        showHUD(HUDKind::volume, QStringLiteral("Volume"), QStringLiteral("Speakers"));
        const auto view = makeView(QSizeF(cutoutWidth, cutoutWidth > 0 ? 32 : 0));
        EXPECT_EQ(view->width(), cutoutWidth > 0 ? 430 : 310);
        CompactHUD *hud = view->compactHUD();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->layout(), cutoutWidth > 0 ? CompactHUD::Layout::split : CompactHUD::Layout::continuous);
        EXPECT_DOUBLE_EQ(hud->centerGap(), cutoutWidth);
        // Inset 18 points on each side of the panel.
        EXPECT_EQ(hud->width(), view->width() - 2 * 18);
        m_store.reset();
    }
}

TEST_F(CompactRowsTest, PeekRowCutsLongTextsAndFallsBackToThePlayer)
{
    Preferences p = visiblePreferences();
    p.peekOnSongChange = true;
    startStore(p);
    play(track(QStringLiteral("First")));
    // Longer than the limit for a line: of the 120 letters 96 are kept, followed by one ellipsis
    // character. The wide letter also makes the text overflow its column, which the ink check
    // below relies on.
    MediaState next = track(QString(120, QLatin1Char('W')));
    // With no artist to show, the second line falls back to the player's name.
    next.artist.clear();
    play(next);
    ASSERT_TRUE(m_store->showsMediaPeek());
    const auto view = makeView(QSizeF(190, 32));
    CompactRow *shown = row(*view);
    ASSERT_NE(shown, nullptr);
    const CompactRow::Content &content = shown->content();
    EXPECT_EQ(content.layout, CompactRow::Content::Layout::below);
    // The cut-out is 32 high and 8 more separate it from the text, so nothing is laid out behind
    // the notch.
    EXPECT_DOUBLE_EQ(content.topPadding, 32 + 8);
    // In this layout everything is in the leading side: artwork, text column and bars, in that
    // order. The indexes used below depend on it.
    ASSERT_EQ(describe(content.leading).size(), 3);
    const Item &column = content.leading.items.at(1);
    EXPECT_EQ(column.lines.at(0).text, QString(96, QLatin1Char('W')) + QStringLiteral("\u2026"));
    EXPECT_EQ(column.lines.at(1).text, QStringLiteral("Music"));

    // The column takes the room between the artwork and the bars and draws nothing past it.
    const QList<QRectF> rects = shown->leadingItemRects();
    // Artwork and bars keep their widths with 10 points on either side of the column, and the
    // column takes whatever is left up to the row's right edge.
    EXPECT_DOUBLE_EQ(rects.at(0).width(), 36);
    EXPECT_DOUBLE_EQ(rects.at(1).left(), rects.at(0).right() + 10);
    EXPECT_DOUBLE_EQ(rects.at(2).left(), rects.at(1).right() + 10);
    EXPECT_DOUBLE_EQ(rects.at(2).right(), shown->width());
    const QImage image = ViewRendering::renderOnPanel(*shown, shown->size());
    const QRect ink = ViewRendering::inkBounds(image, QRect(QPoint(0, 0), shown->size()));
    EXPECT_LE(ink.right(), shown->width());
    EXPECT_GE(ink.top(), 32) << "the peek sits below the notch";
    // The playing bars are a live view in their slot.
    ASSERT_NE(shown->bars(), nullptr);
    EXPECT_EQ(shown->bars()->geometry(), rects.at(2).toAlignedRect());
    EXPECT_TRUE(shown->bars()->playing());

    // Without the playback indicator the column runs to the edge.
    p.showPlaybackIndicator = false;
    // The row pointer is not fetched again, so the existing row has to take the preference in,
    // drop its bars widget and widen the column.
    m_store->setPreferences(p);
    EXPECT_EQ(shown->content().leading.items.size(), 2);
    EXPECT_DOUBLE_EQ(shown->leadingItemRects().at(1).right(), shown->width());
    EXPECT_EQ(shown->bars(), nullptr);
}

TEST_F(CompactRowsTest, MediaArtworkIsDecodedOffTheMainThreadAndColoursTheAccent)
{
    Preferences p = visiblePreferences();
    p.musicColorAccent = true;
    startStore(p);
    MediaState state = track(QStringLiteral("Song"));
    state.artworkData = png(QColor(200, 40, 40));
    state.sourceBundleIdentifier = QStringLiteral("com.apple.Music");
    play(state);
    const auto view = makeView();
    CompactRow *shown = row(*view);
    ASSERT_NE(shown, nullptr);
    // While the bytes decode the row shows the placeholder in the accent preference's colour.
    const auto media = Mode::forActivity(CompactActivity::media);
    // Spins the event loop until the decoded result has been delivered; asking for the thumbnail
    // at once would find nothing yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isDecodingArtwork(); }, 5000));
    const std::optional<ArtworkThumbnail> thumbnail = view->compactArtwork(media);
    ASSERT_TRUE(thumbnail);
    // Each channel is scaled by 0.65 and lifted by 0.35, which keeps dark covers readable on the
    // panel: red goes from 200 to about 219 of 255, green and blue from 40 to about 115.
    const QColor tint = QColor::fromRgbF(float(200 * 0.65 / 255 + 0.35), float(40 * 0.65 / 255 + 0.35),
                                         float(40 * 0.65 / 255 + 0.35));
    EXPECT_EQ(thumbnail->color(), tint);
    const Item &artwork = shown->content().leading.items.first();
    EXPECT_EQ(artwork.thumbnail, thumbnail);
    EXPECT_EQ(artwork.text, QStringLiteral("com.apple.Music"));
    ASSERT_NE(shown->artwork(), nullptr);
    EXPECT_EQ(shown->artwork()->displayedThumbnail(), thumbnail);
    // Only the corner comes from the aligned rectangle. Rounding outwards could make that
    // rectangle a pixel larger than the artwork, so the size is given as 23 by 23.
    EXPECT_EQ(shown->artwork()->geometry(),
              QRect(shown->leadingItemRects().first().toAlignedRect().topLeft(), QSize(23, 23)));
    EXPECT_EQ(shown->content().trailing.items.first().color, tint);
    // Undecodable bytes leave the placeholder and the accent preference's colour.
    state.artworkData = QByteArray("not an image");
    // The title stays the same and only the bytes change, so this also shows that new artwork for
    // a known track is decoded again and that the old thumbnail does not linger.
    play(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isDecodingArtwork(); }, 5000));
    EXPECT_FALSE(shown->content().leading.items.first().thumbnail);
    EXPECT_EQ(shown->content().trailing.items.first().color, view->tint());
}

TEST_F(CompactRowsTest, TheLiveWaveformTakesTheBarsPlaceInTheMediaAndPeekRows)
{
    Preferences p = visiblePreferences();
    p.showLiveWaveform = true;
    p.peekOnSongChange = false;
    startStore(p);
    play(track(QStringLiteral("Song")));
    {
        // The inner scope destroys this view before a second store is started further down, since
        // the view works on the store it was built with.
        const auto view = makeView();
        CompactRow *shown = row(*view);
        ASSERT_NE(shown, nullptr);
        const Item &indicator = shown->content().trailing.items.first();
        ASSERT_EQ(indicator.kind, Kind::bars);
        // The item points at the store's own waveform panel, so the row shows that panel's levels
        // and not a copy. A row has either this view or the bars, which is why bars() is null.
        EXPECT_EQ(indicator.waveform, &m_store->waveformPanel());
        EXPECT_EQ(shown->bars(), nullptr);
        LiveWaveformView *waveform = shown->liveWaveform();
        ASSERT_NE(waveform, nullptr);
        EXPECT_EQ(waveform->geometry(), shown->trailingItemRects().first().toAlignedRect());
        EXPECT_EQ(waveform->size(), QSize(28, 20));
        EXPECT_EQ(waveform->color(), view->tint()) << "the media accent";
        EXPECT_EQ(waveform->accessibleName(), QStringLiteral("Playing")) << "no levels arrive without capture access";
        // Pausing changes the row's content, yet the waveform must be the same widget with only
        // its spoken name changed.
        play(track(QStringLiteral("Song"), false));
        ASSERT_EQ(shown->liveWaveform(), waveform) << "the view stays while the row changes";
        EXPECT_EQ(waveform->accessibleName(), QStringLiteral("Paused"));

        p.showLiveWaveform = false;
        m_store->setPreferences(p);
        EXPECT_EQ(shown->liveWaveform(), nullptr);
        EXPECT_NE(shown->bars(), nullptr);
        p.showLiveWaveform = true;
        m_store->setPreferences(p);
        // Fetched again because switching the preference off removed the earlier view, and the old
        // pointer must not be used any more.
        waveform = shown->liveWaveform();
        ASSERT_NE(waveform, nullptr);

        // It takes the pointer for its help text, yet a click on it still opens the panel.
        EXPECT_FALSE(waveform->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The point is the centre of the 28 by 20 view, so the click lands on the waveform itself
        // and must be passed on to open the panel.
        QTest::mouseClick(waveform, Qt::LeftButton, {}, QPoint(14, 10));
        EXPECT_TRUE(m_store->isExpanded());
    }

    // The song-change peek puts it after the text column.
    p.showLiveWaveform = true;
    p.peekOnSongChange = true;
    startStore(p);
    play(track(QStringLiteral("First")));
    play(track(QStringLiteral("Second")));
    ASSERT_TRUE(m_store->showsMediaPeek());
    const auto peekView = makeView();
    CompactRow *peek = row(*peekView);
    ASSERT_NE(peek, nullptr);
    ASSERT_NE(peek->liveWaveform(), nullptr);
    // Index 2 is the slot after the artwork and the text column; a peek keeps its indicator on the
    // leading side, unlike the plain media row above.
    EXPECT_EQ(peek->liveWaveform()->geometry(), peek->leadingItemRects().at(2).toAlignedRect());
}
