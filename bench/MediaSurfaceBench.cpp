#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Ui/Media/ScrollingMediaText.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// A clock standing still and a scheduler that never runs anything: the bench drives the view.
class StillTime final : public Clock, public Scheduler
{
public:
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(0, Qt::UTC); }
    std::chrono::nanoseconds uptime() const override { return m_uptime; }
    ScheduledTask after(Duration, std::function<void()>) override { return {}; }
    ScheduledTask every(Duration, Duration, std::function<void()>) override { return {}; }
    void post(std::function<void()>) override { }

    std::chrono::nanoseconds m_uptime{std::chrono::hours(1)};
};

const QString Title = QStringLiteral("A title far too long for the narrow panel to hold at once, and then some");

// One paint of a title that overflows its view (off screen it is drawn cut at the tail).
void BM_ScrollingTextPaint(benchmark::State &state)
{
    StillTime time;
    ScrollingMediaText view(time, time);
    view.resize(220, 20);
    view.configure(Title, 15, QFont::DemiBold, Qt::white, false);
    QImage target(220, 20, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::black);
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ScrollingTextPaint)->Unit(benchmark::kMicrosecond);

// A new title: measuring and cutting it, as each track change does.
void BM_ScrollingTextConfigure(benchmark::State &state)
{
    StillTime time;
    ScrollingMediaText view(time, time);
    view.resize(220, 20);
    int n = 0;
    for (auto _ : state)
        view.configure(Title + QString::number(++n), 15, QFont::DemiBold, Qt::white, false);
}
BENCHMARK(BM_ScrollingTextConfigure)->Unit(benchmark::kMicrosecond);

} // namespace
