#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Notch/MivoCompactRow.h"

#include <QtGui/QImage>

#include <benchmark/benchmark.h>

namespace {

using Item = MivoCompactRow::Item;
using Line = MivoCompactRow::Line;

// The busiest compact row: artwork, a Focus mark, the bars and two secondary lines beside a
// 190-point notch. The timer line changes every second, so the row is rebuilt and repainted.
MivoCompactRow::Content mediaRow(int second)
{
    const QFont small = MivoFont::system(9, QFont::Medium,
                                         MivoFont::Option::Rounded | MivoFont::Option::MonospacedDigits);
    MivoCompactRow::Content content;
    content.gap = 190;
    content.leading.items.append(
        Item::artworkItem(std::nullopt, QStringLiteral("com.apple.Music"), 23, 6, false, false));
    content.trailing.spacing = 8;
    content.trailing.items.append(Item::symbolItem(QStringLiteral("moon.fill"), MivoNotchStyle::systemIndigo(), 10));
    content.trailing.items.append(Item::barsItem(true, true, MivoNotchStyle::accent(u"mint")));
    content.trailing.items.append(Item::linesItem(
        {Line{QStringLiteral("timer"), MivoNotchStyle::duration(600 - second), small, MivoNotchStyle::secondary()},
         Line{QStringLiteral("calendar"), QStringLiteral("in 4:59"), small, MivoNotchStyle::secondary()}},
        1));
    return content;
}

void BM_CompactMediaRowRepaint(benchmark::State &state)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    MivoCompactRow row(mediaRow(0), clock, scheduler);
    row.resize(320, 32);
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    int second = 0;
    for (auto _ : state) {
        row.setContent(mediaRow(++second % 600));
        image.fill(Qt::black);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_CompactMediaRowRepaint);
