#include "Ui/Notch/NotchPanelController.h"

#include "Models/Preferences.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/System/SystemController.h"
#include "Store/Store.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/NonFinite.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Common/Compositor.h"
#include "Ui/Notch/CompactHUD.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QEnterEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

namespace {

// Counts the resizes a widget takes while it lives.
class Resizes final : public QObject
{
public:
    Resizes(QWidget &widget, int &count) : m_count(count) { widget.installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            ++m_count;
        }
        return false;
    }

private:
    int &m_count;
};

QString uuidFor(quint32 id) { return QStringLiteral("6F1C2A3B-0000-4000-8000-%1").arg(id, 12, 10, QLatin1Char('0')); }

// A built-in 1512 by 982 display at 2x with a 192 by 38 camera housing in the middle of its top.
DisplayDescription notchedDisplay(quint32 id, QPointF origin = QPointF(0, 0))
{
    DisplayDescription d;
    d.id = id;
    d.uuid = uuidFor(id);
    d.name = QStringLiteral("Built-in Display");
    d.isBuiltIn = true;
    d.frame = QRectF(origin, QSizeF(1512, 982));
    d.visibleFrame = d.frame.adjusted(0, 38, 0, 0);
    d.scale = 2;
    d.safeAreaTopInset = 38;
    d.auxiliaryTopLeftArea = QRectF(origin.x(), origin.y(), 660, 38);
    d.auxiliaryTopRightArea = QRectF(origin.x() + 852, origin.y(), 660, 38);
    return d;
}

// An external 1920 by 1080 display without a notch.
DisplayDescription plainDisplay(quint32 id, QPointF origin)
{
    DisplayDescription d;
    d.id = id;
    d.uuid = uuidFor(id);
    d.name = QStringLiteral("External %1").arg(id);
    d.frame = QRectF(origin, QSizeF(1920, 1080));
    d.visibleFrame = d.frame;
    return d;
}

HUD notificationHUD()
{
    HUD hud;
    hud.kind = HUDKind::notification;
    hud.title = QStringLiteral("Build finished");
    hud.subtitle = QStringLiteral("All checks passed");
    hud.symbol = QStringLiteral("bell.fill");
    return hud;
}

class NotchPanelControllerTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QApplication::setWheelScrollLines(3);
        m_host.displays().setScreens({notchedDisplay(1)}, 1);
    }

    void TearDown() override
    {
        m_controller.reset();
        m_store.reset();
        // Retired panels are deleted on a later turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Store &store() { return *m_store; }
    NotchPanelController &controller() { return *m_controller; }

    // A started store with these preferences and a started controller over it.
    void start(const Preferences &preferences = Preferences())
    {
        startStore(preferences);
        m_controller = std::make_unique<NotchPanelController>(*m_store);
        m_controller->pointerLocation = [this] { return m_pointer; };
        m_controller->start();
    }

    // What the application does when preferences were saved.
    void changePreferences(const std::function<void(Preferences &)> &change)
    {
        Preferences p = store().preferences();
        change(p);
        store().setPreferences(p);
        controller().refreshLayout();
    }

    QRectF frameOf(quint32 id) const
    {
        const auto frame = m_controller->targetFrame(id);
        return frame.value_or(QRectF());
    }

    PanelTrackingView *contentOf(quint32 id) const
    {
        NotchPanel *panel = m_controller->panel(id);
        return panel ? static_cast<PanelTrackingView *>(panel->content()) : nullptr;
    }

    // The pointer moves onto the panel (or away from it), as the window system reports it.
    void movePointer(quint32 id, std::optional<QPoint> to)
    {
        m_pointer = to.value_or(QPoint(-5000, -5000));
        PanelTrackingView *content = contentOf(id);
        ASSERT_NE(content, nullptr);
        if (to) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(*to));
            QCoreApplication::sendEvent(content, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(content, &leave);
        }
    }

    // Input delivered to the panel window as the window system would.
    bool deliver(quint32 id, QEvent &event)
    {
        NotchPanel *panel = m_controller->panel(id);
        EXPECT_NE(panel, nullptr);
        if (!panel) {
            return false;
        }
        event.setAccepted(false);
        QCoreApplication::sendEvent(panel->windowHandle(), &event);
        return event.isAccepted();
    }

    static QWheelEvent wheel(QPointF at, QPoint pixels, QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase,
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return QWheelEvent(at, at, pixels, angle, Qt::NoButton, modifiers, phase, false);
    }

    std::unique_ptr<NotchPanelController> m_controller;
    QPoint m_pointer{-5000, -5000};
};

} // namespace

// --- Surfaces and frames

TEST_F(NotchPanelControllerTest, IdlePanelIsAThreePointSliverCentredOnTheNotch)
{
    start();
    ASSERT_EQ(controller().displayIds(), QList<quint32>{1});
    NotchPanel *panel = controller().panel(1);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(store().hidesCompactWhenIdle());

    // Clock row around a 192-point notch: 192 + 160 wide, hanging from the top edge.
    EXPECT_EQ(frameOf(1), QRectF(756 - 176, 0, 352, 3));
    EXPECT_EQ(panel->geometry(), QRect(580, 0, 352, 3));
    EXPECT_TRUE(contentOf(1)->isContentHidden());
    EXPECT_DOUBLE_EQ(store().physicalNotchWidth(), 192);
    EXPECT_DOUBLE_EQ(store().physicalNotchHeight(), 38);
    EXPECT_EQ(controller().gestureStripHeight(1), 78.0);

    // Without idle hiding the clock row keeps the notch height and shows its content.
    changePreferences([](Preferences &p) { p.hideWhenIdle = false; });
    m_time.advance(1s);
    EXPECT_EQ(frameOf(1), QRectF(580, 0, 352, 38));
    EXPECT_FALSE(contentOf(1)->isContentHidden());
}

TEST_F(NotchPanelControllerTest, DisplayChoiceGivesOnePanelPerSelectedDisplay)
{
    m_host.displays().setScreens(
        {notchedDisplay(1), plainDisplay(2, QPointF(1512, 0)), plainDisplay(3, QPointF(0, 982))}, 1);
    start();
    EXPECT_EQ(controller().displayIds(), QList<quint32>{1});

    changePreferences([](Preferences &p) { p.showOnAllDisplays = true; });
    EXPECT_EQ(controller().displayIds(), (QList<quint32>{1, 2, 3}));
    EXPECT_EQ(store().displaySelection().selectedDisplayIDs, (QList<quint32>{1, 2, 3}));
    // The external displays have no notch: the preference size, floating 6 points below the top,
    // centred on each screen.
    EXPECT_EQ(frameOf(2), QRectF(1512 + 960 - 95, 6, 190, 3));
    EXPECT_EQ(frameOf(3), QRectF(960 - 95, 982 + 6, 190, 3));
    // The largest hardware notch over all of them is published.
    EXPECT_DOUBLE_EQ(store().physicalNotchWidth(), 192);

    // A display leaving the selection loses its panel.
    QPointer<NotchPanel> third = controller().panel(3);
    m_host.displays().setScreens({notchedDisplay(1), plainDisplay(2, QPointF(1512, 0))}, 1);
    EXPECT_EQ(controller().displayIds(), (QList<quint32>{1, 2}));
    ASSERT_FALSE(third.isNull());
    EXPECT_FALSE(third->isVisible());
}

TEST_F(NotchPanelControllerTest, ADisplayWithoutANotchPublishesNoPhysicalNotch)
{
    m_host.displays().setScreens({plainDisplay(7, QPointF(0, 0))}, 7);
    start();
    ASSERT_EQ(controller().displayIds(), QList<quint32>{7});
    EXPECT_DOUBLE_EQ(store().physicalNotchWidth(), 0);
    EXPECT_DOUBLE_EQ(store().physicalNotchHeight(), 0);
    EXPECT_EQ(controller().gestureStripHeight(7), 40.0);

    // A simulated notch hangs the panel from the top edge and counts in the gesture strip.
    changePreferences([](Preferences &p) { p.simulateNotch = true; });
    EXPECT_EQ(frameOf(7).top(), 0);
    EXPECT_EQ(controller().gestureStripHeight(7), 72.0);
    EXPECT_DOUBLE_EQ(store().physicalNotchWidth(), 0);
}

TEST_F(NotchPanelControllerTest, HUDGrowsThePanelWithContentShownFirstAndShrinksBeforeHidingIt)
{
    start();
    store().activities().onHUD(notificationHUD());
    // Nothing happens while the change is being announced: the pass comes on a later turn.
    EXPECT_TRUE(controller().isLayoutPending());
    EXPECT_EQ(frameOf(1).height(), 3);

    m_time.runPending();
    // W0 190, 310, and 192 + 240 around the notch; 40 high.
    const QRectF hudFrame(756 - 216, 0, 432, 40);
    EXPECT_EQ(frameOf(1), hudFrame);
    EXPECT_TRUE(controller().isAnimating(1));
    EXPECT_FALSE(contentOf(1)->isContentHidden());
    ASSERT_NE(contentOf(1)->hosting()->compactHUD(), nullptr);
    EXPECT_EQ(contentOf(1)->hosting()->compactHUD()->hud().title, QStringLiteral("Build finished"));
    // The animation starts from the sliver, anchored on the top edge and centre, inside a window
    // that takes the size of the whole animation at once and keeps it to the end.
    EXPECT_LT(controller().shownFrame(1)->height(), 40);
    EXPECT_EQ(controller().shownFrame(1)->top(), 0);
    EXPECT_DOUBLE_EQ(controller().shownFrame(1)->center().x(), hudFrame.center().x());
    EXPECT_EQ(controller().panel(1)->geometry(), hudFrame.toRect());
    int resizes = 0;
    Resizes counter(*controller().panel(1), resizes);
    m_time.advance(100ms);
    EXPECT_GT(controller().shownFrame(1)->height(), 3);
    EXPECT_LT(controller().shownFrame(1)->height(), 40);
    EXPECT_EQ(contentOf(1)->shownRect(), controller().shownFrame(1)->translated(-hudFrame.topLeft()));

    m_time.advance(200ms);
    EXPECT_FALSE(controller().isAnimating(1));
    EXPECT_EQ(controller().panel(1)->geometry(), hudFrame.toRect());
    EXPECT_EQ(controller().shownFrame(1), hudFrame);
    EXPECT_EQ(contentOf(1)->shownRect(), std::nullopt) << "the panel fills its window again";
    EXPECT_EQ(resizes, 0);

    // The HUD times out after its 2 seconds: the panel shrinks and only then hides the content.
    m_time.advance(1700ms);
    ASSERT_FALSE(store().hud().has_value());
    m_time.runPending();
    EXPECT_EQ(frameOf(1), QRectF(580, 0, 352, 3));
    EXPECT_TRUE(controller().isAnimating(1));
    EXPECT_FALSE(contentOf(1)->isContentHidden());
    // Shrinking, the window keeps the larger size until the end.
    m_time.advance(100ms);
    EXPECT_EQ(controller().panel(1)->geometry(), QRect(540, 0, 432, 40));
    EXPECT_LT(controller().shownFrame(1)->height(), 40);
    m_time.advance(200ms);
    EXPECT_TRUE(contentOf(1)->isContentHidden());
    EXPECT_EQ(controller().panel(1)->geometry(), QRect(580, 0, 352, 3));
}

TEST_F(NotchPanelControllerTest, APanelCutToItsShapeRestsInsideTheWindowOfItsAnimation)
{
    // A compositor blends the panel and input is cut to its shape: beside the panel the window
    // is neither seen nor clicked.
    Compositor::setProbe([] { return Compositor::Shaping::translucent; });
    QList<QRegion> input;
    Compositor::setInputRegionHook([&input](QWidget *, const QRegion &region) { input.append(region); });
    const auto restore = qScopeGuard([] {
        Compositor::setInputRegionHook(nullptr);
        Compositor::setProbe(nullptr);
    });
    Preferences p;
    p.hideWhenIdle = false;
    start(p);
    const QRect collapsed(580, 0, 352, 38);
    const QRect open(536, 0, 440, 243);
    ASSERT_EQ(controller().panel(1)->geometry(), collapsed);
    store().expand();
    m_time.runPending();
    m_time.advance(1s);
    ASSERT_EQ(controller().panel(1)->geometry(), open);
    EXPECT_EQ(contentOf(1)->panelArea(), QRect(QPoint(), open.size()));

    // Collapsed, the panel rests at its frame inside the window, which keeps the open panel's
    // size; it is drawn as at rest there and takes input only there.
    int resizes = 0;
    Resizes counter(*controller().panel(1), resizes);
    store().collapse();
    m_time.runPending();
    m_time.advance(1s);
    EXPECT_FALSE(controller().isAnimating(1));
    EXPECT_EQ(controller().panel(1)->geometry(), open);
    EXPECT_EQ(controller().shownFrame(1), QRectF(collapsed));
    const QRect inWindow = collapsed.translated(-open.topLeft());
    EXPECT_EQ(contentOf(1)->panelArea(), inWindow);
    EXPECT_EQ(contentOf(1)->hosting()->bodyRect(), QRectF(inWindow));
    ASSERT_FALSE(input.isEmpty());
    EXPECT_EQ(input.last().boundingRect(), inWindow);
    EXPECT_TRUE(contentOf(1)->holdsPointer(collapsed.center()));
    EXPECT_FALSE(contentOf(1)->holdsPointer(QPoint(open.left() + 4, open.center().y())));

    // Opening and closing again resizes nothing.
    store().expand();
    m_time.runPending();
    m_time.advance(1s);
    EXPECT_EQ(controller().shownFrame(1), QRectF(open));
    EXPECT_EQ(contentOf(1)->panelArea(), QRect(QPoint(), open.size()));
    EXPECT_EQ(input.last().boundingRect(), QRect(QPoint(), open.size()));
    store().collapse();
    m_time.runPending();
    m_time.advance(1s);
    EXPECT_EQ(resizes, 0);

    // An idle sliver fills its window: hiding its content places the window at its frame.
    changePreferences([](Preferences &q) { q.hideWhenIdle = true; });
    m_time.runPending();
    m_time.advance(1s);
    EXPECT_TRUE(contentOf(1)->isContentHidden());
    EXPECT_EQ(controller().panel(1)->geometry(), QRect(580, 0, 352, 3));
}

TEST_F(NotchPanelControllerTest, LayoutIsCoalescedAndSkippedWhenItsInputsAreEqual)
{
    Preferences p;
    p.hideInFullscreen = true; // every pass asks for the window list: a pass counter
    start(p);
    int passes = 0;
    controller().readWindowServer = [&] {
        ++passes;
        return NotchPanelController::WindowServerSnapshot();
    };

    // Changes that leave every layout input as it was ask for nothing: no pending task, no pass.
    store().setLastError(QStringLiteral("First."));
    store().setLastError(QStringLiteral("Second."));
    EXPECT_FALSE(controller().isLayoutPending());
    m_time.runPending();
    EXPECT_FALSE(controller().isLayoutPending());
    EXPECT_EQ(passes, 0);

    // A change of an input: never synchronously, then exactly one pass for the burst.
    store().expand();
    store().selectTab(Tab::calendar, true);
    EXPECT_EQ(passes, 0);
    EXPECT_FALSE(store().isExpanded() && frameOf(1).height() > 3);
    m_time.runPending();
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(controller().lastLayoutInputs()->tab, Tab::calendar);
    EXPECT_TRUE(controller().lastLayoutInputs()->expanded);

    // A direct pass absorbs a pending one.
    store().collapse();
    ASSERT_TRUE(controller().isLayoutPending());
    Q_EMIT m_host.workspace().screenParametersDidChange();
    EXPECT_FALSE(controller().isLayoutPending());
    m_time.runPending();
    EXPECT_EQ(passes, 2);
}

TEST_F(NotchPanelControllerTest, FrameChangesAreImmediateWithReducedMotionOrAfterTheScreenMoved)
{
    Preferences p;
    p.hideWhenIdle = false;
    start(p);

    // A HUD while collapsed animates at the HUD speed of its kind; "instant" is immediate.
    changePreferences([](Preferences &q) { q.notificationHUDSpeed = QStringLiteral("instant"); });
    store().activities().onHUD(notificationHUD());
    m_time.runPending();
    EXPECT_FALSE(controller().isAnimating(1));
    EXPECT_EQ(controller().panel(1)->height(), 40);
    m_time.advance(3s);

    struct Case
    {
        const char *name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"reduce motion preference", [&] { changePreferences([](Preferences &q) { q.reduceMotion = true; }); }},
        {"system reduce motion", [&] { m_host.workspace().setReduceMotion(true); }},
    };
    for (const Case &c : cases) {
        changePreferences([](Preferences &q) { q.reduceMotion = false; });
        m_host.workspace().setReduceMotion(false);
        m_host.displays().setScreens({notchedDisplay(1)}, 1);
        m_time.advance(1s);
        c.arrange();
        store().expand();
        m_time.runPending();
        EXPECT_FALSE(controller().isAnimating(1)) << c.name;
        EXPECT_EQ(controller().panel(1)->height(), 243) << c.name;
        store().collapse();
        m_time.advance(1s);
    }

    // Otherwise expanding animates.
    changePreferences([](Preferences &q) { q.reduceMotion = false; });
    m_host.workspace().setReduceMotion(false);
    m_time.advance(1s);
    store().expand();
    m_time.runPending();
    EXPECT_TRUE(controller().isAnimating(1));
    m_time.advance(1s);

    // A display that moved gets its panel at the new place at once.
    m_host.displays().setScreens({notchedDisplay(1, QPointF(100, 0))}, 1);
    EXPECT_FALSE(controller().isAnimating(1));
    EXPECT_EQ(controller().panel(1)->geometry(), QRect(100 + 536, 0, 440, 243));
}

TEST_F(NotchPanelControllerTest, ASecondFrameChangeMidAnimationVoidsTheFirstCompletion)
{
    Preferences p;
    p.hideWhenIdle = false;
    start(p);
    store().expand();
    m_time.runPending();
    ASSERT_TRUE(controller().isAnimating(1));
    m_time.advance(100ms);
    const double midHeight = controller().shownFrame(1)->height();
    EXPECT_GT(midHeight, 38);
    EXPECT_LT(midHeight, 243);

    store().collapse();
    m_time.runPending();
    EXPECT_TRUE(controller().isAnimating(1));
    // The new animation starts where the panel is, not at either end.
    EXPECT_LE(std::abs(controller().shownFrame(1)->height() - midHeight), 1);
    m_time.advance(150ms); // past the end of the first animation, not of the second
    EXPECT_TRUE(controller().isAnimating(1));
    m_time.advance(200ms);
    EXPECT_FALSE(controller().isAnimating(1));
    EXPECT_EQ(controller().panel(1)->geometry(), QRect(580, 0, 352, 38));
}

// --- Session boundaries

TEST_F(NotchPanelControllerTest, PanelsAreDownWhileLockedAsleepOrSwitchedAway)
{
    start();
    ASSERT_EQ(controller().displayIds().size(), 1);

    struct Case
    {
        const char *name;
        std::function<void()> leave;
        std::function<void()> back;
    };
    const Case cases[] = {
        {"screen locked", [&] { m_host.session().setScreenLocked(true); },
         [&] { m_host.session().setScreenLocked(false); }},
        {"session switched away",
         [&] {
             m_host.session().setSession(SessionInfo{false, true, false});
         },
         [&] {
             m_host.session().setSession(SessionInfo{true, true, false});
         }},
        {"screens asleep", [&] { m_host.workspace().setScreensAsleep(true); },
         [&] { m_host.workspace().setScreensAsleep(false); }},
        {"machine asleep", [&] { m_host.workspace().setSystemAsleep(true); },
         [&] { m_host.workspace().setSystemAsleep(false); }},
    };
    for (const Case &c : cases) {
        QPointer<NotchPanel> before = controller().panel(1);
        c.leave();
        m_time.advance(1s);
        EXPECT_TRUE(controller().displayIds().isEmpty()) << c.name;
        ASSERT_FALSE(before.isNull()) << c.name;
        EXPECT_FALSE(before->isVisible()) << c.name;
        // Layout passes while it lasts keep the panels down but still publish the selection.
        controller().refreshLayout();
        EXPECT_TRUE(controller().displayIds().isEmpty()) << c.name;
        EXPECT_EQ(store().displaySelection().selectedDisplayIDs, QList<quint32>{1}) << c.name;

        c.back();
        m_time.advance(1s);
        ASSERT_EQ(controller().displayIds(), QList<quint32>{1}) << c.name;
        EXPECT_NE(controller().panel(1), before.data()) << c.name;
        EXPECT_TRUE(controller().panel(1)->isVisible()) << c.name;
    }
}

TEST_F(NotchPanelControllerTest, StartAndStopOwnTheirObservers)
{
    Preferences p;
    p.hideInFullscreen = true; // every pass asks for the window list: a pass counter
    start(p);
    int passes = 0;
    controller().readWindowServer = [&] {
        ++passes;
        return NotchPanelController::WindowServerSnapshot();
    };
    controller().start(); // a second start adds nothing
    Q_EMIT m_host.workspace().activeSpaceDidChange();
    EXPECT_EQ(passes, 1);

    QPointer<NotchPanel> panel = controller().panel(1);
    controller().stop();
    controller().stop();
    EXPECT_FALSE(controller().isStarted());
    EXPECT_TRUE(controller().displayIds().isEmpty());
    ASSERT_FALSE(panel.isNull());
    EXPECT_FALSE(panel->isVisible());
    Q_EMIT m_host.workspace().activeSpaceDidChange();
    store().expand();
    m_time.advance(1s);
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(controller().displayIds().isEmpty());

    const quint64 revision = controller().lifecycleRevision();
    controller().start();
    EXPECT_GT(controller().lifecycleRevision(), revision);
    EXPECT_EQ(passes, 2);
    Q_EMIT m_host.workspace().activeSpaceDidChange();
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(controller().displayIds(), QList<quint32>{1});
}

TEST_F(NotchPanelControllerTest, AFullScreenWindowTakesTheDisplaysPanelAndHoverMark)
{
    m_host.displays().setScreens({notchedDisplay(1), plainDisplay(2, QPointF(1512, 0))}, 1);
    Preferences p;
    p.showOnAllDisplays = true;
    p.hideInFullscreen = true;
    start(p);
    ASSERT_EQ(controller().displayIds(), (QList<quint32>{1, 2}));
    movePointer(2, frameOf(2).center().toPoint());
    ASSERT_TRUE(controller().hoveredDisplays().contains(2));

    controller().ownPid = 10;
    controller().readWindowServer = [] {
        NotchPanelController::WindowServerSnapshot snapshot;
        snapshot.frontmostPid = 42;
        FullscreenDisplays::Window video;
        video.ownerPid = 42;
        video.layer = 0;
        video.bounds = QRectF(1512.5, 0, 1920, 1080);
        snapshot.windows = QList<FullscreenDisplays::Window>{video};
        return snapshot;
    };
    Q_EMIT m_host.workspace().didActivateApplication();
    EXPECT_EQ(controller().displayIds(), QList<quint32>{1});
    EXPECT_FALSE(controller().hoveredDisplays().contains(2));
    EXPECT_FALSE(controller().isExpansionPending());
}

// --- Hover

TEST_F(NotchPanelControllerTest, HoverExpandsAfterItsDelayAndLeavingCollapsesAfterItsDelay)
{
    start();
    const QPoint onPanel(700, 1);
    movePointer(1, onPanel);
    EXPECT_TRUE(controller().isExpansionPending());
    m_time.advance(249ms);
    EXPECT_FALSE(store().isExpanded());
    m_time.advance(1ms);
    EXPECT_TRUE(store().isExpanded());

    // Expanded on the media tab: 440 wide, 38 + 205 high.
    m_time.runPending();
    EXPECT_EQ(frameOf(1), QRectF(756 - 220, 0, 440, 243));
    m_time.advance(1s);
    EXPECT_TRUE(store().isExpanded());

    movePointer(1, std::nullopt);
    EXPECT_TRUE(controller().isCollapsePending());
    m_time.advance(599ms);
    EXPECT_TRUE(store().isExpanded());
    m_time.advance(1ms);
    EXPECT_FALSE(store().isExpanded());
    m_time.advance(1s);
    EXPECT_EQ(frameOf(1).height(), 3);
}

TEST_F(NotchPanelControllerTest, OfPanelsOneAboveAnotherTheUpperOnesLeaveCollapsesUnlessThePointerRestsOnAnother)
{
    // Two displays at one place (mirrored outputs where each has a panel): the panels stand one
    // over the other, and only the upper one hears the pointer come and go.
    DisplayDescription mirror = notchedDisplay(2);
    mirror.name = QStringLiteral("Projector");
    m_host.displays().setScreens({notchedDisplay(1), mirror}, 1);
    Preferences p;
    p.showOnAllDisplays = true;
    start(p);
    ASSERT_EQ(controller().displayIds(), (QList<quint32>{1, 2}));
    ASSERT_EQ(frameOf(1), frameOf(2));

    struct Case
    {
        const char *name;
        // Where the pointer is once the upper panel heard it leave.
        QPoint after;
        bool staysOpen;
    };
    const QRectF open(756 - 220, 0, 440, 243);
    const Case cases[] = {
        {"away from both", QPoint(100, 600), false},
        {"still on the lower one", open.center().toPoint(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        movePointer(1, QPoint(700, 1));
        m_time.advance(250ms);
        ASSERT_TRUE(store().isExpanded());
        // The panels settle open around the resting pointer, and both hold it.
        m_time.runPending();
        m_time.advance(1s);
        ASSERT_EQ(frameOf(2), open);
        EXPECT_EQ(controller().hoveredDisplays(), (QSet<quint32>{1, 2}));

        m_pointer = c.after;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(contentOf(1), &leave);
        EXPECT_EQ(controller().isCollapsePending(), !c.staysOpen);
        m_time.advance(1s);
        EXPECT_EQ(store().isExpanded(), c.staysOpen);
        EXPECT_EQ(controller().hoveredDisplays().isEmpty(), !c.staysOpen);
        if (c.staysOpen) {
            movePointer(2, std::nullopt);
            m_time.advance(1s);
            EXPECT_FALSE(store().isExpanded());
        }
        m_time.advance(1s);
        ASSERT_EQ(frameOf(1).height(), 3);
    }
}

TEST_F(NotchPanelControllerTest, ABriefPassOverThePanelDoesNotExpandIt)
{
    start();
    movePointer(1, QPoint(700, 1));
    m_time.advance(200ms);
    movePointer(1, std::nullopt);
    m_time.advance(2s);
    EXPECT_FALSE(store().isExpanded());
    EXPECT_FALSE(controller().isExpansionPending());

    // Repeated enter and move reports do not restart the timer.
    movePointer(1, QPoint(700, 1));
    m_time.advance(200ms);
    movePointer(1, QPoint(710, 2));
    m_time.advance(50ms);
    EXPECT_TRUE(store().isExpanded());
}

TEST_F(NotchPanelControllerTest, HoverDelaysAreClampedAndFallBack)
{
    struct Case
    {
        const char *name;
        double hoverDelay;
        double collapseDelay;
        std::chrono::milliseconds expandAfter;
        std::chrono::milliseconds collapseAfter;
    };
    const Case cases[] = {
        {"defaults", 0.25, 0.6, 250ms, 600ms},
        {"not a number", NaN, NaN, 250ms, 600ms},
        {"too long", 30, 30, 10000ms, 10000ms},
        {"negative", -1, -1, 0ms, 0ms},
    };
    for (const Case &c : cases) {
        Preferences p;
        p.hoverDelay = c.hoverDelay;
        p.collapseDelay = c.collapseDelay;
        start(p);
        movePointer(1, QPoint(700, 1));
        if (c.expandAfter > 0ms) {
            m_time.advance(c.expandAfter - 1ms);
            EXPECT_FALSE(store().isExpanded()) << c.name;
        }
        m_time.advance(1ms);
        EXPECT_TRUE(store().isExpanded()) << c.name;
        m_time.advance(1s);

        movePointer(1, std::nullopt);
        if (c.collapseAfter > 0ms) {
            m_time.advance(c.collapseAfter - 1ms);
            EXPECT_TRUE(store().isExpanded()) << c.name;
        }
        m_time.advance(1ms);
        EXPECT_FALSE(store().isExpanded()) << c.name;
        m_controller.reset();
        m_store.reset();
    }
}

TEST_F(NotchPanelControllerTest, HoverIsIgnoredWithoutExpandOnHoverOrWhileLocked)
{
    Preferences p;
    p.expandOnHover = false;
    start(p);
    movePointer(1, QPoint(700, 1));
    m_time.advance(5s);
    EXPECT_FALSE(store().isExpanded());
    EXPECT_TRUE(controller().hoveredDisplays().contains(1));

    // Changing the delay while the pointer rests restarts the pending expansion with it.
    changePreferences([](Preferences &q) {
        q.expandOnHover = true;
        q.hoverDelay = 1;
    });
    m_time.advance(999ms);
    EXPECT_FALSE(store().isExpanded());
    m_time.advance(1ms);
    EXPECT_TRUE(store().isExpanded());
}

TEST_F(NotchPanelControllerTest, AnOpenDialogOnThePanelHoldsTheCollapse)
{
    start();
    movePointer(1, QPoint(700, 1));
    m_time.advance(1s);
    ASSERT_TRUE(store().isExpanded());

    auto *sheet = new QDialog(controller().panel(1));
    sheet->show();
    movePointer(1, std::nullopt);
    m_time.advance(2s);
    EXPECT_TRUE(store().isExpanded());
    EXPECT_FALSE(controller().isCollapsePending());

    // Entering and leaving again schedules it once more; with the dialog gone it collapses.
    sheet->hide();
    movePointer(1, QPoint(700, 1));
    movePointer(1, std::nullopt);
    m_time.advance(600ms);
    EXPECT_FALSE(store().isExpanded());
}

TEST_F(NotchPanelControllerTest, AskedToOpenWhileTheLeftPointersCollapseIsPendingThePanelStaysOpen)
{
    // Asked moments after the pointer left the open panel, the request finds it still open; it
    // stays open as one opened from rest does, rather than closing once the delay runs out.
    struct Case
    {
        const char *name;
        std::function<void(Store &)> ask;
    };
    const Case cases[] = {
        {"expand", [](Store &s) { s.expand(); }},
        {"a tab, expanded", [](Store &s) { s.selectTab(Tab::calendar, true); }},
        {"the compact activity", [](Store &s) { s.openCompactActivity(); }},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        movePointer(1, QPoint(700, 1));
        m_time.advance(1s);
        ASSERT_TRUE(store().isExpanded());
        movePointer(1, std::nullopt);
        m_time.advance(300ms);
        ASSERT_TRUE(controller().isCollapsePending());

        c.ask(store());
        EXPECT_FALSE(controller().isCollapsePending());
        m_time.advance(2s);
        EXPECT_TRUE(store().isExpanded());

        // The pointer's next visit and leave closes it as ever.
        movePointer(1, QPoint(700, 1));
        movePointer(1, std::nullopt);
        m_time.advance(600ms);
        EXPECT_FALSE(store().isExpanded());
        m_time.advance(1s);
    }
}

// --- Events

TEST_F(NotchPanelControllerTest, ScrollingOverThePanelExpandsCollapsesAndChangesTabs)
{
    Preferences p;
    p.enableFileTray = true;
    start(p);
    ASSERT_EQ(store().enabledTabs(), (QList<Tab>{Tab::media, Tab::calendar, Tab::files}));

    // One wheel notch upwards is three lines, thirty points: expand.
    QWheelEvent up = wheel(QPointF(10, 1), QPoint(), QPoint(0, -120));
    EXPECT_TRUE(deliver(1, up));
    EXPECT_TRUE(store().isExpanded());
    m_time.advance(1s);

    // Trackpad: a horizontal gesture in the top strip changes the tab once per gesture.
    for (int i = 0; i < 3; ++i) {
        QWheelEvent step = wheel(QPointF(100, 10), QPoint(-10, 3), QPoint(-80, 24),
                                 i == 0 ? Qt::ScrollBegin : Qt::ScrollUpdate);
        step.setTimestamp(5000 + static_cast<quint64>(i) * 20);
        EXPECT_TRUE(deliver(1, step));
    }
    EXPECT_EQ(store().selectedTab(), Tab::calendar);

    // Below the top strip the content scrolls as usual.
    QWheelEvent below = wheel(QPointF(100, 200), QPoint(0, 40), QPoint(0, 320), Qt::ScrollBegin);
    EXPECT_FALSE(deliver(1, below));
    EXPECT_TRUE(store().isExpanded());

    // With Command (Meta), Control or Option held the panel leaves the scroll alone.
    QWheelEvent withCommand = wheel(QPointF(100, 10), QPoint(0, 40), QPoint(0, 320), Qt::ScrollBegin, Qt::MetaModifier);
    EXPECT_FALSE(deliver(1, withCommand));
    EXPECT_TRUE(store().isExpanded());

    // A downward gesture collapses.
    QWheelEvent down = wheel(QPointF(100, 10), QPoint(0, 25), QPoint(0, 200), Qt::ScrollBegin);
    down.setTimestamp(9000);
    EXPECT_TRUE(deliver(1, down));
    EXPECT_FALSE(store().isExpanded());
}

TEST_F(NotchPanelControllerTest, TabChangesWrapAroundInBothDirections)
{
    struct Case
    {
        const char *name;
        bool files;
        bool timer;
        Tab from;
        bool forward;
        Tab expected;
    };
    const Case cases[] = {
        {"next from the last", true, true, Tab::timer, true, Tab::media},
        {"previous from the first", true, true, Tab::media, false, Tab::timer},
        {"next in the middle", true, true, Tab::calendar, true, Tab::files},
        {"single tab forward", false, false, Tab::media, true, Tab::media},
    };
    for (const Case &c : cases) {
        Preferences p;
        p.enableFileTray = c.files;
        p.enableTimer = c.timer;
        p.enableCalendar = c.files || c.timer; // only media in the single-tab case
        start(p);
        store().selectTab(c.from, false);
        controller().changeTab(c.forward);
        EXPECT_EQ(store().selectedTab(), c.expected) << c.name;
        EXPECT_TRUE(store().isExpanded()) << c.name;
        m_controller.reset();
        m_store.reset();
    }
}

TEST_F(NotchPanelControllerTest, SwipesChangeTabsExpandAndCollapse)
{
    start();
    EXPECT_TRUE(controller().handleSwipe(1, QPointF(0, -1), QPointF(10, 1)));
    EXPECT_TRUE(store().isExpanded());
    EXPECT_TRUE(controller().handleSwipe(1, QPointF(-1, 0), QPointF(10, 1)));
    EXPECT_EQ(store().selectedTab(), Tab::calendar);
    // Below the strip of the expanded panel it belongs to the content.
    EXPECT_FALSE(controller().handleSwipe(1, QPointF(0, 1), QPointF(10, 200)));
    EXPECT_TRUE(store().isExpanded());
    EXPECT_TRUE(controller().handleSwipe(1, QPointF(0, 1), QPointF(10, 1)));
    EXPECT_FALSE(store().isExpanded());
    // A collapsed panel with nothing to dismiss stays as it is.
    EXPECT_TRUE(controller().handleSwipe(1, QPointF(0, 1), QPointF(10, 1)));
    EXPECT_FALSE(store().isExpanded());
    EXPECT_TRUE(store().compactDismissals().isEmpty());
}

TEST_F(NotchPanelControllerTest, EscapeCollapsesEvenWhileHovered)
{
    start();
    movePointer(1, QPoint(700, 1));
    m_time.advance(1s);
    ASSERT_TRUE(store().isExpanded());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(deliver(1, escape));
    EXPECT_FALSE(store().isExpanded());
    EXPECT_FALSE(controller().isExpansionPending());
    EXPECT_FALSE(controller().isCollapsePending());
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(deliver(1, other));
}

TEST_F(NotchPanelControllerTest, NothingActsWhileTheScreenIsLocked)
{
    start();
    QPointer<NotchPanel> panel = controller().panel(1);
    m_host.session().setScreenLocked(true);
    m_time.advance(1s);
    ASSERT_TRUE(store().system().state().isLocked);

    // The retired panel's hook is gone and the controller refuses every entry point.
    QWheelEvent up = wheel(QPointF(10, 1), QPoint(), QPoint(0, -120));
    EXPECT_FALSE(controller().handle(&up, 1));
    controller().setHovered(1, true);
    EXPECT_TRUE(controller().hoveredDisplays().isEmpty());
    controller().toggleFromMenu();
    controller().selectFromMenu(QStringLiteral("calendar"));
    controller().settingsFromMenu();
    EXPECT_FALSE(store().isExpanded());
    EXPECT_EQ(store().selectedTab(), Tab::media);
    EXPECT_FALSE(store().settingsVisible());
}

// --- Context menu

TEST_F(NotchPanelControllerTest, RightClickOpensTheMenuInTheTopStrip)
{
    start();
    QStringList titles;
    QStringList checked;
    QPointer<QMenu> open;
    controller().openMenu = [&](QMenu *menu, const QPoint &) {
        open = menu;
        EXPECT_EQ(menu->title(), QStringLiteral("Tessaryn"));
        titles.clear();
        checked.clear();
        for (QAction *action : menu->actions()) {
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->isChecked()) {
                checked.append(action->text());
            }
        }
    };

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 1), QPointF(600, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    EXPECT_TRUE(deliver(1, press));
    // Open until it is gone; the click that opened it has long returned.
    ASSERT_TRUE(open);
    EXPECT_EQ(controller().menuTrackingDepth(), 1);
    delete open;
    EXPECT_EQ(controller().menuTrackingDepth(), 0);
    m_time.runPending();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Expand"), QStringLiteral("Media"), QStringLiteral("Calendar"),
                           QStringLiteral("-"), QStringLiteral("Settings…")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("Media")});

    // While expanded, a right click below the top strip goes to the content.
    store().expand();
    m_time.advance(1s);
    titles.clear();
    QMouseEvent low(QEvent::MouseButtonPress, QPointF(20, 200), QPointF(600, 200), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
    EXPECT_FALSE(deliver(1, low));
    EXPECT_TRUE(titles.isEmpty());
    QMouseEvent high(QEvent::MouseButtonPress, QPointF(20, 10), QPointF(600, 10), Qt::RightButton, Qt::RightButton,
                     Qt::NoModifier);
    EXPECT_TRUE(deliver(1, high));
    EXPECT_EQ(titles.value(0), QStringLiteral("Collapse"));
    delete open;

    // A left click is the content's.
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(20, 10), QPointF(600, 10), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    EXPECT_FALSE(deliver(1, left));
}

TEST_F(NotchPanelControllerTest, MenuItemsRunTheirActions)
{
    start();
    int settingsOpened = 0;
    store().onOpenSettings = [&] { ++settingsOpened; };
    const auto choose = [&](const QString &title) {
        controller().openMenu = [title](QMenu *menu, const QPoint &) {
            for (QAction *action : menu->actions()) {
                if (action->text() == title) {
                    action->trigger();
                }
            }
            delete menu;
        };
        controller().showContextMenu(QPoint(600, 1), nullptr);
        // The chosen entry runs once the menu has closed.
        QCoreApplication::sendPostedEvents();
    };

    choose(QStringLiteral("Calendar"));
    EXPECT_EQ(store().selectedTab(), Tab::calendar);
    EXPECT_TRUE(store().isExpanded());
    choose(QStringLiteral("Collapse"));
    EXPECT_FALSE(store().isExpanded());
    choose(QStringLiteral("Settings…"));
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(store().settingsVisible());

    // A represented object that is not a tab's raw text, or not text at all, does nothing.
    controller().selectFromMenu(QStringLiteral("Media"));
    controller().selectFromMenu(QVariant(3));
    controller().selectFromMenu(QVariant());
    controller().dismissFromMenu(QVariant(3));
    EXPECT_EQ(store().selectedTab(), Tab::calendar);
    EXPECT_FALSE(store().isExpanded());
}

TEST_F(NotchPanelControllerTest, AMenuOpenWhenThePanelIsTakenDownGoesWithIt)
{
    start();
    QPointer<QMenu> open;
    controller().openMenu = [&](QMenu *menu, const QPoint &) { open = menu; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 1), QPointF(600, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    ASSERT_TRUE(deliver(1, press));
    ASSERT_TRUE(open);
    QPointer<NotchPanel> panel = controller().panel(1);
    ASSERT_TRUE(panel);
    EXPECT_EQ(open->window(), open.data());
    EXPECT_TRUE(panel->isAncestorOf(open->parentWidget()));

    // The screen locks while it is open: the panel goes, and the menu, its child, with it, once.
    m_host.session().setScreenLocked(true);
    m_time.advance(1s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
    EXPECT_FALSE(open);
    EXPECT_EQ(controller().menuTrackingDepth(), 0);
    m_time.runPending();
}

TEST_F(NotchPanelControllerTest, NoCollapseWhileTheMenuIsOpen)
{
    start();
    movePointer(1, QPoint(700, 1));
    m_time.advance(1s);
    ASSERT_TRUE(store().isExpanded());

    QPointer<QMenu> open;
    controller().openMenu = [&](QMenu *menu, const QPoint &) { open = menu; };
    controller().showContextMenu(QPoint(700, 1), nullptr);
    ASSERT_TRUE(open);
    // The pointer wanders off the panel onto the menu while it is open.
    movePointer(1, std::nullopt);
    m_time.advance(2s);
    EXPECT_TRUE(store().isExpanded());
    EXPECT_FALSE(controller().isCollapsePending());
    // Once it closes, the pointer is found outside and the collapse is scheduled.
    delete open;
    m_time.runPending();
    EXPECT_TRUE(controller().isCollapsePending());
    m_time.advance(600ms);
    EXPECT_FALSE(store().isExpanded());
}

TEST_F(NotchPanelControllerTest, CompactMediaIsDismissedAndRestoredFromTheMenuOrDismissedByAGesture)
{
    start();
    MediaState playing;
    playing.title = QStringLiteral("Song");
    playing.artist = QStringLiteral("Artist");
    playing.source = QStringLiteral("Music");
    playing.available = true;
    playing.isPlaying = true;
    playing.duration = 200;
    MediaControllerTestAccess::applyRemote(store().media(), playing, 1.0);
    m_time.runPending();
    ASSERT_EQ(store().compactActivity(), CompactActivity::media);
    // Media alone around the notch: 192 + 140 wide at the notch height, its content showing.
    EXPECT_EQ(frameOf(1), QRectF(756 - 166, 0, 332, 38));

    QStringList titles;
    QString choose;
    controller().openMenu = [&](QMenu *menu, const QPoint &) {
        titles.clear();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == choose) {
                chosen = action;
            }
        }
        if (chosen) {
            chosen->trigger();
        }
        delete menu;
        QCoreApplication::sendPostedEvents();
    };
    choose = QStringLiteral("Dismiss Now Playing Activity");
    controller().showContextMenu(QPoint(700, 1), nullptr);
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Expand"), QStringLiteral("Media"), QStringLiteral("Calendar"),
                           QStringLiteral("Dismiss Now Playing Activity"), QStringLiteral("-"),
                           QStringLiteral("Settings…")}));
    EXPECT_EQ(store().compactActivity(), CompactActivity::clock);
    m_time.advance(1s);
    EXPECT_EQ(frameOf(1).height(), 3);

    choose = QStringLiteral("Restore Now Playing Activity");
    controller().showContextMenu(QPoint(700, 1), nullptr);
    EXPECT_TRUE(titles.contains(QStringLiteral("Restore Now Playing Activity")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Dismiss Now Playing Activity")));
    EXPECT_EQ(store().compactActivity(), CompactActivity::media);
    m_time.advance(1s);

    // A downward scroll over the collapsed panel dismisses what it shows.
    QWheelEvent down = wheel(QPointF(100, 10), QPoint(0, 25), QPoint(0, 200), Qt::ScrollBegin);
    EXPECT_TRUE(deliver(1, down));
    EXPECT_FALSE(store().isExpanded());
    EXPECT_EQ(store().compactActivity(), CompactActivity::clock);
}
