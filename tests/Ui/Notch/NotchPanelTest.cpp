/*
 * Exercises NotchPanel through its native window: window flags, the event hook, retirement and the
 * holding back of exposes. Input and expose events go straight to `windowHandle()`, so the tests
 * that need it call `orderFrontRegardless()` first. Content widgets count what gets past the
 * panel. Sent events are handled before `sendEvent` returns, but repaints and deferred deletion
 * wait in the queue, so those tests flush it before checking.
 */
#include "Ui/Notch/NotchPanel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QExposeEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Counts the wheel events that reach it.
class WheelCounter final : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

// The angle delta is in eighths of a degree, so 120 is 15 degrees, one step of a common mouse
// wheel. The same point serves as local and global position.
QWheelEvent wheelAt(QPointF position)
{
    return QWheelEvent(position, position, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
}

} // namespace

TEST(NotchPanelTest, IsAFramelessToolWindowThatNeverTakesFocus)
{
    for (const char16_t *platform : {u"xcb", u"wayland"}) {
        const Qt::WindowFlags flags = NotchPanel::windowFlagsFor(platform);
        // The window type is a value packed into the low bits, and Qt::Tool shares bits with other
        // types, so it is masked out and compared whole.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        // Override-redirect windows escape the window manager's stacking and desktops.
        EXPECT_FALSE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    }
    // Without a window manager there is nothing a tool window would change.
    EXPECT_EQ(NotchPanel::windowFlagsFor(u"offscreen") & Qt::WindowType_Mask, Qt::Window);

    NotchPanel panel(new QWidget);
    EXPECT_EQ(panel.windowFlags(), NotchPanel::windowFlagsFor(QGuiApplication::platformName()));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Tessaryn"));
}

TEST(NotchPanelTest, TheHookSeesEventsForChildrenFirstAndMayConsumeThem)
{
    auto *content = new WheelCounter;
    NotchPanel panel(content);
    panel.setGeometry(100, 0, 200, 40);
    panel.orderFrontRegardless();
    ASSERT_NE(panel.windowHandle(), nullptr);

    int seen = 0;
    bool consume = true;
    // Returning true keeps an event from the content. Everything but the wheel gets false, so the
    // panel's other events carry on as usual.
    panel.onEvent = [&](QEvent *event) {
        if (event->type() == QEvent::Wheel) {
            ++seen;
        }
        return consume && event->type() == QEvent::Wheel;
    };

    QWheelEvent first = wheelAt(QPointF(50, 10));
    QCoreApplication::sendEvent(panel.windowHandle(), &first);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(content->wheels, 0);

    consume = false;
    // A fresh event, since the first one carries the accepted state its delivery left behind.
    QWheelEvent second = wheelAt(QPointF(50, 10));
    QCoreApplication::sendEvent(panel.windowHandle(), &second);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(content->wheels, 1);
}

TEST(NotchPanelTest, RetiringHidesUnhooksAndDeletesLater)
{
    auto *panel = new NotchPanel(new QWidget);
    panel->orderFrontRegardless();
    EXPECT_TRUE(panel->isVisible());
    int calls = 0;
    // Would consume and count any event. It is installed after the panel is shown, so a count of
    // zero at the end means that neither hiding nor deletion reached it.
    panel->onEvent = [&](QEvent *) { return ++calls > 0; };
    QPointer<NotchPanel> guard(panel);

    panel->retire();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->onEvent);
    panel->orderFrontRegardless(); // a retired panel stays down
    EXPECT_FALSE(panel->isVisible());

    // No event loop runs here, and deferred deletions are delivered only when asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(calls, 0);
}

namespace {

// Counts the paints of the panel's content.
class PaintCounter final : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

TEST(NotchPanelTest, ExposesDuringAnAnimationAreDrawnOnceWhenItEnds)
{
    auto *content = new PaintCounter;
    NotchPanel panel(content);
    panel.setGeometry(100, 0, 200, 40);
    panel.orderFrontRegardless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Flushes paints still pending from showing the panel, which would otherwise be added to the
    // count after `before` is taken.
    QCoreApplication::processEvents();
    QWindow *window = panel.windowHandle();
    const auto expose = [window] {
        // The result is true when the event was consumed, which is how the loop below sees that an
        // expose was held back.
        QExposeEvent event{QRegion(0, 0, 200, 40)};
        return QCoreApplication::sendEvent(window, &event);
    };

    // Shown and animating: each frame draws what changes, so the window system's exposes of
    // the new shape wait.
    panel.setDeferringExposes(true);
    const int before = content->paints;
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(expose()) << "an expose while animating is held back";
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(content->paints, before);

    // The end of the animation draws what was exposed, once.
    panel.setDeferringExposes(false);
    // Five held exposes lead to one paint, so the count goes from `before` to `before + 1`, not
    // `before + 5`.
    QCoreApplication::processEvents();
    EXPECT_EQ(content->paints, before + 1);
    // Nothing exposed meanwhile: nothing to draw at the next end.
    panel.setDeferringExposes(true);
    panel.setDeferringExposes(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(content->paints, before + 1);
}
