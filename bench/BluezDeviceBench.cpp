/*
 * Feeds a device table a long stream of appearing and leaving devices, and fits the time against
 * the device count to show whether the cost grows linearly. The interface maps are built before
 * timing, and each iteration starts with an empty table and ends with no device left in it.
 */
#include "Platform/Linux/BluezDeviceTable.h"

#include <QtDBus/QDBusObjectPath>

#include <benchmark/benchmark.h>

// BlueZ announcing connected devices with their batteries, each leaving again a moment later (200
// devices on at once), with the connections worked out every 50 signals as the refresh does: the
// cost per device must stay the same however many come.

namespace {

constexpr int DevicesOnAtOnce = 200;
constexpr int SignalsPerRefresh = 50;

// Pads the number to twelve hex digits, so 255 ends in 0000000000ff and each device has its own
// path.
QString devicePath(int number) { return QStringLiteral("/org/bluez/hci0/dev_%1").arg(number, 12, 16, QChar(u'0')); }

void BM_BluezDevicesAppearAndLeave(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString adapter = QStringLiteral("/org/bluez/hci0");
    QList<QMap<QString, QVariantMap>> added;
    for (int i = 0; i < count; ++i)
        added.append({{QStringLiteral("org.bluez.Device1"),
                       {{QStringLiteral("Address"), QStringLiteral("00:00:00:00:%1").arg(i, 5, 16, QChar(u'0'))},
                        {QStringLiteral("Alias"), QStringLiteral("Device %1").arg(i)},
                        {QStringLiteral("Adapter"), QVariant::fromValue(QDBusObjectPath(adapter))},
                        {QStringLiteral("Connected"), true}}},
                      {QStringLiteral("org.bluez.Battery1"), {{QStringLiteral("Percentage"), uchar(i % 101)}}}});
    const QStringList removed{QStringLiteral("org.bluez.Device1"), QStringLiteral("org.bluez.Battery1")};
    qint64 announced = 0;
    for (auto _ : state) {
        BluezDeviceTable table;
        table.apply(adapter, {{QStringLiteral("org.bluez.Adapter1"), {{QStringLiteral("Powered"), true}}}});
        int pending = 0;
        // Counts additions and removals alike. With 1,000 devices there are 2,000 signals and so
        // 40 refreshes, besides the last one after the loops.
        const auto signal = [&] {
            if (++pending == SignalsPerRefresh) {
                pending = 0;
                announced += qint64(table.settle().changes.size());
            }
        };
        for (int i = 0; i < count; ++i) {
            table.apply(devicePath(i), added.at(i));
            signal();
            // From device 200 on, each arrival is followed by the departure of the one 200 before
            // it: adding 200 removes 0, which brings the table back to 200 devices.
            if (i >= DevicesOnAtOnce) {
                table.remove(devicePath(i - DevicesOnAtOnce), removed);
                signal();
            }
        }
        // Removes the devices still on, 800 to 999 of 1,000. The lower bound of 0 keeps the index
        // valid for counts under 200.
        for (int i = std::max(0, count - DevicesOnAtOnce); i < count; ++i) {
            table.remove(devicePath(i), removed);
            signal();
        }
        announced += qint64(table.settle().changes.size());
        benchmark::DoNotOptimize(announced);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}
BENCHMARK(BM_BluezDevicesAppearAndLeave)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
