#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/EdsRecurrence.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>

#include <benchmark/benchmark.h>

// One repeating event worked out over six weeks, as the calendar reader does for each read: a
// rule of seconds that never matches, one every minute cut to its bound per day, and an event of
// twenty thousand extra dates.

namespace {

// 2026-12-01T00:00:00Z and six weeks on.
constexpr qint64 WindowStart = 1'796'083'200;
constexpr qint64 WindowEnd = WindowStart + 42 * 86'400;

QByteArray repeating(const QByteArray &lines)
{
    return "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Bench\r\nDTSTART:20200101T000000Z\r\nDURATION:PT1M\r\n" + lines
        + "END:VEVENT\r\n";
}

void expandEach(benchmark::State &state, const QByteArray &text)
{
    EdsObject<ICalComponent> event{i_cal_component_new_from_string(text.constData())};
    ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
    const auto lookup = [](const char *tzid) { return i_cal_timezone_get_builtin_timezone(tzid); };
    int given = 0;
    bool whole = true;
    for (auto _ : state) {
        given = 0;
        const EdsRecurrence::Bounds bounds{WindowStart, WindowEnd, 48,
                                           std::chrono::steady_clock::now() + std::chrono::seconds(10)};
        whole = EdsRecurrence::expand(event.get(), bounds, utc, lookup, {},
                                      [&](const ICalTime *, const ICalTime *) { ++given; });
        benchmark::DoNotOptimize(given);
    }
    state.counters["occurrences"] = double(given);
    state.counters["whole"] = whole ? 1 : 0;
}

void BM_RecurrenceSecondsNeverMatching(benchmark::State &state)
{
    expandEach(state, repeating("RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n"));
}
BENCHMARK(BM_RecurrenceSecondsNeverMatching)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceEveryMinute(benchmark::State &state)
{
    expandEach(state, repeating("RRULE:FREQ=MINUTELY;BYHOUR=9,10,11\r\n"));
}
BENCHMARK(BM_RecurrenceEveryMinute)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceManyExtraDates(benchmark::State &state)
{
    QByteArray dates;
    for (int i = 0; i < 20'000; ++i)
        dates += "RDATE:"
            + QDateTime::fromSecsSinceEpoch(WindowStart - 20 * 86'400 + qint64(i) * 600, Qt::UTC)
                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                  .toLatin1()
            + "\r\n";
    expandEach(state, repeating(dates));
}
BENCHMARK(BM_RecurrenceManyExtraDates)->Unit(benchmark::kMillisecond);

} // namespace
