#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

// Benchmarks that drive sockets and timers need an application object on this thread.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
