/*
 * Times the expansion of repeating iCalendar events and the steps that follow it in a read. Most
 * benchmarks only differ in the recurrence lines they pass: repeating() wraps those in a VEVENT,
 * and expandEach() parses the text once and times the expansion alone over one fixed window. The
 * last two have loops of their own, one for choosing the nearest occurrences and one for the chain
 * from parsing to finished events. Counters report what the last pass produced, so a change in
 * speed can be checked against a change in results.
 */
#include "Platform/Linux/EdsCalendarRead.h"
#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/EdsOccurrenceEvents.h"
#include "Platform/Linux/Recurrence/EdsNearestOccurrences.h"
#include "Platform/Linux/Recurrence/EdsRecurrence.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>

#include <benchmark/benchmark.h>

// One repeating event worked out over six weeks, as the calendar reader does for each read: a
// rule of seconds that never matches, one every minute cut to its bound per day, an event of
// twenty thousand extra dates (in UTC, or in another zone than the event's), rules from long ago,
// last days of months, rules across a spring gap; and the choice of the occurrences nearest to now
// among those of a calendar of 50,000 events; and an event of 100,000 hourly dates read whole, from
// the store's text to the events of its kept occurrences.

namespace {

// 2026-12-01T00:00:00Z and six weeks on.
constexpr qint64 WindowStart = 1'796'083'200;
// 42 days are 3,628,800 seconds, so the window ends at 2027-01-12T00:00:00Z and takes in a change
// of year.
constexpr qint64 WindowEnd = WindowStart + 42 * 86'400;

// Each line in `lines` must bring its own CRLF, since END:VEVENT follows directly; `start` must
// come without one, since it is added here.
QByteArray repeating(const QByteArray &lines, const QByteArray &start = "DTSTART:20200101T000000Z")
{
    return "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Bench\r\n" + start + "\r\nDURATION:PT1M\r\n" + lines + "END:VEVENT\r\n";
}

void expandEach(benchmark::State &state, const QByteArray &text)
{
    // Parsed before the loop, so the cost of reading the text stays out of the figures, even with
    // 20,000 RDATE lines.
    EdsObject<ICalComponent> event{i_cal_component_new_from_string(text.constData())};
    ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
    // Zones are found among the library's built-in ones by name, which is why the texts can use a
    // TZID without carrying a VTIMEZONE.
    const auto lookup = [](const char *tzid) { return i_cal_timezone_get_builtin_timezone(tzid); };
    int given = 0;
    bool whole = true;
    for (auto _ : state) {
        // Counted anew in each pass; otherwise the counter would grow with the number of
        // iterations.
        given = 0;
        EdsRecurrence::Bounds bounds;
        bounds.windowStart = WindowStart;
        bounds.windowEnd = WindowEnd;
        bounds.maximumPerDay = 48;
        // The deadline is a point in time, not a duration, so it has to be set again in each pass
        // or later passes would start with less time left.
        bounds.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        whole = !EdsRecurrence::expand(
            event.get(), bounds, utc, lookup, {},
            [&](const ICalTime *, const ICalTime *, const EdsRecurrence::Origin &) { ++given; });
        benchmark::DoNotOptimize(given);
    }
    state.counters["occurrences"] = double(given);
    state.counters["whole"] = whole ? 1 : 0;
}

void BM_RecurrenceSecondsNeverMatching(benchmark::State &state)
{
    // February has no day 30, so each candidate second is rejected and the cost is that of finding
    // nothing.
    expandEach(state, repeating("RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n"));
}
BENCHMARK(BM_RecurrenceSecondsNeverMatching)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceEveryMinute(benchmark::State &state)
{
    // Three hours of minutes make 180 matches a day, well above the 48 a day that expandEach()
    // allows.
    expandEach(state, repeating("RRULE:FREQ=MINUTELY;BYHOUR=9,10,11\r\n"));
}
BENCHMARK(BM_RecurrenceEveryMinute)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceManyExtraDates(benchmark::State &state)
{
    QByteArray dates;
    // One date every ten minutes, from 20 days before the window. The first 2,880 come before it,
    // the next 6,048 fall within its 42 days (144 a day) and the remaining 11,072 come after it.
    for (int i = 0; i < 20'000; ++i)
        dates += "RDATE:"
            + QDateTime::fromSecsSinceEpoch(WindowStart - 20 * 86'400 + qint64(i) * 600, Qt::UTC)
                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                  .toLatin1()
            + "\r\n";
    expandEach(state, repeating(dates));
}
BENCHMARK(BM_RecurrenceManyExtraDates)->Unit(benchmark::kMillisecond);

void BM_RecurrenceDailySinceTheFirstYear(benchmark::State &state)
{
    // About 740,000 days lie between this start and the window, so stepping through them one by
    // one would dominate the time.
    expandEach(state, repeating("RRULE:FREQ=DAILY\r\n", "DTSTART:00010101T090000Z"));
}
BENCHMARK(BM_RecurrenceDailySinceTheFirstYear)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceMonthlySinceTheFirstYear(benchmark::State &state)
{
    // Position -2 is known only once a month's weekdays are all gathered: December 2026 ends on a
    // Thursday, so its match is Wednesday the 30th.
    expandEach(state, repeating("RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2\r\n", "DTSTART:00010101T090000Z"));
}
BENCHMARK(BM_RecurrenceMonthlySinceTheFirstYear)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceWeekNumbersSince2000(benchmark::State &state)
{
    // Only some years have a week 53. 2026 does, so the window holds Monday and Thursday of that
    // week, 28 and 31 December, then those of week 1, 4 and 7 January.
    expandEach(state, repeating("RRULE:FREQ=YEARLY;BYWEEKNO=53,1;BYDAY=MO,TH\r\n", "DTSTART:20000103T090000Z"));
}
BENCHMARK(BM_RecurrenceWeekNumbersSince2000)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceHalfHoursInBerlinCounted(benchmark::State &state)
{
    // COUNT runs from the start, so the roughly 16,000 half hours before the window use it up too.
    // On the way lies 29 March 2026, when Berlin's clocks skip from 02:00 to 03:00.
    expandEach(
        state,
        repeating("RRULE:FREQ=MINUTELY;INTERVAL=30;COUNT=100000\r\n", "DTSTART;TZID=Europe/Berlin:20260101T000000"));
}
BENCHMARK(BM_RecurrenceHalfHoursInBerlinCounted)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceLastDaysSinceTheFirstYear(benchmark::State &state)
{
    // Day -1 depends on the month's length, 31 in December but 28 or 29 in February. The window
    // holds two matches, 15 and 31 December.
    expandEach(state, repeating("RRULE:FREQ=DAILY;BYMONTHDAY=-1,15\r\n", "DTSTART:00010131T090000Z"));
}
BENCHMARK(BM_RecurrenceLastDaysSinceTheFirstYear)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceLastDaysCountedSince1970(benchmark::State &state)
{
    // The last day of December 2026 is the 684th match since January 1970, so the count is far
    // from spent when the window begins.
    expandEach(state, repeating("RRULE:FREQ=DAILY;BYMONTHDAY=-1;COUNT=100000\r\n", "DTSTART:19700131T090000Z"));
}
BENCHMARK(BM_RecurrenceLastDaysCountedSince1970)->Unit(benchmark::kMicrosecond);

void BM_RecurrenceManyZonedExtraDates(benchmark::State &state)
{
    QByteArray dates;
    // Without the trailing Z the digits are wall time in Chicago, while the event starts in New
    // York: 12:00 here is 13:00 there.
    for (int i = 0; i < 20'000; ++i)
        dates += "RDATE;TZID=America/Chicago:"
            + QDateTime::fromSecsSinceEpoch(WindowStart - 20 * 86'400 + qint64(i) * 600, Qt::UTC)
                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss"))
                  .toLatin1()
            + "\r\n";
    expandEach(state, repeating(dates, "DTSTART;TZID=America/New_York:20261101T000000"));
}
BENCHMARK(BM_RecurrenceManyZonedExtraDates)->Unit(benchmark::kMillisecond);

void BM_NearestOccurrencesOfFiftyThousand(benchmark::State &state)
{
    EdsObject<ICalTime> start{
        i_cal_time_new_from_timet_with_zone(time_t(WindowStart), FALSE, i_cal_timezone_get_utc_timezone())};
    EdsObject<ICalComponent> event{i_cal_component_new_vevent()};
    qsizetype kept = 0;
    for (auto _ : state) {
        EdsNearestOccurrences nearest(20'000, WindowStart + 21 * 86'400);
        // Starts 72 seconds apart spread 50,000 events over 41.7 days. They approach the middle of
        // the window up to i = 25,200 and move away after it, so both directions are exercised.
        for (qint64 i = 0; i < 50'000; ++i)
            nearest.offer(event.get(), start.get(), start.get(), WindowStart + i * 72, WindowStart + i * 72 + 1800);
        kept = 0;
        nearest.take([&kept](ICalComponent *, const ICalTime *, const ICalTime *, std::optional<qint64>) { ++kept; });
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_NearestOccurrencesOfFiftyThousand)->Unit(benchmark::kMillisecond);

void BM_ReadOfAHundredThousandHourlyDates(benchmark::State &state)
{
    // Its start and 99,999 extra dates, hourly from about five years before the window to six after
    // it, as an exported series lists them.
    const qint64 first = WindowStart - 50'000 * qint64(3600);
    QByteArray dates;
    // A line takes 24 bytes (6 for the name, 16 for the date, 2 for CRLF), so 26 each leaves room
    // and the text grows without reallocating.
    dates.reserve(100'000 * 26);
    // Begins at 1 because DTSTART already carries the date for 0. The window opens at i = 50,000
    // and spans 1,008 hours.
    for (qint64 i = 1; i < 100'000; ++i)
        dates += "RDATE:"
            + QDateTime::fromSecsSinceEpoch(first + i * 3600, Qt::UTC)
                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                  .toLatin1()
            + "\r\n";
    const QByteArray text = repeating(
        dates + "LOCATION:Room 4\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.com\r\n",
        "DTSTART:"
            + QDateTime::fromSecsSinceEpoch(first, Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1());
    ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
    const auto lookup = [](const char *tzid) { return i_cal_timezone_get_builtin_timezone(tzid); };
    const CalendarStoreCalendar calendar{QStringLiteral("work"), QStringLiteral("Work"), std::nullopt, std::nullopt};
    const QSet<QString> addresses{QStringLiteral("me@example.com")};
    // The default limits apply here, not the 48 a day of expandEach().
    const EdsCalendarRead::Limits limits;
    qsizetype events = 0;
    for (auto _ : state) {
        // As a read does: the store's text parsed, the event expanded over the window, those
        // nearest to now kept, and each kept occurrence made an event.
        EdsObject<ICalComponent> event{i_cal_component_new_from_string(text.constData())};
        EdsNearestOccurrences kept(limits.maximumOccurrences, WindowStart + 21 * 86'400);
        EdsRecurrence::Bounds bounds;
        bounds.windowStart = WindowStart;
        bounds.windowEnd = WindowEnd;
        bounds.maximumPerDay = limits.maximumPerDay;
        bounds.maximumDates = limits.maximumDates;
        bounds.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        EdsRecurrence::expand(event.get(), bounds, utc, lookup, {},
                              [&](const ICalTime *start, const ICalTime *end, const EdsRecurrence::Origin &) {
                                  // The conversion takes the fields as UTC whatever their zone,
                                  // which is right here because the event's dates are all in UTC.
                                  kept.offer(event.get(), start, end, qint64(i_cal_time_as_timet(start)),
                                             qint64(i_cal_time_as_timet(end)));
                              });
        QList<CalendarStoreEvent> read;
        EdsOccurrenceEvents made(calendar, addresses);
        kept.take([&](ICalComponent *component, const ICalTime *start, const ICalTime *end, std::optional<qint64>) {
            read.append(made.event(component, start, end));
        });
        events = read.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["events"] = double(events);
}
BENCHMARK(BM_ReadOfAHundredThousandHourlyDates)->Unit(benchmark::kMillisecond);

} // namespace
