#include "Ui/Control/DevelopmentSurfaces.h"

#include "BenchStore.h"
#include "Models/Preferences.h"
#include "Services/Weather/WeatherController.h"
#include "Ui/LockScreen/LockScreenView.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Settings/SettingsSurfaceFactory.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// A store on the simulated host, and one surface in a never-shown window of the render's size.
struct Surface
{
    Surface(QSize size, const std::function<QWidget *(Store &, QWidget *window)> &build)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setFixedSize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(build(bench.store, &window));
        window.show();
    }

    void run(benchmark::State &state)
    {
        std::size_t bytes = 0;
        for (auto _ : state) {
            const std::optional<QByteArray> png = DevelopmentSurfaces::png(window);
            if (!png) {
                state.SkipWithError("nothing drawn");
                break;
            }
            bytes = std::size_t(png->size());
            benchmark::DoNotOptimize(png);
        }
        state.counters["bytes"] = double(bytes);
    }

    BenchStore bench;
    QWidget window;
};

// Drawing and encoding one surface, the part of a render after its settling wait.
void BM_PngNotch(benchmark::State &state)
{
    Surface surface(QSize(345, 38), [](Store &store, QWidget *window) {
        // An idle panel draws nothing at all, which would time the encoding of an empty image;
        // the compact clock gives the panel its body and a row.
        Preferences preferences = store.preferences();
        preferences.hideWhenIdle = false;
        store.setPreferences(preferences);
        return new NotchView(store, std::nullopt, window);
    });
    surface.run(state);
}

void BM_PngLockScreen(benchmark::State &state)
{
    Surface surface(QSize(460, 250), [](Store &store, QWidget *window) {
        return new LockScreenView(store, store.weatherReadings(), store.clock(), store.scheduler(),
                                  store.platform().workspace, window);
    });
    surface.run(state);
}

void BM_PngSettingsPage(benchmark::State &state)
{
    Surface surface(QSize(760, 900), [](Store &store, QWidget *window) {
        return SettingsSurfaceFactory::settings(QStringLiteral("Activities"), store, nullptr, window);
    });
    surface.run(state);
}

} // namespace

BENCHMARK(BM_PngNotch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLockScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSettingsPage)->Unit(benchmark::kMillisecond);
