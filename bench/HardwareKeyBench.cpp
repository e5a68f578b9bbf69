#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedHardwareKeys.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"
#include "Store/StoreSystemPanel.h"
#include "Ui/System/OutputControls.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

namespace {

struct KeySession
{
    KeySession() : scheduler(clock), host(scheduler), system(clock, scheduler, host.platform())
    {
        host.accessibility().setTrusted(true);
        host.keys().setInputMonitoring(true);
        system.onHUD = [this](const HUD &) { ++huds; };
        system.start(true);
        controller = std::make_unique<HardwareKeyController>(system, host.platform());
        controller->start(true);
    }

    SystemClock clock;
    QtScheduler scheduler;
    SimulatedHost host;
    SystemController system;
    std::unique_ptr<HardwareKeyController> controller;
    int huds = 0;
};

} // namespace

// A served volume key inside the tap callback: a fresh audio read, the guarded write with its
// own reads, and the HUD. The system disables a tap whose callback is slow, so this must stay
// far below a millisecond. Alternating up and down keeps the level moving.
static void BM_HardwareVolumeKey(benchmark::State &state)
{
    KeySession session;
    bool up = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.host.keys().press(up ? 0 : 1));
        up = !up;
    }
}
BENCHMARK(BM_HardwareVolumeKey);

// A key that passes (a modifier is held): decoding only.
static void BM_HardwareKeyPassed(benchmark::State &state)
{
    KeySession session;
    const KeyTapEvent event = KeyTapEvent::specialKey(0, false, false, 0x100000);
    for (auto _ : state)
        benchmark::DoNotOptimize(session.host.keys().deliver(event));
}
BENCHMARK(BM_HardwareKeyPassed);

// One repaint of the output controls row, as each published volume change costs.
static void BM_OutputControlsPaint(benchmark::State &state)
{
    KeySession session;
    StoreSystemPanel panel(session.system);
    OutputControls row(panel, false);
    row.resize(302, 24);
    QImage image(302, 24, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_OutputControlsPaint);
