// The playback bars pulsing over a black window on the X display the environment names, for a
// test that checks how their frames reach the screen. It runs on real time and writes one line
// per look at the screen:
//   <phase> own=<0|1> queued=<0|1> shown=<n> bars=<paints> window=<paints> beneath=<paints>
//       place=<x>,<y>,<w>,<h> diff=<d> match=<0|1> moment=<ms> lag=<ms> moves=<0|1>
// own: the frames go to the bars' own window; queued: the X server shows frames rendered ahead
// (no frame timer runs); shown: the child windows of the panel window that are mapped; bars,
// window and beneath: the paint events Qt sent the bars, the window and the view that draws the
// black beneath the bars since the last look; place: the first mapped child within the window;
// diff: the largest channel difference between what the screen shows at the bars and Qt's own
// rendering of the bars as they stand now; match: the screen shows Qt's rendering of the pulse
// at a moment after the one the look before found and no later than just after the look;
// moment: that moment, in milliseconds into the pulse; lag: how long before the look it was
// (both 0 without a match); moves: the screen shows other pixels than at the look before.
// While the bars pulse on their own window, a look waits (up to five seconds) for the screen to
// show such a later frame: a loaded machine may hold frames back, and how late they are is for
// the benchmark.
// Phases: "queued" over the known backdrop, "plain" without one, "moved" after the row moved,
// "resized" after the bars grew, "paused" after the media paused (from Qt's first paint of the
// still bars on, one look every 40 ms for 1.3 s, longer than the frames queued ahead), then
// "gone shown=<n>" once the bars are deleted. With --translucent the window has an alpha channel,
// as the notch panel does, and only the row beneath the bars is black.

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "LinuxHelpers/ProbePixels.h"
#include "Ui/Common/QtX11Connection.h"
#include "Ui/Media/AudioBars.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTextStream>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

using namespace ProbePixels;

namespace {

void settle(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Every request sent so far has been handled by the server.
void sync(xcb_connection_t *x) { std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); }

struct Child
{
    xcb_window_t id = 0;
    QRect place;
};

QList<Child> mappedChildren(xcb_connection_t *x, xcb_window_t window)
{
    QList<Child> children;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr);
    if (!tree)
        return children;
    const xcb_window_t *ids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            x, xcb_get_window_attributes(x, ids[i]), nullptr);
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, ids[i]), nullptr);
        if (attributes && geometry && attributes->map_state != XCB_MAP_STATE_UNMAPPED)
            children.append({ids[i], QRect(geometry->x, geometry->y, geometry->width, geometry->height)});
        std::free(attributes);
        std::free(geometry);
    }
    std::free(tree);
    return children;
}

// Qt's rendering of the pulse `seconds` in: the bars drawn by a painter over black.
QImage pulseAt(QSize size, double seconds, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    AudioBars::Sprites sprites;
    sprites.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), AudioBars::pulseHeights(seconds), color, true);
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

// The latest moment of the pulse after `from` and up to `until` (seconds into it) whose picture
// is `shown`. Heights are drawn in steps, so a frame stands for a span of moments, some shorter
// than a step of this search: the pictures are compared once for each set of heights drawn.
std::optional<double> momentShown(const QImage &shown, const QColor &color, double from, double until)
{
    std::array<long, AudioBars::BarCount> drawnSteps{};
    for (double seconds = until; seconds > from; seconds -= 0.00001) {
        std::array<long, AudioBars::BarCount> steps{};
        const AudioBars::Heights heights = AudioBars::pulseHeights(seconds);
        for (int i = 0; i < AudioBars::BarCount; ++i)
            steps[size_t(i)] = std::lround(std::min(heights[size_t(i)], double(shown.height()))
                                           * AudioBars::HeightSteps);
        if (steps == drawnSteps)
            continue;
        drawnSteps = steps;
        if (pulseAt(shown.size(), seconds, color) == shown)
            return seconds;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    xcb_connection_t *x = QtX11Connection::connection();
    if (!x) {
        out << "no X11 connection" << Qt::endl;
        return 1;
    }

    SystemClock clock;
    QtScheduler scheduler(clock);
    const bool translucent = QCoreApplication::arguments().contains(QStringLiteral("--translucent"));
    const QColor color(100, 220, 200);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 300, 40);
    auto *row = new QWidget(&window);
    row->setGeometry(50, 0, 200, 40);
    QWidget *black = translucent ? row : &window;
    if (translucent)
        window.setAttribute(Qt::WA_TranslucentBackground);
    black->setAutoFillBackground(true);
    QPalette palette = black->palette();
    palette.setColor(QPalette::Window, Qt::black);
    black->setPalette(palette);
    auto *bars = new AudioBars(clock, scheduler, row);
    bars->setGeometry(100, 10, int(AudioBars::Width), int(AudioBars::Height));
    PaintCount windowPaints(window);
    PaintCount beneathPaints(*black);
    PaintCount barPaints(*bars);
    window.show();
    bars->setBackdrop(QColor(Qt::black));
    bars->configure(true, false, color);
    QElapsedTimer waited;
    waited.start();
    while (!(bars->isAnimating() && window.windowHandle() && window.windowHandle()->isExposed())
           && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!bars->isAnimating()) {
        out << "the bars never started" << Qt::endl;
        return 1;
    }
    settle(300);
    const auto windowId = xcb_window_t(window.winId());
    QImage previous;

    // The moment of the pulse the last look found on screen.
    double lastMoment = -1;
    const auto look = [&](const char *phase, int wait) {
        settle(wait);
        const QRect area(bars->mapTo(&window, QPoint(0, 0)), bars->size());
        QImage shown = shownAt(x, windowId, area);
        double after = bars->pulseSeconds();
        std::optional<double> moment;
        if (bars->isAnimating() && bars->drawsOnOwnWindow()) {
            // The frames go on: wait for the screen to show one after the last found. A frame is
            // timed from a notice of the server's refresh, which may itself come a few
            // milliseconds late, so a frame may stand a little ahead of the clock.
            // Only a guard against a probe that would wait forever: a frame is due every refresh.
            constexpr qint64 GiveUpMs = 60000;
            QElapsedTimer waiting;
            waiting.start();
            while (!(moment = shown != previous ? momentShown(shown, color, lastMoment, after + 0.02) : std::nullopt)
                   && waiting.elapsed() < GiveUpMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                shown = shownAt(x, windowId, area);
                after = bars->pulseSeconds();
            }
        }
        const int paintedBars = barPaints.count;
        const int paintedWindow = windowPaints.count;
        const int paintedBeneath = beneathPaints.count;
        const QList<Child> children = mappedChildren(x, windowId);
        const QRect place = children.isEmpty() ? QRect() : children.first().place;
        // Qt's rendering of the bars as they stand.
        const QImage drawn = bars->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grab is a paint of its own.
        barPaints.count = 0;
        windowPaints.count = 0;
        beneathPaints.count = 0;
        out << phase << " own=" << int(bars->drawsOnOwnWindow()) << " queued=" << int(bars->queuesFrames())
            << " shown=" << children.size() << " bars=" << paintedBars << " window=" << paintedWindow
            << " beneath=" << paintedBeneath << " place=" << place.x() << ',' << place.y() << ',' << place.width()
            << ',' << place.height() << " diff=" << difference(shown, drawn) << " match=" << int(moment.has_value())
            << " moment=" << (moment ? std::lround(*moment * 1000) : 0)
            << " lag=" << (moment ? std::lround((after - *moment) * 1000) : 0) << " moves=" << int(shown != previous)
            << Qt::endl;
        previous = shown;
        if (moment)
            lastMoment = *moment;
    };

    for (int i = 0; i < 4; ++i)
        look("queued", 230);
    bars->setBackdrop(std::nullopt);
    for (int i = 0; i < 2; ++i)
        look("plain", 150);
    bars->setBackdrop(QColor(Qt::black));
    for (int i = 0; i < 2; ++i)
        look("queued", 230);
    row->move(60, 0);
    look("moved", 150);
    bars->resize(int(AudioBars::Width) + 4, int(AudioBars::Height));
    look("resized", 150);
    // Paused with at least a quarter of a second of frames queued: none of them shows.
    bars->configure(false, false, color);
    // Once Qt has painted the still bars, which the frames' window no longer covers.
    barPaints.count = 0;
    waited.restart();
    while (barPaints.count == 0 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    sync(x);
    for (int i = 0; i < 32; ++i)
        look("paused", 40);
    delete bars;
    sync(x);
    out << "gone shown=" << mappedChildren(x, windowId).size() << Qt::endl;
    return 0;
}
