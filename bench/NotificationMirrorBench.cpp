#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Platform/Simulated/NotificationMirrorReader.h"
#include "Platform/Simulated/SimulatedAccessibility.h"

#include <benchmark/benchmark.h>

namespace {

using Node = SimulatedAccessibility::Node;

Node element(const QString &role, QList<Node> children = {})
{
    Node node;
    node.attributes.insert(QStringLiteral("AXRole"), role);
    node.children = std::move(children);
    return node;
}

Node text(const QString &value)
{
    Node node = element(QStringLiteral("AXStaticText"));
    node.attributes.insert(QStringLiteral("AXValue"), value);
    return node;
}

// The window of an ordinary banner: title, subtitle and a long body a few levels down.
Node ordinaryBanner()
{
    return SimulatedAccessibility::bannerWindow(
        QStringLiteral("Calendar"),
        QStringLiteral("Design review with the platform team in room 4 at noon. Bring the notes from last week.")
            .repeated(3));
}

// A window as wide as the reader may look at, with no banner: the reader spends its whole budget.
Node noBanner()
{
    QList<Node> level;
    for (int i = 0; i < 16; ++i)
        level.append(element(QStringLiteral("AXGroup"), {text(QStringLiteral("noise %1").arg(i))}));
    QList<Node> top;
    for (int i = 0; i < 16; ++i)
        top.append(element(QStringLiteral("AXGroup"), level));
    return element(QStringLiteral("AXWindow"), top);
}

void readWindow(benchmark::State &state, const Node &tree)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    SimulatedAccessibility accessibility(scheduler);
    const AccessibilityElement window = *accessibility.openWindow(tree);
    for (auto _ : state) {
        // A generous deadline, so the figure is the walk's own cost, not the budget's cut-off.
        NotificationMirrorReader reader(accessibility, clock, NotificationMirrorReader::DefaultNodeBudget,
                                        NotificationMirrorReader::DefaultReadBudget, clock.uptimeSeconds() + 60);
        benchmark::DoNotOptimize(reader.bannerText(window));
    }
}

void BM_ReadOrdinaryBanner(benchmark::State &state) { readWindow(state, ordinaryBanner()); }
void BM_ReadWindowWithoutBanner(benchmark::State &state) { readWindow(state, noBanner()); }

} // namespace

BENCHMARK(BM_ReadOrdinaryBanner);
BENCHMARK(BM_ReadWindowWithoutBanner);
