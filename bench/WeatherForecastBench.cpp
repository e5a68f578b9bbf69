/*
 * Times decoding a stored forecast reply and building rows from the decoded response as two
 * separate benchmarks, with the file read outside both timed loops.
 */
#include "Services/Weather/WeatherController.h"
#include "Services/Weather/WeatherResponse.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

// The forecast reply's path from bytes to rows, as every refresh takes it.

namespace {

QByteArray reply()
{
    QFile file(QStringLiteral(TESSARYN_BENCH_FIXTURES "/Weather/forecast-2026-12-14T09.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The forecast fixture is missing.");
    return file.readAll();
}

// Fixed to the hour in the fixture's name, so the rows don't depend on when the benchmark runs.
const QDateTime Now(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

void BM_WeatherReplyDecode(benchmark::State &state)
{
    const QByteArray bytes = reply();
    for (auto _ : state)
        benchmark::DoNotOptimize(WeatherResponse::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_WeatherReplyDecode);

void BM_WeatherForecastRows(benchmark::State &state)
{
    // std::get throws if decode returned its other alternative, so a failed decode is never timed.
    const WeatherResponse response = std::get<WeatherResponse>(WeatherResponse::decode(reply()));
    for (auto _ : state)
        benchmark::DoNotOptimize(WeatherController::forecast(response, Now));
}
BENCHMARK(BM_WeatherForecastRows);

} // namespace
