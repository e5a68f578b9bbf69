#include "Services/System/SystemController.h"

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/System/SystemHUDRules.h"

#include <benchmark/benchmark.h>

namespace {

// A controller over eight stereo outputs, as a desk with a dock, a display and headsets has.
struct BusySystem
{
    BusySystem() : scheduler(clock), host(scheduler), system(clock, scheduler, host.platform())
    {
        SimulatedAudioHardware::State state = host.audio().state();
        state.devices.clear();
        for (quint32 id = 40; id < 48; ++id) {
            SimulatedAudioHardware::Device device;
            device.id = id;
            device.name = QStringLiteral("Output %1").arg(id);
            device.uid = QStringLiteral("UID-%1").arg(id);
            device.volume.reset();
            device.channelVolumes = {0.5f, 0.4f};
            state.devices.append(device);
        }
        state.defaultOutput = 40;
        host.audio().setState(state);
        system.start(true);
    }

    SystemClock clock;
    QtScheduler scheduler;
    SimulatedHost host;
    SystemController system;
};

} // namespace

// One full read cycle, as every wake and activation asks for.
static void BM_SystemFullRead(benchmark::State &state)
{
    BusySystem busy;
    for (auto _ : state)
        busy.system.refresh();
}
BENCHMARK(BM_SystemFullRead);

// The audio re-read that a volume key or a listener event costs.
static void BM_SystemAudioRead(benchmark::State &state)
{
    BusySystem busy;
    for (auto _ : state)
        busy.system.refreshAudio(SystemController::AudioRefreshCaller::developmentAPI);
}
BENCHMARK(BM_SystemAudioRead);

// The HUD rules over two snapshots that differ in every area.
static void BM_SystemHUDRules(benchmark::State &state)
{
    SystemState previous;
    previous.outputDevice = QStringLiteral("Speakers");
    previous.volumeAvailable = previous.muteAvailable = previous.batteryAvailable = previous.hasBattery = true;
    previous.bluetoothAvailable = previous.focusAvailable = previous.lockStateKnown = true;
    previous.volume = 0.4;
    previous.batteryPercent = 21;
    SystemState next = previous;
    next.volume = 0.6;
    next.batteryPercent = 19;
    next.focusEnabled = true;
    next.isLocked = true;
    const SystemHUDRules::DeviceNames before{{QStringLiteral("a"), QStringLiteral("Keyboard")}};
    const SystemHUDRules::DeviceNames after{{QStringLiteral("b"), QStringLiteral("Mouse")}};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(SystemHUDRules::changes(previous, next, before, after, true, now));
}
BENCHMARK(BM_SystemHUDRules);
