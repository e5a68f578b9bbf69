#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

// Benchmarks that drive sockets and timers need an application object on this thread; the
// store's simulated displays read the screens and the panel rows are widgets, so it is a widget
// application, off screen unless told otherwise.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
