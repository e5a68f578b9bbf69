#include "Platform/Linux/EdsRecurrence.h"

#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

// Repeating events are worked out within the shown window, a bound of each day's occurrences and
// a deadline, with their exceptions, moved occurrences and zones as a calendar program reads them.

namespace {

// 2026-12-01T00:00:00Z to 2026-12-08T00:00:00Z.
constexpr qint64 WindowStart = 1'796'083'200;
constexpr qint64 WindowEnd = WindowStart + 7 * 86'400;

struct Expanded
{
    QList<qint64> starts;
    QList<qint64> lengths;
    bool whole = true;
    qint64 elapsedMs = 0;
};

qint64 seconds(const ICalTime *time)
{
    if (ICalTimezone *zone = i_cal_time_get_timezone(time))
        return qint64(i_cal_time_as_timet_with_zone(time, zone));
    return qint64(i_cal_time_as_timet_with_zone(time, i_cal_timezone_get_utc_timezone()));
}

Expanded expanded(const char *text, const QSet<qint64> &replaced = {}, int perDay = 48)
{
    EdsObject<ICalComponent> event{i_cal_component_new_from_string(text)};
    EXPECT_TRUE(event);
    if (!event)
        return {};
    const EdsRecurrence::Bounds bounds{WindowStart, WindowEnd, perDay,
                                       std::chrono::steady_clock::now() + std::chrono::milliseconds(300)};
    // Floating times and dates are UTC here; the calendar's zones are the system's.
    ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
    const auto lookup = [](const char *tzid) { return i_cal_timezone_get_builtin_timezone(tzid); };
    Expanded result;
    QElapsedTimer timer;
    timer.start();
    result.whole = EdsRecurrence::expand(event.get(), bounds, utc, lookup, replaced,
                                         [&](const ICalTime *start, const ICalTime *end) {
                                             result.starts.append(seconds(start));
                                             result.lengths.append(seconds(end) - seconds(start));
                                         });
    result.elapsedMs = timer.elapsed();
    return result;
}

} // namespace

TEST(EdsRecurrenceTest, ARuleGivesTheWindowsOccurrencesWithItsExceptions)
{
    // Daily at 09:00 UTC for an hour since a year before, but not on the 3rd.
    const Expanded daily = expanded(
        "BEGIN:VEVENT\r\nUID:daily\r\nDTSTART:20251201T090000Z\r\nDTEND:20251201T100000Z\r\n"
        "RRULE:FREQ=DAILY\r\nEXDATE:20261203T090000Z\r\nEND:VEVENT\r\n");
    EXPECT_TRUE(daily.whole);
    ASSERT_EQ(daily.starts.size(), 6);
    EXPECT_EQ(daily.starts.front(), WindowStart + 9 * 3600);
    EXPECT_FALSE(daily.starts.contains(WindowStart + 2 * 86'400 + 9 * 3600));
    EXPECT_EQ(daily.lengths.front(), 3600);

    // A moved occurrence is left to the event that holds it.
    const Expanded moved = expanded("BEGIN:VEVENT\r\nUID:daily\r\nDTSTART:20251201T090000Z\r\nDURATION:PT30M\r\n"
                                    "RRULE:FREQ=DAILY;COUNT=1000\r\nEND:VEVENT\r\n",
                                    {WindowStart + 86'400 + 9 * 3600});
    EXPECT_TRUE(moved.whole);
    EXPECT_EQ(moved.starts.size(), 6);
    EXPECT_EQ(moved.lengths.front(), 1800);

    // In a zone with daylight saving the wall time holds: 09:00 in New York is 14:00 UTC in
    // December, though the rule began in summer time.
    const Expanded zoned = expanded(
        "BEGIN:VEVENT\r\nUID:zoned\r\nDTSTART;TZID=America/New_York:20260701T090000\r\n"
        "DTEND;TZID=America/New_York:20260701T093000\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n");
    ASSERT_EQ(zoned.starts.size(), 1);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(zoned.starts.front(), Qt::UTC).time().hour(), 14);

    // All-day, every other day, extra dates added and a single event in and out of the window.
    const Expanded days = expanded("BEGIN:VEVENT\r\nUID:days\r\nDTSTART;VALUE=DATE:20261201\r\n"
                                   "DTEND;VALUE=DATE:20261202\r\nRRULE:FREQ=DAILY;INTERVAL=2\r\n"
                                   "RDATE;VALUE=DATE:20261204\r\nEND:VEVENT\r\n");
    EXPECT_EQ(days.starts,
              (QList<qint64>{WindowStart, WindowStart + 2 * 86'400, WindowStart + 4 * 86'400, WindowStart + 6 * 86'400,
                             WindowStart + 3 * 86'400}));
    EXPECT_EQ(days.lengths.front(), 86'400);
    EXPECT_EQ(expanded("BEGIN:VEVENT\r\nUID:one\r\nDTSTART:20261205T100000Z\r\nDTEND:20261205T110000Z\r\n"
                       "END:VEVENT\r\n")
                  .starts.size(),
              1);
    EXPECT_TRUE(expanded("BEGIN:VEVENT\r\nUID:one\r\nDTSTART:20261105T100000Z\r\nDTEND:20261105T110000Z\r\n"
                         "END:VEVENT\r\n")
                    .starts.isEmpty());
}

TEST(EdsRecurrenceTest, ARunawayRuleIsCutByTheDaysBoundAndTheDeadline)
{
    struct Case
    {
        const char *name;
        const char *event;
        qsizetype atMost;
    };
    const Case cases[] = {
        // Started years before the window, every second, without end.
        {"every second since years",
         "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20200101T000000Z\r\nDTEND:20200101T000001Z\r\n"
         "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n",
         7 * 48},
        // Counted rules must be walked from their start.
        {"every second, counted",
         "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20200101T000000Z\r\nDTEND:20200101T000001Z\r\n"
         "RRULE:FREQ=SECONDLY;COUNT=2000000000\r\nEND:VEVENT\r\n",
         7 * 48},
        // Every minute inside the window: each day keeps its first 48.
        {"every minute",
         "BEGIN:VEVENT\r\nUID:m\r\nDTSTART:20261130T000000Z\r\nDTEND:20261130T000100Z\r\n"
         "RRULE:FREQ=MINUTELY\r\nEND:VEVENT\r\n",
         7 * 48},
    };
    for (const Case &each : cases) {
        const Expanded runaway = expanded(each.event);
        EXPECT_FALSE(runaway.whole) << each.name;
        EXPECT_LE(runaway.starts.size(), each.atMost) << each.name;
        // The deadline of 300 ms, with room for a loaded machine.
        EXPECT_LT(runaway.elapsedMs, 1500) << each.name;
    }
    // Every minute, with a per-day bound it fits in: whole.
    const Expanded fits = expanded("BEGIN:VEVENT\r\nUID:h\r\nDTSTART:20261130T000000Z\r\nDTEND:20261130T001000Z\r\n"
                                   "RRULE:FREQ=HOURLY\r\nEND:VEVENT\r\n");
    EXPECT_TRUE(fits.whole);
    EXPECT_EQ(fits.starts.size(), 7 * 24);
}
