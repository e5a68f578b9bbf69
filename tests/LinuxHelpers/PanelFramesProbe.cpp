// A notch panel window on the X display the environment names, with no compositor there: its body
// grows from the collapsed size to the expanded one and shrinks back in frames the probe steps
// itself, as the panel controller does, while the content fades. It writes one line per look:
//   <phase> diff=<d> cut=<0|1> qt=<n> frames=<n>
// diff: the largest channel difference, within the body, between what the X server shows of the
// window and the view's own rendering of it as it stands; cut: the window's bounding shape is the
// body's outline; qt: the paints Qt's backing store made of the window since the last look (mid-
// animation: since the first frame);
// frames: the view's paints since the last look. Phases, in order: "growing" (a frame halfway,
// the content's fades held still), "expanded" (at rest, expanded), "shrinking" (halfway back),
// "collapsed" (at rest, collapsed inside the window of the animation). They follow a first expand
// and collapse, as the panel's first, which take the window to the animation's size.

#include "Base/BundleInfo.h"
#include "Base/Clock.h"
#include "Base/Paths.h"
#include "Base/Scheduler.h"
#include "LinuxHelpers/ProbePixels.h"
#include "Models/Preferences.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Store/Store.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QThread>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <optional>
#include <xcb/shape.h>
#include <xcb/xcb.h>

using namespace ProbePixels;

namespace {

void turn(int ms)
{
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    } while (waited.elapsed() < ms);
}

// The window's bounding shape as the server holds it.
QRegion boundingShape(xcb_connection_t *x, xcb_window_t window)
{
    QRegion shape;
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
        x, xcb_shape_get_rectangles(x, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (!reply)
        return shape;
    const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        shape += QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    std::free(reply);
    return shape;
}

QRectF mix(const QRectF &from, const QRectF &to, double t)
{
    const auto m = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(m(from.x(), to.x()), m(from.y(), to.y()), m(from.width(), to.width()), m(from.height(), to.height()));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    // A connection of the probe's own reads what the server shows.
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        out << "no X11 connection" << Qt::endl;
        return 1;
    }

    QTemporaryDir directory;
    const Paths::Environment environment{[&directory](const char *name) -> std::optional<QByteArray> {
                                             if (qstrcmp(name, Paths::DataDirectoryVariable) == 0)
                                                 return directory.path().toUtf8() + "/data";
                                             return std::nullopt;
                                         },
                                         [] { return QStringLiteral("/nonexistent"); }};
    SystemClock clock;
    QtScheduler scheduler(clock);
    SimulatedHost host(scheduler);
    Paths paths(BundleInfo(), environment);
    Store store(host.platform(), clock, scheduler, paths, BundleInfo());
    store.start();
    Preferences preferences = store.preferences();
    preferences.hideWhenIdle = false;
    store.setPreferences(preferences);

    auto *tracking = new PanelTrackingView(store);
    auto *panel = new NotchPanel(tracking);
    if (!panel->isOpaque()) {
        out << "the panel is not opaque" << Qt::endl;
        return 1;
    }
    const QSizeF collapsedSize = NotchView::desiredSize(store, std::nullopt, false);
    const QSizeF expandedSize = NotchView::desiredSize(store, std::nullopt, true);
    const QRect room(200, 0, int(expandedSize.width()), int(expandedSize.height()));
    const QRectF collapsed(QPointF((room.width() - collapsedSize.width()) / 2, 0), collapsedSize);
    const QRectF expanded(QPointF(0, 0), expandedSize);
    panel->setGeometry(room.x() + int(collapsed.x()), 0, int(collapsed.width()), int(collapsed.height()));
    panel->orderFrontRegardless();
    QElapsedTimer waited;
    waited.start();
    while (!(panel->windowHandle() && panel->windowHandle()->isExposed()) && waited.elapsed() < 10000)
        turn(20);
    turn(300);

    NotchView *view = tracking->hosting();
    PaintCount qt(*panel);
    PaintCount frames(*view);
    const auto window = xcb_window_t(panel->winId());
    const auto bodyNow = [&] {
        return NotchView::maskRegion(view->surfaceShape(), view->bodyRect())
            .translated(view->mapTo(panel, QPoint(0, 0)));
    };
    // within: where the screen is compared, beside the body.
    const auto look = [&](const char *phase, const std::optional<QRegion> &within = std::nullopt) {
        const int paints = frames.count;
        const QRect area(QPoint(0, 0), panel->size());
        // The view as it stands, over the window's black.
        QImage drawn(area.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::black);
        view->render(&drawn, view->mapTo(panel, QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
        const QRegion body = bodyNow();
        const QRegion compared = within ? body & *within : body;
        // Only the body is on screen: the window is cut to it.
        const auto bodyOf = [&](const QImage &image) {
            QImage inside = image.convertToFormat(QImage::Format_RGB32);
            QPainter painter(&inside);
            for (const QRect &outside : QRegion(area) - compared)
                painter.fillRect(outside, Qt::black);
            painter.end();
            return inside;
        };
        const QImage expected = bodyOf(drawn);
        // The frame has been sent; the server shows it once it has taken it, which a loaded
        // machine delays. Nothing here runs meanwhile, so nothing else can reach the window.
        int diff = 255;
        QElapsedTimer taken;
        taken.start();
        do {
            const QImage shown = shownAt(x, window, area);
            diff = shown.isNull() ? 255 : difference(bodyOf(shown), expected);
            if (diff > 2)
                QThread::msleep(10);
        } while (diff > 2 && taken.elapsed() < 5000);
        out << phase << " diff=" << diff << " cut=" << int(boundingShape(x, window) == body) << " qt=" << qt.count
            << " frames=" << paints << Qt::endl;
        qt.count = 0;
        frames.count = 0;
    };

    // The animation's fades, held still at their moment, so the look sees the frame as it was sent.
    const auto hold = [&](bool held) {
        for (QVariantAnimation *animation : view->findChildren<QVariantAnimation *>()) {
            if (held && animation->state() == QAbstractAnimation::Running)
                animation->pause();
            else if (!held && animation->state() == QAbstractAnimation::Paused)
                animation->resume();
        }
    };
    constexpr int Steps = 12;
    // As the panel's surface steps an animation: exposes put off, and not heard of while it grows.
    const auto animate = [&](const QRectF &from, const QRectF &to, const char *midway) {
        panel->setGeometry(room);
        turn(20);
        panel->setDeferringExposes(true);
        if (to.height() > from.height())
            panel->muteExposes();
        qt.count = 0;
        frames.count = 0;
        for (int step = 1; step < Steps; ++step) {
            tracking->setShownRect(mix(from, to, double(step) / Steps));
            turn(16);
            // The first frame of a fade takes the content's stills, which Qt draws once: the
            // frames after it are counted.
            if (step == 1)
                qt.count = 0;
            if (midway && step == Steps / 2) {
                hold(true);
                // One more frame, drawn with the fades held. What a growing body adds shows once
                // the window manager has cut its frame anew, which asks for no pixels (the panel
                // draws the whole window at the end): compared within the body before it grew.
                const QRegion before = bodyNow();
                tracking->setShownRect(mix(from, to, (step + 0.5) / Steps));
                turn(30);
                look(midway, before);
                hold(false);
            }
        }
    };

    // At rest inside the window, as the panel's surface leaves it once an animation ends.
    const auto rest = [&](const QRectF &at) {
        panel->setDeferringExposes(false);
        tracking->setShownRect(at, false);
        turn(400);
    };
    store.expand();
    animate(collapsed, expanded, nullptr);
    rest(expanded);
    store.collapse();
    animate(expanded, collapsed, nullptr);
    rest(collapsed);

    qt.count = 0;
    frames.count = 0;
    store.expand();
    animate(collapsed, expanded, "growing");
    rest(expanded);
    look("expanded");

    store.collapse();
    animate(expanded, collapsed, "shrinking");
    rest(collapsed);
    look("collapsed");
    delete panel;
    xcb_disconnect(x);
    return 0;
}
