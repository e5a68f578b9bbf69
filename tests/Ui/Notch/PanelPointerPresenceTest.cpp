#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Notch/PanelTrackingView.h"
#include "Ui/Notch/PointerPresence.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QEnterEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

// Whether the pointer is over the panel where the window system tells of it only over the
// program's own windows (Wayland): decided from the window it last entered and the place it was
// last reported at there, never from a position asked for afterwards. The compositor's enter,
// move and leave reach the presence from the seat; here they are fed as the seat feeds them.

namespace {

using PanelPointerPresenceTest = StoreFixture;

// What Qt makes up for a widget shown or hidden under a pointer it last saw there.
void synthesizedEnter(QWidget *widget, const QPoint &global)
{
    QEnterEvent event(widget->mapFromGlobal(QPointF(global)), widget->mapFromGlobal(QPointF(global)), QPointF(global));
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

TEST_F(PanelPointerPresenceTest, ThePanelHoldsThePointerOnlyWhereItWasLastReportedInside)
{
    Store &store = startStore();
    PanelTrackingView view(store, PointerPresence::Source::windowEvents);
    view.setGeometry(400, 0, 300, 200);
    view.show();
    QWindow *panel = view.windowHandle();
    ASSERT_NE(panel, nullptr);
    PointerPresence &seat = view.pointerPresence();
    // Any position asked for is stale on such a desktop: it must not be used.
    bool asked = false;
    const auto askedPosition = [&asked] {
        asked = true;
        return QPoint(450, 20);
    };

    // Before the compositor told of any pointer: outside, wherever a made-up position lies.
    EXPECT_FALSE(view.holdsPointerNow(askedPosition));

    struct Case
    {
        const char *name;
        // Where the pointer was last reported, in global coordinates.
        QPoint at;
        // The part of the view the panel shows (all of it when empty).
        QRectF shown;
        bool holds;
    };
    const Case cases[] = {
        {"on the open panel", {550, 150}, {}, true},
        {"where the panel shrank away from it", {550, 150}, {50, 0, 200, 40}, false},
        {"on the collapsed panel", {550, 20}, {50, 0, 200, 40}, true},
        {"in the transparent room beside it", {420, 20}, {50, 0, 200, 40}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.setShownRect(c.shown.isEmpty() ? std::nullopt : std::optional<QRectF>(c.shown), false);
        seat.entered(panel, c.at);
        EXPECT_EQ(view.holdsPointerNow(askedPosition), c.holds);
    }

    // Once the compositor reported a leave, outside, however the panel grows under the place.
    view.setShownRect(std::nullopt, false);
    seat.entered(panel, QPoint(550, 20));
    seat.left(panel);
    EXPECT_FALSE(view.holdsPointerNow(askedPosition));
    // A leave from another window leaves the pointer where it is.
    QWindow other;
    other.setGeometry(0, 300, 100, 100);
    seat.entered(panel, QPoint(550, 20));
    seat.left(&other);
    EXPECT_TRUE(view.holdsPointerNow(askedPosition));
    // A surface taken down under the pointer tells of no leave: hiding counts as one.
    view.hide();
    EXPECT_FALSE(view.holdsPointerNow(askedPosition));
    EXPECT_FALSE(asked) << "a position was asked for";
}

TEST_F(PanelPointerPresenceTest, AMenuOpenedFromThePanelHoldsThePointerAndAnotherWindowDoesNot)
{
    Store &store = startStore();
    PanelTrackingView view(store, PointerPresence::Source::windowEvents);
    view.setGeometry(400, 0, 300, 200);
    view.show();
    // Another of the program's windows (the settings window), open before the menu.
    QWidget settings;
    settings.setGeometry(0, 300, 200, 100);
    settings.show();
    // What the off-screen platform says of a popup.
    const ExpectQtMessage raise(QStringLiteral("does not support raise"), 0);
    const ExpectQtMessage keyboard(QStringLiteral("does not support grabbing the keyboard"), 0);
    QMenu *menu = PanelMenu::make(&view);
    menu->addAction(QStringLiteral("Expand"));
    menu->popup(QPoint(500, 100));
    ASSERT_TRUE(menu->isVisible());
    ASSERT_NE(menu->windowHandle(), nullptr);
    const auto unused = [] { return QPoint(-5000, -5000); };

    PointerPresence &seat = view.pointerPresence();
    QList<bool> reports;
    view.onHover = [&reports](bool inside) { reports.append(inside); };

    seat.entered(menu->windowHandle(), menu->geometry().center());
    EXPECT_TRUE(view.holdsPointerNow(unused)) << "the pointer on the panel's menu is not on the panel";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, QList<bool>{true});
    // The settings window is not the panel; while the menu is open the panel does not hear the
    // pointer leave for it.
    ASSERT_TRUE(menu->isVisible());
    seat.left(menu->windowHandle());
    seat.entered(settings.windowHandle(), QPoint(50, 350));
    EXPECT_FALSE(view.holdsPointerNow(unused));
    EXPECT_EQ(view.askPointer(unused), std::nullopt);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, QList<bool>{true}) << "the panel heard the pointer leave while its menu is open";
    // The menu closed by a click elsewhere: the pointer is gone, whichever window last held it.
    menu->close();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, (QList<bool>{true, false}));
    delete menu;
}

TEST_F(PanelPointerPresenceTest, WhereTheCompositorReportsThePointerOnlyItsReportsCountNotTheWidgetsOwn)
{
    Store &store = startStore();
    PanelTrackingView view(store, PointerPresence::Source::windowEvents);
    view.setGeometry(400, 0, 300, 200);
    view.show();
    QList<bool> reports;
    view.onHover = [&reports](bool inside) { reports.append(inside); };
    PointerPresence &seat = view.pointerPresence();

    // The pointer left; Qt replaces the panel's content and makes up an enter where it last saw
    // the pointer.
    seat.entered(view.windowHandle(), QPoint(550, 20));
    seat.left(view.windowHandle());
    QCoreApplication::sendPostedEvents();
    synthesizedEnter(&view, QPoint(550, 20));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, QList<bool>{false});

    // The panel jumps to a smaller size under a pointer resting where it was: asked after the
    // jump, the pointer is off the panel.
    seat.entered(view.windowHandle(), QPoint(550, 150));
    QCoreApplication::sendPostedEvents();
    view.setShownRect(QRectF(50, 0, 200, 40), false);
    EXPECT_EQ(view.askPointer([] { return QPoint(-5000, -5000); }), false);
    EXPECT_EQ(reports, (QList<bool>{false, true}));
}

TEST_F(PanelPointerPresenceTest, WhereTheWindowSystemAnswersForTheWholeScreenThePositionIsAsked)
{
    Store &store = startStore();
    PanelTrackingView view(store, PointerPresence::Source::askedPosition);
    view.setGeometry(400, 0, 300, 200);
    view.show();
    // No window event counts: the server's answer does.
    view.pointerPresence().entered(view.windowHandle(), QPoint(-100, -100));
    EXPECT_TRUE(view.holdsPointerNow([] { return QPoint(450, 20); }));
    EXPECT_FALSE(view.holdsPointerNow([] { return QPoint(100, 500); }));
}
