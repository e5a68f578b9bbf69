/*
 * Checks the panel's window flags and attributes, the order in which its event hook and its
 * content receive an event, and how the panel shuts down. Wheel events are sent to the window
 * behind a shown panel, so they take Qt's normal route towards the child. The tests create
 * widgets, so a QApplication must exist before they run.
 */
#include "Ui/Notch/MivoNotchPanel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>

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

QWheelEvent wheelAt(QPointF position)
{
    // One point serves as both local and global position. The angle delta of 120 is one notch of
    // an ordinary wheel; the pixel delta stays null.
    return QWheelEvent(position, position, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
}

} // namespace

TEST(MivoNotchPanelTest, IsAFramelessToolWindowThatNeverTakesFocus)
{
    for (const char16_t *platform : {u"xcb", u"wayland"}) {
        // The platform name is an argument, so both results can be checked whichever platform runs
        // the test.
        const Qt::WindowFlags flags = MivoNotchPanel::windowFlagsFor(platform);
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        // Override-redirect windows escape the window manager's stacking and desktops.
        EXPECT_FALSE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    }
    // Without a window manager there is nothing a tool window would change.
    EXPECT_EQ(MivoNotchPanel::windowFlagsFor(u"offscreen") & Qt::WindowType_Mask, Qt::Window);

    MivoNotchPanel panel(new QWidget);
    EXPECT_EQ(panel.windowFlags(), MivoNotchPanel::windowFlagsFor(QGuiApplication::platformName()));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Tessaryn"));
}

TEST(MivoNotchPanelTest, TheHookSeesEventsForChildrenFirstAndMayConsumeThem)
{
    auto *content = new WheelCounter;
    MivoNotchPanel panel(content);
    panel.setGeometry(100, 0, 200, 40);
    // The window handle exists only once the panel has been shown, and the events below are sent
    // to it.
    panel.orderFrontRegardless();
    ASSERT_NE(panel.windowHandle(), nullptr);

    int seen = 0;
    bool consume = true;
    panel.onEvent = [&](QEvent *event) {
        if (event->type() == QEvent::Wheel) {
            ++seen;
        }
        // Only wheel events can be consumed; everything else, such as painting, goes on to the
        // panel.
        return consume && event->type() == QEvent::Wheel;
    };

    QWheelEvent first = wheelAt(QPointF(50, 10));
    QCoreApplication::sendEvent(panel.windowHandle(), &first);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(content->wheels, 0);

    // The hook captured this by reference, so the one already installed now lets the second wheel
    // through.
    consume = false;
    QWheelEvent second = wheelAt(QPointF(50, 10));
    QCoreApplication::sendEvent(panel.windowHandle(), &second);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(content->wheels, 1);
}

TEST(MivoNotchPanelTest, RetiringHidesUnhooksAndDeletesLater)
{
    auto *panel = new MivoNotchPanel(new QWidget);
    panel->orderFrontRegardless();
    EXPECT_TRUE(panel->isVisible());
    int calls = 0;
    // Returns true from its first call on, so it would swallow whatever reached it. The final
    // count of zero shows that hiding the panel did not go through it.
    panel->onEvent = [&](QEvent *) { return ++calls > 0; };
    QPointer<MivoNotchPanel> guard(panel);

    panel->retire();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->onEvent);
    panel->orderFrontRegardless(); // a retired panel stays down
    EXPECT_FALSE(panel->isVisible());

    // No event loop runs here, so the pending deletion has to be delivered by hand before the
    // guard can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(calls, 0);
}
