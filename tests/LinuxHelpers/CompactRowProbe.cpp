// A compact row counting down over a black window on the X display the environment names, for a
// test that checks how its seconds reach the screen when they are drawn ahead. It writes one
// line per look at the screen:
//   <phase> own=<0|1> prepared=<n> wants=<0|1> shown=<n> painted=<n> diff=<d>
// own: the row shows through its own window; prepared: the coming seconds drawn ahead and not
// shown yet; wants: the row would take more of them; shown: the child windows of the window that
// are mapped; painted: the paint events Qt sent the row since the last look; diff: the largest
// channel difference between what the screen shows of the whole window and Qt's rendering of it
// as it stands now. Phases, in order: "ticked" (a second drawn as it comes), "ready" (the next
// seconds drawn ahead, of which those with a longer title keep no place), "ahead" (four seconds
// shown from what was drawn ahead), "skipped" (a second jumped over), "deviated" (a second that
// was not foreseen), "again" (a new forecast, one second of it shown), "backdrop" (the backdrop
// changed with seconds drawn ahead, then the next second), "moved" (the row moved with seconds
// drawn ahead, then the next second), "wasted" (a forecast none of whose seconds came, then
// the next second) followed by "waited ticks=<n>" (the seconds until the row takes a forecast
// again), twice, and "hidden" (the row hidden with seconds drawn ahead).

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "LinuxHelpers/ProbePixels.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/QtX11Connection.h"
#include "Ui/Notch/CompactRow.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTextStream>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdlib>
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

int mappedChildren(xcb_connection_t *x, xcb_window_t window)
{
    int mapped = 0;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr);
    if (!tree)
        return 0;
    const xcb_window_t *ids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            x, xcb_get_window_attributes(x, ids[i]), nullptr);
        mapped += attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
    }
    std::free(tree);
    return mapped;
}

using Content = CompactRow::Content;
using Item = CompactRow::Item;

// The row of a meeting `seconds` before it starts, as the collapsed panel shows it.
Content meeting(qint64 seconds, const QString &title = QStringLiteral("Standup"))
{
    const auto digits = Font::Option::Rounded | Font::Option::MonospacedDigits;
    Content content;
    content.gap = 120;
    content.leading.spacing = 7;
    content.leading.items = {Item::symbolItem(QStringLiteral("calendar"), QColor(0x34, 0x78, 0xF6), 13),
                             Item::textItem(title, Font::system(10, QFont::Medium), Qt::white)};
    content.trailing.items = {Item::textItem(QStringLiteral("in ") + NotchStyle::duration(double(seconds)),
                                             Font::system(11, QFont::DemiBold, digits), Qt::white)};
    return content;
}

QList<Content> coming(qint64 from, int count, const QString &title = QStringLiteral("Standup"))
{
    QList<Content> upcoming;
    for (int i = 1; i <= count; ++i)
        upcoming.append(meeting(from - i, title));
    return upcoming;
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
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 420, 40);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    qint64 second = 600;
    auto *row = new CompactRow(meeting(second), clock, scheduler, &window);
    row->setGeometry(40, 4, 340, 32);
    PaintCount painted(*row);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle(200);
    // The window's black lies beneath all of the row.
    const auto backdrop = [&](double margin) {
        QPainterPath area;
        area.addRect(QRectF(window.rect()).translated(-row->pos()));
        return CompactRow::Backdrop{Qt::black, area, margin};
    };
    row->setBackdrop(backdrop(0));
    const auto windowId = xcb_window_t(window.winId());

    const auto look = [&](const char *phase) {
        settle(60);
        const int paints = painted.count;
        const QImage shown = shownAt(x, windowId, QRect(QPoint(0, 0), window.size()));
        const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grab is a paint of its own.
        painted.count = 0;
        out << phase << " own=" << int(row->drawsOnOwnWindow()) << " prepared=" << row->preparedCount()
            << " wants=" << int(row->wantsUpcoming()) << " shown=" << mappedChildren(x, windowId)
            << " painted=" << paints << " diff=" << difference(shown, drawn) << Qt::endl;
    };
    const auto tick = [&](const char *phase) {
        row->setContent(meeting(--second));
        look(phase);
    };

    tick("ticked");
    // The seconds to come, and a few with a longer title among them that would move the countdown.
    QList<Content> upcoming = coming(second, 10);
    upcoming.append(coming(second, 3, QStringLiteral("Standup with the design team")));
    row->prepare(upcoming);
    look("ready");
    for (int i = 0; i < 4; ++i)
        tick("ahead");
    second -= 2;
    tick("skipped");
    second = 355;
    tick("deviated");
    row->prepare(coming(second, 10));
    tick("again");

    row->setBackdrop(backdrop(1));
    look("backdrop");
    tick("backdrop");

    row->prepare(coming(second, 10));
    row->move(row->x() + 10, row->y());
    look("moved");
    tick("moved");

    // A forecast none of whose seconds come (the countdown rising): the next waits a second, and
    // after another such one two.
    for (int round = 0; round < 2; ++round) {
        QList<Content> rising;
        for (int i = 1; i <= 10; ++i)
            rising.append(meeting(second + i));
        row->prepare(rising);
        tick("wasted");
        int ticks = 0;
        while (!row->wantsUpcoming() && ticks < 100) {
            row->setContent(meeting(--second));
            ++ticks;
        }
        out << "waited ticks=" << ticks << Qt::endl;
    }

    // Hidden with seconds drawn ahead, all of them go.
    row->prepare(coming(second, 10));
    row->hide();
    look("hidden");
    return 0;
}
