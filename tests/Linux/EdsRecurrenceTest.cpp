#include "Platform/Linux/EdsRecurrence.h"

#include "Platform/Linux/EdsCalendarEvents.h"
#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>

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

Expanded expanded(const QByteArray &text, const QSet<qint64> &replaced = {}, int perDay = 48)
{
    EdsObject<ICalComponent> event{i_cal_component_new_from_string(text.constData())};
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
    // Each occurrence is read whole, as the calendar reader does: reading the event's properties
    // must not disturb the walk over its rules and dates.
    const CalendarStoreCalendar calendar{QStringLiteral("work"), QStringLiteral("Work"), std::nullopt, std::nullopt};
    result.whole = EdsRecurrence::expand(
        event.get(), bounds, utc, lookup, replaced, [&](const ICalTime *start, const ICalTime *end) {
            const CalendarStoreEvent read = EdsCalendarEvents::event(event.get(), start, end, calendar, {});
            EXPECT_EQ(read.start, QDateTime::fromSecsSinceEpoch(seconds(start), Qt::UTC));
            result.starts.append(seconds(start));
            result.lengths.append(seconds(end) - seconds(start));
        });
    result.elapsedMs = timer.elapsed();
    return result;
}

// The starts libical's own iterator gives for the first rule of `text` within the window, the
// event's start included: the reference for rules it steps through quickly.
QList<qint64> libicalStarts(const QByteArray &text)
{
    EdsObject<ICalComponent> event{i_cal_component_new_from_string(text.constData())};
    EdsObject<ICalProperty> property{i_cal_component_get_first_property(event.get(), I_CAL_RRULE_PROPERTY)};
    EdsObject<ICalRecurrence> rule{i_cal_property_get_rrule(property.get())};
    EdsObject<ICalTime> start{i_cal_component_get_dtstart(event.get())};
    EdsObject<ICalRecurIterator> iterator{i_cal_recur_iterator_new(rule.get(), start.get())};
    QList<qint64> starts;
    for (;;) {
        EdsObject<ICalTime> next{i_cal_recur_iterator_next(iterator.get())};
        if (!next || i_cal_time_is_null_time(next.get()))
            break;
        const qint64 at = qint64(i_cal_time_as_timet_with_zone(next.get(), i_cal_timezone_get_utc_timezone()));
        if (at >= WindowEnd)
            break;
        if (at >= WindowStart)
            starts.append(at);
    }
    return starts;
}

QByteArray repeating(const char *start, const char *rules)
{
    return QByteArray("BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:Repeating\r\nDTSTART:") + start + "\r\nDURATION:PT1S\r\n"
        + rules + "END:VEVENT\r\n";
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

TEST(EdsRecurrenceTest, EveryExtraDateAndEveryRuleCountsWhileEachOccurrenceIsRead)
{
    // Three extra dates, two rules (Wednesdays and Fridays at 10:00), an exclusion rule taking
    // the first Friday away, and a property after them that reading an occurrence looks at.
    const Expanded irregular = expanded(
        "BEGIN:VEVENT\r\nUID:i\r\nSUMMARY:Irregular\r\nDTSTART:20261101T100000Z\r\nDURATION:PT1H\r\n"
        "RDATE:20261201T150000Z\r\nRDATE:20261202T150000Z\r\nRDATE:20261203T150000Z\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=WE\r\nRRULE:FREQ=WEEKLY;BYDAY=FR\r\n"
        "EXRULE:FREQ=MONTHLY;BYDAY=1FR\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.com\r\n"
        "URL:https://example.com/meeting\r\nEND:VEVENT\r\n");
    EXPECT_TRUE(irregular.whole);
    QList<qint64> starts = irregular.starts;
    std::sort(starts.begin(), starts.end());
    const qint64 hour = 3600;
    const qint64 day = 86'400;
    // 1 December 2026 is a Tuesday: Wednesday the 2nd, Friday the 4th (taken away), and the
    // extra dates of the 1st, 2nd and 3rd.
    EXPECT_EQ(starts,
              (QList<qint64>{WindowStart + 15 * hour, WindowStart + day + 10 * hour, WindowStart + day + 15 * hour,
                             WindowStart + 2 * day + 15 * hour}));

    // Thousands of extra dates, every hour from November: the window's are all there.
    QByteArray many = "BEGIN:VEVENT\r\nUID:m\r\nSUMMARY:Many\r\nDTSTART:20261101T000000Z\r\nDURATION:PT5M\r\n";
    for (int i = 1; i < 20'000; ++i)
        many += "RDATE:"
            + QDateTime::fromSecsSinceEpoch(WindowStart - 30 * day + i * hour, Qt::UTC)
                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                  .toLatin1()
            + "\r\n";
    many += "END:VEVENT\r\n";
    // Generous: the sanitized build parses twenty thousand dates slowly.
    const auto started = std::chrono::steady_clock::now();
    const Expanded hourly = expanded(many, {}, 48);
    EXPECT_TRUE(hourly.whole);
    EXPECT_EQ(hourly.starts.size(), 7 * 24);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(EdsRecurrenceTest, RulesWithinADayAreWorkedOutAsLibicalDoes)
{
    // Rules libical steps through quickly: the day by day walk gives the same starts.
    const struct
    {
        const char *start;
        const char *rule;
    } cases[] = {
        {"20261130T083000Z", "RRULE:FREQ=HOURLY;INTERVAL=5\r\n"},
        {"20261130T083000Z", "RRULE:FREQ=HOURLY;INTERVAL=3;BYMINUTE=0,45;BYSECOND=10\r\n"},
        {"20261125T000000Z", "RRULE:FREQ=HOURLY;BYDAY=WE,SA;BYHOUR=9,17\r\n"},
        {"20261201T090000Z", "RRULE:FREQ=MINUTELY;INTERVAL=7;BYHOUR=9,10;COUNT=20\r\n"},
        {"20261101T000000Z", "RRULE:FREQ=MINUTELY;INTERVAL=90;BYMONTHDAY=3,6\r\n"},
        {"20261201T120000Z", "RRULE:FREQ=MINUTELY;BYSECOND=0,30;UNTIL=20261201T121000Z\r\n"},
        {"20261201T000005Z", "RRULE:FREQ=SECONDLY;INTERVAL=3600;BYMINUTE=0\r\n"},
        {"20261130T000000Z", "RRULE:FREQ=SECONDLY;INTERVAL=600;BYHOUR=6,23\r\n"},
        {"20261001T000000Z", "RRULE:FREQ=HOURLY;INTERVAL=13;BYYEARDAY=336,341;COUNT=2000\r\n"},
    };
    for (const auto &each : cases) {
        const QByteArray event = repeating(each.start, each.rule);
        const Expanded ours = expanded(event, {}, 10'000);
        QList<qint64> starts = ours.starts;
        std::sort(starts.begin(), starts.end());
        EXPECT_TRUE(ours.whole) << each.rule;
        EXPECT_EQ(starts, libicalStarts(event)) << each.rule;
        EXPECT_FALSE(starts.isEmpty()) << each.rule;
    }

    // Days counted from the end of the month or year, which libical passes over in these rules,
    // and a limit of seconds that keeps only the steps falling on them.
    const qint64 day = 86'400;
    const struct
    {
        const char *start;
        const char *rule;
        QList<qint64> starts;
    } standard[] = {
        {"20261101T000000Z",
         "RRULE:FREQ=HOURLY;INTERVAL=12;BYMONTHDAY=-26\r\n",
         {WindowStart + 5 * day, WindowStart + 5 * day + 12 * 3600}},
        {"20261001T010000Z", "RRULE:FREQ=HOURLY;INTERVAL=24;BYYEARDAY=-25\r\n", {WindowStart + 6 * day + 3600}},
        {"20261201T000000Z",
         "RRULE:FREQ=SECONDLY;INTERVAL=7;BYHOUR=0;BYMINUTE=0;BYSECOND=14,15\r\n",
         {WindowStart, WindowStart + 14, WindowStart + day + 15}},
    };
    for (const auto &each : standard) {
        const Expanded ours = expanded(repeating(each.start, each.rule), {}, 10'000);
        EXPECT_TRUE(ours.whole) << each.rule;
        EXPECT_EQ(ours.starts, each.starts) << each.rule;
    }
}

TEST(EdsRecurrenceTest, ARuleThatNeverMatchesIsProvenEmptyAtOnce)
{
    // libical looks at every second, minute or hour for such a rule, for minutes; here it is
    // read whole and found empty, so nothing is cut short and nothing is said.
    const char *rules[] = {
        "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n",
        "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29\r\n",
        "RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\n",
        "RRULE:FREQ=HOURLY;BYMONTH=4;BYMONTHDAY=31\r\n",
        "RRULE:FREQ=SECONDLY;BYHOUR=25\r\n",
        "RRULE:FREQ=SECONDLY;BYSETPOS=2\r\n",
    };
    for (const char *rule : rules) {
        const Expanded never = expanded(repeating("20260101T000000Z", rule));
        EXPECT_TRUE(never.whole) << rule;
        EXPECT_TRUE(never.starts.isEmpty()) << rule;
        EXPECT_LT(never.elapsedMs, 250) << rule;
    }
    // Such a rule on a day that comes: that day gives its bound of occurrences, and the rule is
    // said to be cut short.
    const Expanded found = expanded(repeating("20261201T000000Z", "RRULE:FREQ=SECONDLY;BYMONTHDAY=3\r\n"));
    EXPECT_FALSE(found.whole);
    EXPECT_EQ(found.starts.size(), 1 + 48);
}

TEST(EdsRecurrenceTest, ARuleFromLongAgoGivesTheWindowsOccurrencesAtOnce)
{
    // libical starts such a rule near the window: from the event's start it would walk every day
    // since, or give nothing for a start before its years.
    const struct
    {
        const char *event;
        qsizetype occurrences;
    } cases[] = {
        {"DTSTART:00010101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\n", 7},
        {"DTSTART;VALUE=DATE:00010101\r\nDTEND;VALUE=DATE:00010102\r\nRRULE:FREQ=DAILY\r\n", 7},
        {"DTSTART:00010101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n", 1},
        {"DTSTART:16010101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;INTERVAL=3\r\n", 3},
        {"DTSTART:19700101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=100000000\r\n", 7},
        // Never: found so within the window's days.
        {"DTSTART:20200101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\r\n", 0},
    };
    for (const auto &each : cases) {
        const Expanded found = expanded(QByteArray("BEGIN:VEVENT\r\nUID:old\r\nSUMMARY:Old\r\n") + each.event
                                        + "END:VEVENT\r\n");
        EXPECT_TRUE(found.whole) << each.event;
        EXPECT_EQ(found.starts.size(), each.occurrences) << each.event;
        EXPECT_LT(found.elapsedMs, 250) << each.event;
    }
}
