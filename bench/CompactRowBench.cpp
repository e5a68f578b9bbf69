/*
 * Measures how long it takes to hand a compact row new content and paint it into an off-screen
 * image, with the row, image, clock and scheduler made once outside the timed loop.
 */
#include "Ui/Notch/CompactRow.h"

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/NotchStyle.h"

#include <QtGui/QImage>

#include <benchmark/benchmark.h>

namespace {

using Item = CompactRow::Item;
using Line = CompactRow::Line;

// The busiest compact row: artwork, a Focus mark, the bars and two secondary lines beside a
// 190-point notch. The timer line changes every second, so the row is rebuilt and repainted.
CompactRow::Content mediaRow(int second)
{
    const QFont small = Font::system(9, QFont::Medium, Font::Option::Rounded | Font::Option::MonospacedDigits);
    CompactRow::Content content;
    content.gap = 190;
    content.leading.items.append(
        Item::artworkItem(std::nullopt, QStringLiteral("com.apple.Music"), 23, 6, false, false));
    content.trailing.spacing = 8;
    content.trailing.items.append(Item::symbolItem(QStringLiteral("moon.fill"), NotchStyle::systemIndigo(), 10));
    content.trailing.items.append(Item::barsItem(true, true, NotchStyle::accent(u"mint")));
    content.trailing.items.append(Item::linesItem(
        {Line{QStringLiteral("timer"), NotchStyle::duration(600 - second), small, NotchStyle::secondary()},
         Line{QStringLiteral("calendar"), QStringLiteral("in 4:59"), small, NotchStyle::secondary()}},
        1));
    return content;
}

void BM_CompactMediaRowRepaint(benchmark::State &state)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    // The clock and scheduler are declared before the row, so they are destroyed after it.
    CompactRow row(mediaRow(0), clock, scheduler);
    row.resize(320, 32);
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    int second = 0;
    for (auto _ : state) {
        // The pre-increment gives each pass a different second from the last: the row starts at 0,
        // the first pass shows 599 seconds left, and pass 600 wraps to 0 and shows 600. The
        // remainder stays below 600, so the timer never drops under 1.
        row.setContent(mediaRow(++second % 600));
        // DrawChildren leaves out the window background, so the image must be cleared here or each
        // frame would blend over the previous one.
        image.fill(Qt::black);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_CompactMediaRowRepaint);
