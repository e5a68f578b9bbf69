// The playback bars pulsing over a black window on the X display the environment names, for a
// test that checks how their frames reach the screen. It runs the frames itself, one at a time,
// and after each writes one line:
//   <phase> own=<0|1> shown=<n> bars=<paints> window=<paints> beneath=<paints> place=<x>,<y>,<w>,<h> diff=<d> moves=<0|1>
// own: the frame went to the bars' own window; shown: the child windows of the panel window that
// are mapped; bars, window and beneath: the paint events Qt sent the bars, the window and the
// view that draws the black beneath the bars for the frame; place: the first
// mapped child within the window; diff: the largest channel difference between what the X server
// holds in that child and Qt's own rendering of the same frame (-1 without a child); moves: that
// rendering differs from the frame before. Phases:
// "black" over the known backdrop, "plain" without one, "moved" after the row moved. Last comes
// "gone shown=<n>" once the bars are deleted, then the program ends. With --translucent the window
// has an alpha channel, as the notch panel does, and only the row beneath the bars is black.

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Ui/Common/MivoX11.h"
#include "Ui/Media/MivoAudioBars.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTextStream>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

// The test runs each frame itself, as the frame timer would.
class FrameScheduler final : public Scheduler
{
public:
    ScheduledTask after(Duration, std::function<void()>) override { return {}; }
    ScheduledTask every(Duration, Duration, std::function<void()> fn) override
    {
        frame = std::move(fn);
        state = std::make_shared<ScheduledTask::State>();
        return ScheduledTask(state);
    }
    void post(std::function<void()>) override { }

    bool running() const { return frame && state && state->active; }

    std::function<void()> frame;
    std::shared_ptr<ScheduledTask::State> state;
};

class PaintCount final : public QObject
{
public:
    explicit PaintCount(QWidget &widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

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

// The largest channel difference between the child's pixels on the server and the image.
int difference(xcb_connection_t *x, const Child &child, const QImage &expected)
{
    if (expected.size() != child.place.size())
        return 255;
    xcb_get_image_reply_t *image = xcb_get_image_reply(x,
                                                       xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, child.id, 0, 0,
                                                                     std::uint16_t(child.place.width()),
                                                                     std::uint16_t(child.place.height()), ~0U),
                                                       nullptr);
    if (!image)
        return 255;
    int largest = 0;
    const qsizetype needed = qsizetype(child.place.width()) * child.place.height() * 4;
    if (xcb_get_image_data_length(image) < needed) {
        largest = 255;
    } else {
        const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image));
        for (int y = 0; y < expected.height(); ++y) {
            for (int px = 0; px < expected.width(); ++px) {
                const QRgb shown = pixels[y * expected.width() + px];
                const QRgb drawn = expected.pixel(px, y);
                largest = std::max({largest, std::abs(qRed(shown) - qRed(drawn)),
                                    std::abs(qGreen(shown) - qGreen(drawn)), std::abs(qBlue(shown) - qBlue(drawn))});
            }
        }
    }
    std::free(image);
    return largest;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    xcb_connection_t *x = MivoX11::connection();
    if (!x) {
        out << "no X11 connection" << Qt::endl;
        return 1;
    }

    SystemClock clock;
    FrameScheduler scheduler;
    const bool translucent = QCoreApplication::arguments().contains(QStringLiteral("--translucent"));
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
    auto *bars = new MivoAudioBars(clock, scheduler, row);
    bars->setGeometry(100, 10, int(MivoAudioBars::Width), int(MivoAudioBars::Height));
    PaintCount windowPaints(window);
    PaintCount beneathPaints(*black);
    PaintCount barPaints(*bars);
    window.show();
    bars->setBackdrop(QColor(Qt::black));
    bars->configure(true, false, QColor(100, 220, 200));
    QElapsedTimer waited;
    waited.start();
    while (!(scheduler.running() && window.windowHandle() && window.windowHandle()->isExposed())
           && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!scheduler.running()) {
        out << "the bars never started" << Qt::endl;
        return 1;
    }
    settle(200);
    const auto windowId = xcb_window_t(window.winId());
    QImage previous;

    const auto frame = [&](const char *phase) {
        settle(20);
        barPaints.count = 0;
        windowPaints.count = 0;
        beneathPaints.count = 0;
        scheduler.frame();
        sync(x);
        settle(60);
        const int paintedBars = barPaints.count;
        const int paintedWindow = windowPaints.count;
        const int paintedBeneath = beneathPaints.count;
        const QList<Child> children = mappedChildren(x, windowId);
        // Qt's rendering of the frame just drawn (its paints are counted above, not these).
        const QImage drawn = bars->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect place = children.isEmpty() ? QRect() : children.first().place;
        out << phase << " own=" << int(bars->drawsOnOwnWindow()) << " shown=" << children.size()
            << " bars=" << paintedBars << " window=" << paintedWindow << " beneath=" << paintedBeneath
            << " place=" << place.x() << ',' << place.y() << ',' << place.width() << ',' << place.height()
            << " diff=" << (children.isEmpty() ? -1 : difference(x, children.first(), drawn))
            << " moves=" << int(drawn != previous) << Qt::endl;
        previous = drawn;
    };

    for (int i = 0; i < 4; ++i)
        frame("black");
    bars->setBackdrop(std::nullopt);
    for (int i = 0; i < 2; ++i)
        frame("plain");
    bars->setBackdrop(QColor(Qt::black));
    for (int i = 0; i < 2; ++i)
        frame("black");
    row->move(60, 0);
    frame("moved");
    delete bars;
    sync(x);
    out << "gone shown=" << mappedChildren(x, windowId).size() << Qt::endl;
    return 0;
}
