#include "Ui/Notch/NotchView.h"

#include "Models/Preferences.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Media/MediaController.h"
#include "Services/System/SystemController.h"
#include "Store/Store.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/NonFinite.h"
#include "TestSupport/PaintCount.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/SteppedAnimationClock.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Common/Compositor.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Notch/CompactButton.h"
#include "Ui/Notch/CompactHUD.h"
#include "Ui/Notch/CompactRow.h"
#include "Ui/Notch/ExpandedFrame.h"
#include "Ui/Notch/NotchViewFixture.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainterPath>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEffect>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using NotchViewTest = NotchViewFixture;

QList<QVariantAnimation *> runningAnimations(const QObject &view)
{
    QList<QVariantAnimation *> running;
    for (QVariantAnimation *animation : view.findChildren<QVariantAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running) {
            running.append(animation);
        }
    }
    return running;
}

// Calls `seen` for each event of `type` that reaches `watched` while it lives.
class EventSpy final : public QObject
{
public:
    EventSpy(QObject &watched, QEvent::Type type, std::function<void()> seen) : m_type(type), m_seen(std::move(seen))
    {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type) {
            m_seen();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// How long the view's running animations still take to the last one's end.
int remainingAnimationTime(const QObject &view)
{
    int longest = 0;
    for (const QVariantAnimation *animation : runningAnimations(view)) {
        longest = std::max(longest, animation->totalDuration() - animation->currentTime());
    }
    return longest;
}

// Waits out the view's running animations and the fades they end with; a loaded machine may
// run their last frame late.
template<class View> void settle(View &view)
{
    QTest::qWait(remainingAnimationTime(view) + 50);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return runningAnimations(view).isEmpty() && view.outgoingContent().isEmpty(); }, 5000))
        << "the view's animations never end";
}

// Steps the view's animations a frame at a time until they and the fades they end with are over.
template<class View> void settle(View &view, SteppedAnimationClock &clock)
{
    const auto settled = [&view] { return runningAnimations(view).isEmpty() && view.outgoingContent().isEmpty(); };
    int frames = 0;
    for (; !settled() && frames < 1000; ++frames) {
        clock.step();
    }
    EXPECT_TRUE(settled()) << "after " << frames << " frames " << runningAnimations(view).size()
                           << " animations still run and " << view.outgoingContent().size() << " pieces still leave";
}

// A view of the store filling a window on screen, as the panel holds it.
NotchView *showInWindow(QWidget &window, Store &store)
{
    auto *view = new NotchView(store, QSizeF(185, 38), &window);
    window.resize(500, 300);
    view->setGeometry(0, 0, 500, 300);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return view;
}

} // namespace

TEST_F(NotchViewTest, DesiredSizeOfTheCollapsedPanel)
{
    struct Case
    {
        const char *name;
        double notchWidth;
        QSizeF physical;
        bool hud;
        QSizeF expected;
    };
    const Case cases[] = {
        {"clock around a 185-point notch", 190, QSizeF(185, 38), false, QSizeF(345, 38)},
        {"clock without a notch", 190, QSizeF(0, 0), false, QSizeF(190, 32)},
        {"narrow preference still 160", 120, QSizeF(0, 0), false, QSizeF(160, 32)},
        {"negative and non-finite notch counts as none", 190, QSizeF(-20, NaN), false, QSizeF(190, 32)},
        {"HUD without a cut-out", 190, QSizeF(0, 0), true, QSizeF(310, 40)},
        {"HUD around a 200-point notch", 190, QSizeF(200, 32), true, QSizeF(440, 40)},
        {"HUD under a tall notch", 190, QSizeF(200, 44), true, QSizeF(440, 44)},
    };
    for (const Case &c : cases) {
        Preferences p;
        p.notchWidth = c.notchWidth;
        Store &store = startStore(p);
        if (c.hud) {
            showHUD();
        }
        EXPECT_EQ(NotchView::desiredSize(store, c.physical, std::nullopt), c.expected) << c.name;
        m_store.reset();
    }
}

TEST_F(NotchViewTest, DesiredSizeOfTheExpandedPanelFollowsTheTab)
{
    struct Case
    {
        const char *name;
        QString layout;
        std::optional<Tab> tab; // none: every tab switched off
        double expectedHeight;
    };
    const Case cases[] = {
        {"media", QStringLiteral("media"), Tab::media, 38 + 205},
        {"media in the duo layout", QStringLiteral("duo"), Tab::media, 38 + 240},
        {"calendar", QStringLiteral("media"), Tab::calendar, 38 + 235},
        {"files", QStringLiteral("media"), Tab::files, 38 + 260},
        {"timer", QStringLiteral("media"), Tab::timer, 38 + 260},
        {"no tab", QStringLiteral("media"), std::nullopt, 38 + 260},
    };
    for (const Case &c : cases) {
        Preferences p;
        p.expandedLayout = c.layout;
        p.enableFileTray = true;
        p.enableTimer = true;
        if (!c.tab) {
            p.enableMedia = p.enableCalendar = p.enableFileTray = p.enableTimer = false;
        }
        Store &store = startStore(p);
        if (c.tab) {
            ASSERT_TRUE(store.selectTab(*c.tab, false)) << c.name;
        }
        // Asked for the expanded size while the store is collapsed, and the other way round.
        EXPECT_EQ(NotchView::desiredSize(store, QSizeF(185, 38), true), QSizeF(440, c.expectedHeight)) << c.name;
        store.expand();
        EXPECT_EQ(NotchView::desiredSize(store, QSizeF(185, 38), std::nullopt), QSizeF(440, c.expectedHeight))
            << c.name;
        EXPECT_EQ(NotchView::desiredSize(store, QSizeF(185, 38), false), QSizeF(345, 38)) << c.name;
        m_store.reset();
    }
    // A very wide notch widens the expanded panel.
    Store &store = startStore();
    EXPECT_EQ(NotchView::desiredSize(store, QSizeF(400, 38), true).width(), 480);
}

TEST_F(NotchViewTest, WithoutAGivenCutoutTheStoresMeasuredNotchCounts)
{
    Store &store = startStore();
    store.setPhysicalNotchWidth(185);
    store.setPhysicalNotchHeight(38);
    EXPECT_EQ(NotchView::desiredSize(store, std::nullopt, std::nullopt), QSizeF(345, 38));
    // A simulated notch counts as a cut-out too.
    Preferences p = store.preferences();
    p.simulateNotch = true;
    store.setPreferences(p);
    EXPECT_EQ(NotchView::presentationCutout(store, QSizeF(0, 0)), QSizeF(190, 32));
    EXPECT_EQ(NotchView::desiredSize(store, QSizeF(0, 0), std::nullopt), QSizeF(350, 32));
}

TEST_F(NotchViewTest, SurfaceShapeFollowsExpansionAndTheCutout)
{
    struct Case
    {
        double cornerRadius;
        bool expanded;
        double expectedRadius;
    };
    const Case cases[] = {{10, false, 10}, {10, true, 24}, {30, false, 30}, {30, true, 30}};
    for (const Case &c : cases) {
        Preferences p;
        p.cornerRadius = c.cornerRadius;
        Store &store = startStore(p);
        if (c.expanded) {
            store.expand();
        }
        const NotchView attached(store, QSizeF(185, 38));
        EXPECT_EQ(attached.surfaceShape().radius, c.expectedRadius);
        EXPECT_FALSE(attached.surfaceShape().floating);
        const NotchView floating(store, QSizeF(0, 0));
        EXPECT_TRUE(floating.surfaceShape().floating);
        m_store.reset();
    }
}

TEST_F(NotchViewTest, DrawsTheBlackBodyAndTheHUDWhileCollapsed)
{
    // The idle clock would hide the whole surface; this test looks at the body itself.
    Preferences p;
    p.hideWhenIdle = false;
    Store &store = startStore(p);
    NotchView view(store, QSizeF(192, 38));
    view.resize(432, 40);
    EXPECT_EQ(view.compactHUD(), nullptr);

    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The body is opaque black in the middle and leaves the lower corners clear (the panel is
    // see-through there).
    EXPECT_EQ(image.pixelColor(216, 20), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 39).alpha(), 0);
    EXPECT_EQ(image.pixelColor(430, 39).alpha(), 0);

    showHUD();
    CompactHUD *hud = view.compactHUD();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->hud().title, QStringLiteral("Reminder"));
    EXPECT_EQ(hud->centerGap(), 192);
    EXPECT_EQ(hud->geometry(), QRect(18, 0, 432 - 36, 40));

    // Expanded panels do not show the compact HUD.
    store.expand();
    EXPECT_EQ(view.compactHUD(), nullptr);
}

TEST_F(NotchViewTest, DesiredSizeOfEveryCompactRow)
{
    struct Case
    {
        const char *name;
        std::function<void(NotchViewTest &)> setUp;
        QSizeF physical;
        bool simulateNotch;
        QSizeF expected;
    };
    const auto media = [](NotchViewTest &t) { t.play(track(QStringLiteral("A"))); };
    const auto mediaAndTimer = [](NotchViewTest &t) {
        t.play(track(QStringLiteral("A")));
        t.runTimer(90);
    };
    const auto mediaAndEvent = [](NotchViewTest &t) {
        t.play(track(QStringLiteral("A")));
        t.showEvent(EventActivity::Phase::current, 600);
    };
    const auto calendar = [](NotchViewTest &t) { t.showEvent(EventActivity::Phase::startingSoon, 300); };
    const auto timer = [](NotchViewTest &t) { t.runTimer(90); };
    const auto peek = [](NotchViewTest &t) {
        t.play(track(QStringLiteral("A")));
        t.play(track(QStringLiteral("B")));
    };
    const QSizeF none(0, 0);
    const QSizeF notch(185, 38);
    const Case cases[] = {
        {"media alone without a notch", media, none, false, QSizeF(250, 32)},
        {"media alone around a notch", media, notch, false, QSizeF(325, 38)},
        {"media alone, simulated notch", media, none, true, QSizeF(330, 32)},
        {"media with the timer", mediaAndTimer, notch, false, QSizeF(405, 38)},
        {"media with an event", mediaAndEvent, none, false, QSizeF(300, 32)},
        {"calendar without a notch", calendar, none, false, QSizeF(300, 32)},
        {"calendar around a notch", calendar, notch, false, QSizeF(385, 38)},
        {"timer without a notch", timer, none, false, QSizeF(250, 32)},
        {"timer around a notch", timer, notch, false, QSizeF(330, 38)},
        {"timer, simulated notch", timer, none, true, QSizeF(335, 32)},
        {"peek under a notch", peek, notch, false, QSizeF(360, 94)},
        {"peek without a notch", peek, none, false, QSizeF(360, 56)},
        {"peek, simulated notch", peek, none, true, QSizeF(360, 88)},
    };
    for (const Case &c : cases) {
        Preferences p = visiblePreferences();
        p.peekOnSongChange = true;
        p.simulateNotch = c.simulateNotch;
        startStore(p);
        c.setUp(*this);
        EXPECT_EQ(NotchView::desiredSize(*m_store, c.physical, std::nullopt), c.expected) << c.name;
        m_store.reset();
    }
}

TEST_F(NotchViewTest, CompactModeTakesTheHUDThenThePeekThenTheActivity)
{
    Preferences p = visiblePreferences();
    p.peekOnSongChange = true;
    Store &store = startStore(p);
    NotchView view(store, QSizeF(185, 38));
    EXPECT_EQ(view.compactMode(), CompactMode::forActivity(CompactActivity::clock));

    play(track(QStringLiteral("A")));
    EXPECT_EQ(view.compactMode(), CompactMode::forActivity(CompactActivity::media));
    play(track(QStringLiteral("B")));
    ASSERT_TRUE(store.showsMediaPeek());
    EXPECT_EQ(view.compactMode(), CompactMode::peek());
    showHUD(HUDKind::volume);
    EXPECT_EQ(view.compactMode(), CompactMode::forHUD(HUDKind::volume));
    EXPECT_EQ(view.panelMode(), PanelMode::compactMode(CompactMode::forHUD(HUDKind::volume)));

    const PanelPresentation presentation = view.panelPresentation();
    EXPECT_TRUE(presentation.mediaAvailable);
    EXPECT_FALSE(presentation.timerAvailable);
    EXPECT_FALSE(presentation.calendarAvailable);
    EXPECT_TRUE(presentation.calendarDetailsVisible);
    EXPECT_TRUE(presentation.peekEnabled);
    EXPECT_EQ(presentation.hud, HUDKind::volume);

    store.expand();
    EXPECT_EQ(view.panelMode(), PanelMode::expandedMode());
    ASSERT_NE(view.expandedFrame(), nullptr);
    EXPECT_EQ(view.compactButton(), nullptr);
}

TEST_F(NotchViewTest, DuoNeedsTheLayoutTheMediaTabAndBothFeatures)
{
    struct Case
    {
        const char *name;
        const char *layout;
        bool calendar;
        bool media;
        bool expected;
    };
    const Case cases[] = {
        {"duo", "duo", true, true, true},
        {"duo without the calendar", "duo", false, true, false},
        {"duo without media", "duo", true, false, false},
        {"media layout", "media", true, true, false},
    };
    for (const Case &c : cases) {
        Preferences p = visiblePreferences();
        p.expandedLayout = QString::fromLatin1(c.layout);
        p.enableCalendar = c.calendar;
        p.enableMedia = c.media;
        Store &store = startStore(p);
        const NotchView view(store, QSizeF(185, 38));
        EXPECT_EQ(view.showsDuo(), c.expected) << c.name;
        // The expanded height follows the layout preference alone.
        if (c.media && std::string_view(c.layout) == "duo") {
            EXPECT_EQ(NotchView::desiredSize(store, QSizeF(185, 38), true).height(), 38 + 240) << c.name;
        }
        m_store.reset();
    }
}

TEST_F(NotchViewTest, SettledPresentationFollowsImmediateMotion)
{
    // Reduce motion from the start: immediate always, settled only after the first change.
    Preferences p = visiblePreferences();
    p.reduceMotion = true;
    Store &store = startStore(p);
    NotchView view(store, QSizeF(185, 38));
    EXPECT_TRUE(view.panelPresentation().immediate);
    EXPECT_FALSE(view.settledPresentation().has_value());
    store.expand();
    EXPECT_EQ(view.settledPresentation(), PanelMode::expandedMode());
    store.collapse();
    EXPECT_EQ(view.settledPresentation(), PanelMode::compactMode(view.compactMode()));
    // Without animation the old content is gone at once.
    EXPECT_TRUE(view.outgoingContent().isEmpty());

    // Animated motion forgets the settled mode on the next change.
    Preferences animated = store.preferences();
    animated.reduceMotion = false;
    store.setPreferences(animated);
    EXPECT_TRUE(view.settledPresentation().has_value());
    store.expand();
    EXPECT_FALSE(view.settledPresentation().has_value());
    EXPECT_FALSE(view.panelPresentation().immediate);
    EXPECT_EQ(view.outgoingContent().size(), 1);

    // An instant HUD appearing while collapsed makes motion immediate and settles its mode.
    store.collapse();
    animated.hudSpeed = QStringLiteral("instant");
    store.setPreferences(animated);
    showHUD(HUDKind::volume);
    EXPECT_TRUE(view.usesImmediateMotion());
    EXPECT_EQ(view.settledPresentation(), PanelMode::compactMode(CompactMode::forHUD(HUDKind::volume)));
    EXPECT_TRUE(view.panelPresentation().immediate);
}

TEST_F(NotchViewTest, OutgoingContentFollowsTheFadeRules)
{
    Store &store = startStore(visiblePreferences());
    // The media row is the first content, so it is on screen at full opacity.
    play(track(QStringLiteral("A")));
    NotchView view(store, QSizeF(185, 38));
    view.resize(500, 300);
    ASSERT_EQ(view.compactMode(), CompactMode::forActivity(CompactActivity::media));
    EXPECT_DOUBLE_EQ(*view.drawnOpacity(view.compactButton()), 1);

    store.expand();
    const QList<QWidget *> outgoing = view.outgoingContent();
    ASSERT_EQ(outgoing.size(), 1);
    QWidget *mediaRow = outgoing.first();
    ASSERT_EQ(qobject_cast<CompactButton *>(mediaRow)->mode(), CompactMode::forActivity(CompactActivity::media));
    // The leaving row fades from where it was and takes no input.
    EXPECT_GT(*view.drawnOpacity(mediaRow), 0);
    EXPECT_TRUE(mediaRow->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(mediaRow->isEnabled());
    // The incoming expanded content starts clear and waits for the panel to grow.
    EXPECT_DOUBLE_EQ(*view.drawnOpacity(view.expandedFrame()), 0);

    // Media that goes away during the fade is no longer drawn at all.
    MediaState gone;
    play(gone);
    EXPECT_DOUBLE_EQ(*view.drawnOpacity(mediaRow), 0);
    EXPECT_EQ(qobject_cast<CompactButton *>(mediaRow)->row(), nullptr);
}

TEST_F(NotchViewTest, CompactRowsAreDrawnOnlyWhileTheirModeMayShow)
{
    Preferences p = visiblePreferences();
    p.musicColorAccent = false;
    Store &store = startStore(p);
    NotchView view(store, QSizeF(185, 38));
    using Mode = CompactMode;
    const Mode media = Mode::forActivity(CompactActivity::media);
    const Mode timer = Mode::forActivity(CompactActivity::timer);
    const Mode calendar = Mode::forActivity(CompactActivity::calendar);

    EXPECT_FALSE(view.compactRow(media).has_value());
    EXPECT_FALSE(view.compactRow(Mode::peek()).has_value());
    EXPECT_FALSE(view.compactRow(timer).has_value());
    EXPECT_FALSE(view.compactRow(calendar).has_value());
    EXPECT_FALSE(view.compactRow(Mode::forHUD(HUDKind::volume)).has_value());
    EXPECT_EQ(view.compactRow(Mode::forActivity(CompactActivity::clock))->horizontalPadding, 16);

    play(track(QStringLiteral("A")));
    runTimer(30);
    showEvent(EventActivity::Phase::current, 60);
    showHUD(HUDKind::brightness);
    EXPECT_EQ(view.compactRow(media)->horizontalPadding, 15);
    EXPECT_EQ(view.compactRow(Mode::peek())->horizontalPadding, 18);
    EXPECT_EQ(view.compactRow(timer)->horizontalPadding, 18);
    EXPECT_EQ(view.compactRow(calendar)->horizontalPadding, 16);
    EXPECT_EQ(view.compactRow(Mode::forHUD(HUDKind::brightness)),
              (NotchView::CompactRowShape{NotchView::CompactRowShape::Kind::hud, 18}));
    // A row built for a HUD of another kind draws nothing.
    EXPECT_FALSE(view.compactRow(Mode::forHUD(HUDKind::volume)).has_value());
    ASSERT_NE(view.compactHUD(), nullptr);

    // Artwork is decoded for the media row and the peek only.
    MediaState withArt = track(QStringLiteral("A"));
    withArt.artworkData = QByteArray("png");
    play(withArt);
    EXPECT_EQ(view.compactArtworkData(media), QByteArray("png"));
    EXPECT_EQ(view.compactArtworkData(Mode::peek()), QByteArray("png"));
    EXPECT_FALSE(view.compactArtworkData(timer).has_value());

    // The media accent takes the artwork's colour only under the music-colour preference.
    EXPECT_EQ(view.mediaAccent(QColor(10, 20, 30)), view.tint());
    p.musicColorAccent = true;
    store.setPreferences(p);
    EXPECT_EQ(view.mediaAccent(QColor(10, 20, 30)), QColor(10, 20, 30));
    EXPECT_EQ(view.mediaAccent(std::nullopt), view.tint());
}

TEST_F(NotchViewTest, IdlePanelHidesTheWholeSurface)
{
    Preferences p;
    p.hideWhenIdle = true;
    p.showContrastOutline = true;
    Store &store = startStore(p);
    ASSERT_TRUE(store.hidesCompactWhenIdle());
    NotchView view(store, QSizeF(185, 38));
    view.resize(345, 38);
    EXPECT_DOUBLE_EQ(view.surfaceOpacity(), 0);
    // Nothing is drawn for the idle clock, background and outline included, at its full size.
    EXPECT_FALSE(view.compactRow(view.compactMode()).has_value());
    const QImage image = render(view);
    for (const QPoint point : {QPoint(172, 19), QPoint(20, 2), QPoint(172, 37)}) {
        EXPECT_EQ(image.pixelColor(point).alpha(), 0) << point.x() << "," << point.y();
    }
    ASSERT_NE(view.compactButton(), nullptr);
    EXPECT_EQ(view.compactButton()->geometry(), QRect(0, 0, 345, 38));

    showHUD();
    EXPECT_DOUBLE_EQ(view.surfaceOpacity(), 1);
    EXPECT_EQ(render(view).pixelColor(172, 19), QColor(Qt::black));
}

TEST_F(NotchViewTest, OutlineStrengthFollowsContrast)
{
    using C = NotchView::Contrast;
    struct Case
    {
        const char *name;
        bool preference;
        C contrast;
        bool expanded;
        double alpha;
        double width;
        bool clipped;
    };
    const Case cases[] = {
        {"increased contrast", false, C::increased, false, 1.0, 2, true},
        {"increased contrast with the preference", true, C::increased, true, 1.0, 2, true},
        {"preference, standard contrast", true, C::standard, false, 0.45, 2, true},
        {"faint edge, expanded", false, C::standard, true, 0.085, 0.6, false},
        {"faint edge, collapsed", false, C::standard, false, 0.035, 0.6, false},
    };
    for (const Case &c : cases) {
        const NotchView::Outline outline = NotchView::outlineFor(c.preference, c.contrast, c.expanded);
        EXPECT_NEAR(outline.color.alphaF(), c.alpha, 0.002) << c.name;
        EXPECT_EQ(outline.color.rgb() & 0xFFFFFF, 0xFFFFFFu) << c.name;
        EXPECT_EQ(outline.width, c.width) << c.name;
        EXPECT_EQ(outline.clipped, c.clipped) << c.name;
    }

    // The strong outline shows as a bright rim inside the body.
    Preferences p = visiblePreferences();
    Store &store = startStore(p);
    NotchView view(store, QSizeF(0, 0));
    view.resize(190, 32);
    EXPECT_LT(qGray(render(view).pixel(95, 31)), 40);
    view.setContrast(C::increased);
    EXPECT_GT(qGray(render(view).pixel(95, 31)), 180);
}

TEST_F(NotchViewTest, SurfacePixelsShowTheShape)
{
    Preferences p = visiblePreferences();
    p.cornerRadius = 10;
    Store &store = startStore(p);

    // Floating (no notch): clear rounded corners, opaque black body.
    NotchView floating(store, QSizeF(0, 0));
    floating.resize(190, 32);
    QImage image = render(floating);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(189, 31).alpha(), 0);
    EXPECT_EQ(image.pixelColor(95, 16), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(20, 1).alpha(), 255);

    // Attached: the top edge spans the full width, the walls stand inside by the flare.
    NotchView attached(store, QSizeF(185, 38));
    attached.resize(345, 38);
    image = render(attached);
    const NotchShape::Attached metrics = NotchShape::attachedMetrics(QRectF(0, 0, 345, 38), 10);
    const int inside = int(std::ceil(metrics.flare)) + 1;
    EXPECT_GT(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(image.pixelColor(344, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(10, 0).alpha(), 255);
    EXPECT_EQ(image.pixelColor(334, 0).alpha(), 255);
    EXPECT_EQ(image.pixelColor(1, 20).alpha(), 0);
    EXPECT_EQ(image.pixelColor(343, 20).alpha(), 0);
    EXPECT_EQ(image.pixelColor(inside, 20).alpha(), 255);
    EXPECT_EQ(image.pixelColor(inside, 37).alpha(), 0); // the rounded lower corner

    // Expanded: the radius is at least 24; with 10 this point would be inside the body.
    store.expand();
    attached.resize(440, 243);
    EXPECT_GE(attached.surfaceShape().radius, 24);
    image = render(attached);
    EXPECT_EQ(image.pixelColor(14, 238).alpha(), 0);
    EXPECT_EQ(image.pixelColor(220, 200).alpha(), 255);
}

TEST_F(NotchViewTest, WindowMaskFollowsTheShapeWithoutACompositor)
{
    Store &store = startStore(visiblePreferences());
    const NotchShape shape{20, true};
    const QRegion region = NotchView::maskRegion(shape, QSize(190, 32));
    EXPECT_TRUE(region.contains(QPoint(95, 16)));
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(189, 31)));
    EXPECT_TRUE(NotchView::maskRegion(shape, QSize()).isEmpty());

    Compositor::Shaping shaping = Compositor::Shaping::mask;
    Compositor::setProbe([&shaping] { return shaping; });
    {
        // The off-screen platform keeps the mask on the widget but cannot apply it.
        const ExpectQtMessage unsupported(QStringLiteral("This plugin does not support setting window masks"));
        QWidget window;
        auto *view = new NotchView(store, QSizeF(0, 0), &window);
        window.resize(190, 32);
        view->setGeometry(0, 0, 190, 32);
        window.show();
        EXPECT_EQ(window.mask(), region);
        // Hit testing uses the same outline.
        EXPECT_TRUE(view->containsPoint(QPointF(95, 16)));
        EXPECT_FALSE(view->containsPoint(QPointF(0.5, 0.5)));

        shaping = Compositor::Shaping::translucent;
        view->resize(190, 31);
        EXPECT_TRUE(window.mask().isEmpty());
    }
    Compositor::setProbe(nullptr);
}

TEST_F(NotchViewTest, DuringAnAnimationTheBodyFillsOnlyTheFrameOfTheMoment)
{
    Store &store = startStore(visiblePreferences());
    play(track(QStringLiteral("A")));
    Compositor::setProbe([] { return Compositor::Shaping::mask; });
    {
        const ExpectQtMessage unsupported(QStringLiteral("This plugin does not support setting window masks"));
        QWidget window;
        auto *view = new NotchView(store, QSizeF(185, 38), &window);
        window.resize(440, 243);
        view->setGeometry(0, 0, 440, 243);
        window.show();
        ASSERT_NE(view->compactButton(), nullptr);
        const int contentWidth = view->compactButton()->width();
        ASSERT_GT(contentWidth, 240);

        // The window keeps its size; the body, its mask and its hit area are the frame shown.
        const QRectF shown(100, 0, 240, 30);
        view->setShownRect(shown);
        EXPECT_EQ(view->bodyRect(), shown);
        EXPECT_EQ(view->surfacePath().boundingRect(), shown);
        EXPECT_EQ(window.mask().boundingRect(), QRect(100, 0, 240, 30));
        EXPECT_TRUE(view->containsPoint(QPointF(220, 15)));
        EXPECT_FALSE(view->containsPoint(QPointF(50, 15)));
        QImage image = render(*view);
        EXPECT_EQ(image.pixelColor(220, 20), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(50, 20).alpha(), 0);
        EXPECT_EQ(image.pixelColor(220, 100).alpha(), 0);
        // The content stays at its own size, centred under the notch, and shows only inside the body.
        EXPECT_EQ(view->compactButton()->width(), contentWidth);
        EXPECT_EQ(view->compactButton()->geometry().center().x(), 219);
        EXPECT_EQ(view->compactButton()->mask().boundingRect().width(), 240);

        // A frame between whole pixels is drawn on whole pixels, as the window was.
        view->setShownRect(QRectF(60.4, 0, 320.2, 120.6));
        EXPECT_EQ(view->bodyRect(), QRectF(60, 0, 320, 121));
        // A frame that moves the body by less than a pixel draws nothing again.
        QCoreApplication::processEvents();
        int paints = 0;
        EventSpy spy(*view, QEvent::Paint, [&paints] { ++paints; });
        view->setShownRect(QRectF(60.3, 0, 320.1, 120.7));
        QCoreApplication::processEvents();
        EXPECT_EQ(view->bodyRect(), QRectF(60, 0, 320, 121));
        EXPECT_EQ(paints, 0);
        view->setShownRect(QRectF(59.4, 0, 322, 122));
        QCoreApplication::processEvents();
        EXPECT_GT(paints, 0) << "a frame that moves the body by a pixel is drawn";

        // Back to the whole view.
        view->setShownRect(std::nullopt);
        EXPECT_EQ(view->bodyRect(), QRectF(0, 0, 440, 243));
        EXPECT_EQ(window.mask().boundingRect(), QRect(0, 0, 440, 243));
        EXPECT_TRUE(view->compactButton()->mask().isEmpty());
        image = render(*view);
        EXPECT_EQ(image.pixelColor(50, 200), QColor(Qt::black));
    }
    Compositor::setProbe(nullptr);
}

TEST_F(NotchViewTest, FadingContentIsAStillWhileTheSettledRowPaintsItself)
{
    Store &store = startStore(visiblePreferences());
    play(track(QStringLiteral("A")));
    QWidget window;
    NotchView *view = showInWindow(window, store);
    CompactButton *row = view->compactButton();
    ASSERT_NE(row, nullptr);
    // The settled row paints itself, and its bars paint the body's black themselves.
    EXPECT_TRUE(row->updatesEnabled());
    AudioBars *bars = row->findChild<AudioBars *>();
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->backdrop(), QColor(Qt::black));

    store.expand();
    EXPECT_EQ(bars->backdrop(), std::nullopt) << "a leaving row's bars are drawn over what lies beneath";
    // From the first frame, leaving and arriving content is drawn by the view from stills,
    // through no graphics effect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->outgoingContent().isEmpty() && !row->updatesEnabled(); }, 5000))
        << "the leaving row never became a still";
    EXPECT_FALSE(view->expandedFrame()->updatesEnabled());
    EXPECT_TRUE(view->findChildren<QGraphicsEffect *>().isEmpty());

    settle(*view);
    ExpandedFrame *frame = view->expandedFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->updatesEnabled());
    EXPECT_DOUBLE_EQ(*view->drawnOpacity(frame), 1);

    // The settled expanded media section's bars stand on the body's black as the row's did; a
    // section fading out or in, or the whole content leaving, is drawn over what lies beneath.
    const auto sectionBars = [frame] {
        return frame->section() ? frame->section()->findChild<AudioBars *>() : nullptr;
    };
    AudioBars *expandedBars = sectionBars();
    ASSERT_NE(expandedBars, nullptr);
    EXPECT_EQ(expandedBars->backdrop(), QColor(Qt::black));
    ASSERT_TRUE(store.selectTab(Tab::calendar, false));
    ASSERT_EQ(frame->outgoingSection(), expandedBars->parentWidget()->parentWidget());
    EXPECT_EQ(expandedBars->backdrop(), std::nullopt) << "the leaving media section";
    settle(*view);
    ASSERT_TRUE(store.selectTab(Tab::media, false));
    expandedBars = sectionBars();
    ASSERT_NE(expandedBars, nullptr);
    EXPECT_EQ(expandedBars->backdrop(), std::nullopt) << "the arriving media section";
    settle(*view);
    EXPECT_EQ(expandedBars->backdrop(), QColor(Qt::black)) << "the media section once it has arrived";
    store.collapse();
    EXPECT_EQ(expandedBars->backdrop(), std::nullopt) << "the leaving expanded content";
}

TEST_F(NotchViewTest, ContentLeavingAsTheBodyStartsToMoveIsAStillFromTheFirstFrame)
{
    Store &store = startStore(visiblePreferences());
    play(track(QStringLiteral("A")));
    QWidget window;
    NotchView *view = showInWindow(window, store);
    store.expand();
    settle(*view);
    ExpandedFrame *frame = view->expandedFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->updatesEnabled());
    const QList<IconButton *> buttons = frame->findChildren<IconButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    PaintCount buttonPaints(*buttons.first());

    // The collapse, then the first frame of the shrinking body, before the content starts to fade.
    store.collapse();
    ASSERT_TRUE(view->outgoingContent().contains(frame));
    view->setShownRect(QRectF(view->rect()).adjusted(0, 0, 0, -2));
    EXPECT_FALSE(frame->updatesEnabled()) << "the leaving content paints itself into the first frame";
    EXPECT_DOUBLE_EQ(view->drawnOpacity(frame).value_or(0), 1);
    // Its still was rendered once; the view draws that still, not the content.
    const int rendered = buttonPaints.count;
    view->repaint();
    EXPECT_EQ(buttonPaints.count, rendered);

    // Content that stays as the body moves keeps painting itself.
    view->setShownRect(std::nullopt);
    settle(*view);
    CompactButton *row = view->compactButton();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->updatesEnabled());
    view->setShownRect(QRectF(view->rect()).adjusted(10, 0, -10, -2));
    EXPECT_TRUE(row->updatesEnabled());
    view->setShownRect(std::nullopt);
}

TEST_F(NotchViewTest, ContentThatArrivesWhileTheBodyMovesStaysAStillUntilTheBodyStops)
{
    Store &store = startStore(visiblePreferences());
    play(track(QStringLiteral("A")));
    QWidget window;
    NotchView *view = showInWindow(window, store);
    store.expand();
    settle(*view);

    // The body still moves when the row has faded in: the frames cross it, and it is its still.
    view->setShownRect(QRectF(40, 0, 420, 120));
    store.collapse();
    settle(*view);
    CompactButton *row = view->compactButton();
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(*view->drawnOpacity(row), 1);
    EXPECT_FALSE(row->updatesEnabled());
    view->setShownRect(QRectF(60, 0, 380, 60));
    EXPECT_FALSE(row->updatesEnabled());

    // Once the body stops the row paints itself, also where the body rests inside a window kept
    // larger than it; a move from there holds no content that has arrived.
    view->setShownRect(QRectF(60, 0, 380, 60), false);
    EXPECT_TRUE(row->updatesEnabled());
    EXPECT_EQ(view->bodyRect(), QRectF(60, 0, 380, 60));
    view->setShownRect(QRectF(50, 0, 400, 90));
    EXPECT_TRUE(row->updatesEnabled());
    view->setShownRect(std::nullopt);
    EXPECT_TRUE(row->updatesEnabled());

    // A body that stops before the leaving content has gone: once it has, the row's bars stand
    // on the body's black.
    store.expand();
    settle(*view);
    view->setShownRect(QRectF(40, 0, 420, 120));
    store.collapse();
    view->setShownRect(std::nullopt);
    ASSERT_FALSE(view->outgoingContent().isEmpty());
    settle(*view);
    AudioBars *bars = view->compactButton()->findChild<AudioBars *>();
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->backdrop(), QColor(Qt::black));
}

TEST_F(NotchViewTest, ToggledBackTheSameContentShowsAgainWithTheStillsOfWhatItShows)
{
    // Which stills a fade takes depends on the frames it shows, so they come from a clock the
    // test steps: on the wall clock a loaded machine's late first frame lands at a fade's end,
    // and the fade shows, and takes, nothing.
    SteppedAnimationClock clock;
    Store &store = startStore(visiblePreferences());
    play(track(QStringLiteral("A")));
    QWidget window;
    NotchView *view = showInWindow(window, store);
    const auto toggle = [&](bool expand) {
        expand ? store.expand() : store.collapse();
        settle(*view, clock);
    };
    toggle(true);
    ExpandedFrame *frame = view->expandedFrame();
    ASSERT_NE(frame, nullptr);
    toggle(false);
    CompactButton *row = view->compactButton();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(view->keptContent(), QList<QWidget *>{frame}) << "the collapsed panel keeps the expanded content";
    EXPECT_TRUE(frame->isHidden());
    const quint64 builds = view->contentBuilds();
    quint64 takes = view->stillTakes();

    toggle(true);
    EXPECT_EQ(view->expandedFrame(), frame);
    EXPECT_EQ(view->keptContent(), QList<QWidget *>{row});
    toggle(false);
    EXPECT_EQ(view->compactButton(), row);
    EXPECT_TRUE(row->isEnabled());
    EXPECT_EQ(view->contentBuilds(), builds) << "nothing is built again for the same content";
    // The row's stills (as it leaves and as it comes back) are its last ones. The expanded
    // content reads the services and the time while hidden: it is taken again as it arrives and
    // as it leaves.
    EXPECT_EQ(view->stillTakes() - takes, 2u);

    // Taken again, but into pixels the view holds already: new memory on every toggle is
    // hundreds of page faults for the kernel each time.
    const quint64 allocations = view->stillAllocations();
    toggle(true);
    toggle(false);
    EXPECT_EQ(view->stillAllocations(), allocations) << "an expand and a collapse took stills in new pixels";

    // Pausing changes what the row shows: both of its stills are taken again, once.
    play(track(QStringLiteral("A"), false));
    takes = view->stillTakes();
    toggle(true);
    toggle(false);
    EXPECT_EQ(view->stillTakes() - takes, 4u);
    takes = view->stillTakes();
    toggle(true);
    toggle(false);
    EXPECT_EQ(view->stillTakes() - takes, 2u);
    EXPECT_EQ(view->contentBuilds(), builds);
    EXPECT_EQ(view->compactButton(), row);

    // Another mode is other content: the clock row is built for it.
    store.expand();
    play(MediaState());
    settle(*view, clock);
    toggle(false);
    ASSERT_EQ(view->compactMode(), CompactMode::forActivity(CompactActivity::clock));
    EXPECT_NE(view->compactButton(), row);
    EXPECT_EQ(view->contentBuilds(), builds + 1);
    EXPECT_EQ(view->expandedFrame(), nullptr);
    EXPECT_EQ(view->keptContent().size(), 2) << "one expanded piece and one row are kept at most";
}

TEST_F(NotchViewTest, WithACompositorOnlyInputIsCutToTheShape)
{
    Store &store = startStore(visiblePreferences());
    Compositor::Shaping shaping = Compositor::Shaping::translucent;
    Compositor::setProbe([&shaping] { return shaping; });
    QList<QRegion> given;
    Compositor::setInputRegionHook([&given](QWidget *, const QRegion &region) { given.append(region); });
    {
        const ExpectQtMessage unsupported(QStringLiteral("This plugin does not support setting window masks"));
        QWidget window;
        auto *view = new NotchView(store, QSizeF(0, 0), &window);
        window.resize(200, 40);
        view->setGeometry(5, 0, 190, 32);
        window.show();
        // The clear corners are drawn by the compositor, so the window keeps no mask; its input
        // follows the outline, in the window's coordinates.
        EXPECT_TRUE(window.mask().isEmpty());
        ASSERT_EQ(given.size(), 1);
        EXPECT_EQ(given.last(), NotchView::maskRegion(NotchShape{20, true}, QSize(190, 32)).translated(5, 0));
        EXPECT_FALSE(given.last().contains(QPoint(5, 0)));

        // An unchanged outline is not sent again; a new size is.
        view->move(5, 0);
        EXPECT_EQ(given.size(), 1);
        view->resize(190, 30);
        ASSERT_EQ(given.size(), 2);
        EXPECT_EQ(given.last().boundingRect(), QRect(5, 0, 190, 30));

        // Once the compositor goes, the window is masked and input is the mask's again.
        shaping = Compositor::Shaping::mask;
        view->resize(190, 32);
        ASSERT_EQ(given.size(), 3);
        EXPECT_TRUE(given.last().isEmpty());
        EXPECT_FALSE(window.mask().isEmpty());
    }
    Compositor::setInputRegionHook(nullptr);
    Compositor::setProbe(nullptr);
}

TEST_F(NotchViewTest, ClickOpensOnlyFromTheCurrentCollapsedMode)
{
    Store &store = startStore(visiblePreferences());
    NotchView view(store, QSizeF(185, 38));
    view.resize(345, 38);
    CompactButton *clock = view.compactButton();
    ASSERT_NE(clock, nullptr);
    runTimer(60);
    ASSERT_NE(view.compactButton(), clock);
    // The leaving clock button ignores the click.
    clock->click();
    EXPECT_FALSE(store.isExpanded());
    view.compactButton()->click();
    EXPECT_TRUE(store.isExpanded());
    EXPECT_EQ(store.visibleTab(), Tab::timer);

    // Escape collapses.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    EXPECT_FALSE(store.isExpanded());
}

TEST_F(NotchViewTest, SpokenLabels)
{
    struct Case
    {
        const char *name;
        std::function<void(NotchViewTest &)> setUp;
        QString expected;
    };
    const Case cases[] = {
        {"HUD with title and subtitle",
         [](NotchViewTest &t) { t.showHUD(HUDKind::volume, QStringLiteral("Volume"), QStringLiteral("Speakers")); },
         QStringLiteral("Volume, Speakers")},
        {"HUD with the subtitle only",
         [](NotchViewTest &t) { t.showHUD(HUDKind::volume, QString(), QStringLiteral("Speakers")); },
         QStringLiteral("Speakers")},
        {"HUD without texts", [](NotchViewTest &t) { t.showHUD(HUDKind::volume, QString(), QString()); }, QString()},
        {"peek",
         [](NotchViewTest &t) {
             t.play(track(QStringLiteral("A")));
             t.play(track(QStringLiteral("B")));
         },
         QStringLiteral("New playing item, B, Artist")},
        {"paused media with an empty title", [](NotchViewTest &t) { t.play(track(QString(), false)); },
         QStringLiteral("Paused, , Artist")},
        {"media with timer and event",
         [](NotchViewTest &t) {
             t.play(track(QStringLiteral("A")));
             t.runTimer(90, false);
             t.showEvent(EventActivity::Phase::startingSoon, 300, QStringLiteral("Standup"));
         },
         QStringLiteral("Playing, A, Artist, timer 1:30 remaining, Standup, starts in 5:00")},
        {"running timer", [](NotchViewTest &t) { t.runTimer(65); }, QStringLiteral("Timer, 1:05 remaining")},
        {"current event",
         [](NotchViewTest &t) { t.showEvent(EventActivity::Phase::current, 61, QStringLiteral("Review")); },
         QStringLiteral("Review, ends in 1:01")},
    };
    for (const Case &c : cases) {
        Preferences p = visiblePreferences();
        p.peekOnSongChange = true;
        startStore(p);
        c.setUp(*this);
        const NotchView view(*m_store, QSizeF(185, 38));
        EXPECT_EQ(view.compactAccessibilityLabel(), c.expected) << c.name;
        m_store.reset();
    }

    // The clock names the product and the date and time.
    Store &store = startStore(visiblePreferences());
    NotchView view(store, QSizeF(185, 38));
    EXPECT_TRUE(view.compactAccessibilityLabel().startsWith(QStringLiteral("Tessaryn, ")));
    ASSERT_NE(view.compactButton(), nullptr);
    EXPECT_EQ(view.compactButton()->accessibleName(), view.compactAccessibilityLabel());
    EXPECT_EQ(view.compactButton()->accessibleDescription(), QStringLiteral("Show Tessaryn controls"));
}

TEST_F(NotchViewTest, TimerTextCountsDownToItsEnd)
{
    Store &store = startStore(visiblePreferences());
    const NotchView view(store, QSizeF(185, 38));
    runTimer(125);
    EXPECT_EQ(view.timerAccessibilityText(), QStringLiteral("2:05"));
    m_time.advanceSeconds(65);
    EXPECT_EQ(view.timerAccessibilityText(), QStringLiteral("1:00"));

    // Hours show for timers of an hour or more.
    TimerState long_;
    long_.running = true;
    long_.duration = 7200;
    long_.remaining = 3700;
    long_.endsAt = m_time.now().addSecs(3700);
    store.activities().timer().setState(long_, QUuid::createUuid());
    EXPECT_EQ(view.timerAccessibilityText(), QStringLiteral("1:01:40"));

    // Running without an end date: the stored remaining time.
    long_.endsAt.reset();
    store.activities().timer().setState(long_, QUuid::createUuid());
    EXPECT_EQ(view.timerAccessibilityText(), QStringLiteral("1:01:40"));
}

TEST_F(NotchViewTest, DismissAndRestoreActionsThroughAccessibility)
{
    Store &store = startStore(visiblePreferences());
    NotchView view(store, QSizeF(185, 38));
    view.resize(345, 38);
    runTimer(60);
    ASSERT_EQ(view.compactMode(), CompactMode::forActivity(CompactActivity::timer));
    EXPECT_EQ(view.compactAccessibilityActionNames(), QStringList{QStringLiteral("Dismiss Timer Activity")});

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.compactButton());
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QStringLiteral("Dismiss Timer Activity")));
    accessible->actionInterface()->doAction(QStringLiteral("Dismiss Timer Activity"));
    EXPECT_EQ(store.compactActivity(), CompactActivity::clock);

    // The clock cannot be dismissed; the timer can be restored.
    EXPECT_EQ(view.compactAccessibilityActionNames(), QStringList{QStringLiteral("Restore Timer Activity")});
    ASSERT_TRUE(view.compactButton()->performAccessibilityAction(QStringLiteral("Restore Timer Activity")));
    EXPECT_EQ(store.compactActivity(), CompactActivity::timer);
    EXPECT_FALSE(view.compactButton()->performAccessibilityAction(QStringLiteral("Restore Timer Activity")));
}

TEST_F(NotchViewTest, HidingThePanelEndsItsFadesAndNothingFadesAfterTheStoreIsGone)
{
    // The off-screen platform may refuse the window's shape.
    const ExpectQtMessage unsupported(QStringLiteral("This plugin does not support"), 0);
    Store &store = startStore(visiblePreferences());
    play(track(QStringLiteral("A")));
    auto window = std::make_unique<QWidget>();
    auto *view = new NotchView(store, QSizeF(185, 38), window.get());
    window->resize(500, 300);
    view->setGeometry(0, 0, 500, 300);
    window->show();
    store.expand();
    ASSERT_EQ(view->outgoingContent().size(), 1);
    ASSERT_FALSE(runningAnimations(*view).isEmpty());

    // Retiring a panel hides it: the fades end where they were going.
    window->hide();
    EXPECT_TRUE(runningAnimations(*view).isEmpty());
    EXPECT_TRUE(view->outgoingContent().isEmpty());
    EXPECT_DOUBLE_EQ(*view->drawnOpacity(view->expandedFrame()), 1);

    // Shown again it cross-fades as before.
    window->show();
    store.collapse();
    EXPECT_EQ(view->outgoingContent().size(), 1);
    const int remaining = remainingAnimationTime(*view);
    ASSERT_GT(remaining, 0);

    // The hidden panel outlives the store until its deferred deletion.
    window->hide();
    m_store.reset();
    EXPECT_TRUE(runningAnimations(*view).isEmpty());
    QTest::qWait(remaining + 100);
    window.reset();
}

TEST_F(NotchViewTest, AFadeStopsWhenTheStoreGoesBeforeAViewNeverShown)
{
    Store &store = startStore(visiblePreferences());
    play(track(QStringLiteral("A")));
    auto view = std::make_unique<NotchView>(store, QSizeF(185, 38));
    view->resize(500, 300);
    store.expand();
    const int remaining = remainingAnimationTime(*view);
    ASSERT_GT(remaining, 0);

    m_store.reset();
    EXPECT_TRUE(runningAnimations(*view).isEmpty());
    // Past the fade's end: a fade left running would read the store that is gone.
    QTest::qWait(remaining + 100);
    view.reset();
}
