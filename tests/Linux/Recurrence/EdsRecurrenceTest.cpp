/*
 * Builds iCalendar texts into libical components, has EdsRecurrence::expand work out their
 * occurrences in a window of time, and compares what comes back with lists written by hand or with
 * libical's own iterator. Cases of a single event go through expanded(), which gathers starts,
 * lengths, shortfall and processor time; cases where one event replaces days of another go through
 * calendarOccurrences(), which notes the replaced starts of all events before it expands any. Both
 * give instants in seconds since the epoch, and wallStarts() turns those into wall times with
 * their offset, so that a day of a clock change can be read in the expected lists. Each call
 * parses its own components and sets its own bounds, so no test depends on another or on their
 * order.
 */
#include "Platform/Linux/Recurrence/EdsRecurrence.h"

#include "Platform/Linux/EdsCalendarEvents.h"
#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <time.h>
#include <vector>

// Repeating events are worked out within the shown window, a bound of each day's occurrences and
// a deadline, with their exceptions, moved occurrences and zones as a calendar program reads them.
// Whether a list is whole never depends on this machine's speed: where it is the point the
// deadline lies far beyond the case's cost, and where the cut is the point the deadline is read on
// a clock of the test's own. How fast it goes is the benchmark's to say; here only a bound of the
// thread's own processor time, far above it, tells a walk over years from one near the window.

namespace {

// 2026-12-01T00:00:00Z to 2026-12-08T00:00:00Z.
constexpr qint64 WindowStart = 1'796'083'200;
// The end is exclusive: an hourly rule is expected to give 7 * 24 = 168 starts in this week, and a
// start at midnight on the 8th would make it 169.
constexpr qint64 WindowEnd = WindowStart + 7 * 86'400;

// A range of seconds since the epoch, start included and end not. The defaults let a caller of
// expanded() leave the window out and get the week from Tuesday 1 December 2026.
struct Window
{
    qint64 start = WindowStart;
    qint64 end = WindowEnd;
};

// Reads both ends from ISO texts. They need their trailing Z: without it Qt takes the text as
// local time, and the window would shift with the zone of the machine that runs the test.
Window window(const char *start, const char *end)
{
    return {QDateTime::fromString(QString::fromLatin1(start), Qt::ISODate).toSecsSinceEpoch(),
            QDateTime::fromString(QString::fromLatin1(end), Qt::ISODate).toSecsSinceEpoch()};
}

// Starts in order as wall times of `zone` with their offset: "2026-03-29T03:00+02:00".
QStringList wallStarts(QList<qint64> starts, const char *zone)
{
    // Expansion hands out a rule's starts before the extra dates, so the order of arrival is not
    // the order in time. The list came by value, so sorting it leaves the caller's starts still
    // matching their lengths by index.
    std::sort(starts.begin(), starts.end());
    // The name is an IANA identifier, the same text the cases put into TZID, so the expected walls
    // are read in the zone the event was written in.
    const QTimeZone timeZone(zone);
    QStringList walls;
    // The const view keeps the loop from detaching, and so copying, the implicitly shared list.
    for (const qint64 at : std::as_const(starts)) {
        // The offset is taken from the instant itself, which tells the two passes of a repeated
        // hour apart: 01:30 in New York on 1 November 2026 is -04:00 on the first pass and -05:00
        // on the second.
        const QDateTime there = QDateTime::fromSecsSinceEpoch(at, timeZone);
        // Minutes rather than hours, for zones off the whole hour: Kathmandu's 20700 seconds
        // become 345 minutes, then 345 / 60 = 5 and 345 % 60 = 45, written as +05:45.
        const int offset = there.offsetFromUtc() / 60;
        // The sign is written apart and the digits come from the absolute value, as division and
        // remainder of a negative offset are negative too: -300 minutes gives "-" and then
        // "05:00". Both numbers are padded to two digits, so that texts of equal times compare
        // equal.
        walls.append(there.toString(QStringLiteral("yyyy-MM-ddTHH:mm")) + (offset < 0 ? u'-' : u'+')
                     + QStringLiteral("%1:%2")
                           .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                           .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0')));
    }
    return walls;
}

// What one expansion gave. Starts and lengths are filled side by side, so the same index in both
// is the same occurrence; sorting one of them alone breaks that pairing.
struct Expanded
{
    // In the order expand handed them over, not sorted. Tests that compare this list directly rely
    // on that order, the others sort a copy first.
    QList<qint64> starts;
    // Seconds from start to end of each occurrence, which differ within one event when an extra
    // period brings its own length.
    QList<qint64> lengths;
    // Tests as false when nothing was left out; otherwise it compares with the reason, such as
    // tooOften or notUnderstood.
    EdsRecurrence::Shortfall shortfall;
    // True until an expansion says otherwise. A text libical cannot parse returns this default
    // with no starts, but by then the failed expectation in expanded() has already marked the
    // test.
    bool whole = true;
    // The thread's processor time the expansion took, which a loaded machine does not stretch.
    qint64 processorMs = 0;
};

// Reads the processor time used so far by the calling thread alone, so time spent waiting or taken
// by other threads is not in it. Only the difference of two readings means anything: 2 s and
// 345'678'901 ns read as 2000 + 345 = 2345 ms, the rest of the nanoseconds being cut off.
qint64 threadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// A clock of the test's own that moves `step` each time it is read: a deadline 300 ms on passes
// after so many looks, however fast the machine.
EdsRecurrence::Clock steppingClock(std::chrono::milliseconds step = std::chrono::milliseconds(10))
{
    // The time is held through a shared pointer because the clock is copied: expanded() reads its
    // own copy to set the deadline and gives another to the bounds. With the time inside the
    // lambda each copy would run by itself; shared, a reading through one moves them both. It
    // starts at the clock's epoch, zero.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    // The step is added before the time is returned, so the first reading is one step, not zero.
    // With steps of 10 ms that reading puts the deadline at 310 ms, and the readings after it are
    // 20, 30 and so on: the thirtieth of them reaches 310.
    return [now, step] { return *now += step; };
}

// Turns an occurrence's time into an instant by the zone it carries. A floating time or a plain
// date carries none and is read as UTC, the same zone expanded() hands to expand for such times,
// so 1 December as a date is exactly WindowStart.
qint64 seconds(const ICalTime *time)
{
    if (ICalTimezone *zone = i_cal_time_get_timezone(time))
        return qint64(i_cal_time_as_timet_with_zone(time, zone));
    return qint64(i_cal_time_as_timet_with_zone(time, i_cal_timezone_get_utc_timezone()));
}

// With no clock given the deadline is an hour away: far beyond any case here.
Expanded expanded(const QByteArray &text, const QSet<qint64> &replaced = {}, int perDay = 48, Window in = {},
                  const EdsRecurrence::Clock &clock = {}, int maximumDates = 100'000)
{
    // Held until the function returns, because the callback below reads the very component that
    // expand is walking.
    EdsObject<ICalComponent> event{i_cal_component_new_from_string(text.constData())};
    // An expectation and a return by hand instead of ASSERT_TRUE, which googletest allows only in
    // functions that return nothing.
    EXPECT_TRUE(event);
    if (!event)
        return {};
    // The per-day bound limits how many occurrences one day may give, the bound of dates how many
    // extra dates are read from the event. The defaults of 48 and 100'000 let most cases here pass
    // without meeting either.
    EdsRecurrence::Bounds bounds;
    bounds.windowStart = in.start;
    bounds.windowEnd = in.end;
    bounds.maximumPerDay = perDay;
    bounds.maximumDates = maximumDates;
    // An empty clock tests as false. The deadline has to be set on the clock that the walk will
    // read: one taken from the steady clock would mean nothing to a stepping clock, which counts
    // from zero.
    if (clock) {
        bounds.clock = clock;
        // This reading already moves the shared time on by one step, so the deadline lies 300 ms
        // after the first step. With steps of an hour the deadline is 1 h and 300 ms, and the next
        // look, at 2 h, is past it.
        bounds.deadline = clock() + std::chrono::milliseconds(300);
    } else {
        // The bounds' own clock is left as it is here, and the real time of an hour means that no
        // case on this path ends because the machine was slow.
        bounds.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
    }
    // Floating times and dates are UTC here; the calendar's zones are the system's.
    ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
    // The texts hold no zone definitions of their own, so a TZID such as Europe/Berlin is resolved
    // by its name among libical's built-in zones.
    const auto lookup = [](const char *tzid) { return i_cal_timezone_get_builtin_timezone(tzid); };
    Expanded result;
    // Taken after parsing, so that the cost of reading a text with thousands of dates is not
    // counted against the expansion. The work of the callback is counted.
    const qint64 processorStart = threadProcessorMs();
    // Each occurrence is read whole, as the calendar reader does: reading the event's properties
    // must not disturb the walk over its rules and dates.
    const CalendarStoreCalendar calendar{QStringLiteral("work"), QStringLiteral("Work"), std::nullopt, std::nullopt};
    // The starts given as replaced are left out of the result. The second part of the replacements
    // stays empty: later days that move along with a changed one are covered through
    // calendarOccurrences().
    result.shortfall = EdsRecurrence::expand(
        event.get(), bounds, utc, lookup, {replaced, {}},
        [&](const ICalTime *start, const ICalTime *end, const EdsRecurrence::Origin &) {
            // Called for each occurrence while the walk is still under way, since it goes through
            // the same component's properties. If the two shared a position, the walk would lose
            // rules or dates after the first occurrence, and the counts in the tests would be
            // short.
            const CalendarStoreEvent read = EdsCalendarEvents::event(event.get(), start, end, calendar, {});
            // Compared as instants, so it holds for a start in any zone. It ties the event the
            // reader builds to the occurrence it was called for.
            EXPECT_EQ(read.start, QDateTime::fromSecsSinceEpoch(seconds(start), Qt::UTC));
            // Both lists grow in the same call, which keeps their indexes in step.
            result.starts.append(seconds(start));
            result.lengths.append(seconds(end) - seconds(start));
        });
    result.processorMs = threadProcessorMs() - processorStart;
    // A second view of the same result, for the cases that ask only whether something was left out
    // and not why.
    result.whole = !result.shortfall;
    return result;
}

// The starts libical's own iterator gives for the first rule of `text` within the window, the
// event's start included: the reference for rules it steps through quickly.
QList<qint64> libicalStarts(const QByteArray &text)
{
    // Parsed anew from the text, so the reference shares no component with the expansion it is
    // compared with.
    EdsObject<ICalComponent> event{i_cal_component_new_from_string(text.constData())};
    // Only the first RRULE is looked at, and extra dates and exclusions are not, so the events
    // compared with this list must have a single rule and nothing else.
    EdsObject<ICalProperty> property{i_cal_component_get_first_property(event.get(), I_CAL_RRULE_PROPERTY)};
    EdsObject<ICalRecurrence> rule{i_cal_property_get_rrule(property.get())};
    EdsObject<ICalTime> start{i_cal_component_get_dtstart(event.get())};
    // The iterator starts at the event's own start and steps from there, with no knowledge of the
    // window. That is affordable only because the compared rules begin at most two months before
    // it.
    EdsObject<ICalRecurIterator> iterator{i_cal_recur_iterator_new(rule.get(), start.get())};
    QList<qint64> starts;
    // Runs until the rule ends or the window does. Leaving at the first start past the window
    // relies on the iterator giving starts in ascending order.
    for (;;) {
        EdsObject<ICalTime> next{i_cal_recur_iterator_next(iterator.get())};
        // The iterator marks its end with a null time: this is how a rule with COUNT or UNTIL that
        // finishes before the window's end leaves the loop.
        if (!next || i_cal_time_is_null_time(next.get()))
            break;
        // Read as UTC, so the events given here must have a start written with Z.
        const qint64 at = qint64(i_cal_time_as_timet_with_zone(next.get(), i_cal_timezone_get_utc_timezone()));
        // Without this break a rule that has neither COUNT nor UNTIL would keep the loop going
        // long after the week of interest. The end is exclusive, as it is in the expansion.
        if (at >= WindowEnd)
            break;
        // Starts before the window are stepped over, not collected, but they still use up a COUNT,
        // as the rule means them to.
        if (at >= WindowStart)
            starts.append(at);
    }
    return starts;
}

// The occurrences of a calendar's events, as "<wall start> <title>" in `zone`, earliest first:
// each event is expanded as the calendar reader does, leaving out the starts that moved or
// changed occurrences of its series (by identifier) replace.
QStringList calendarOccurrences(const QList<QByteArray> &texts, const char *zone, Window in)
{
    // The same fallback zone and the same lookup by name as in expanded(), so that both ways into
    // expand read a text alike.
    ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
    const auto lookup = [](const char *tzid) { return i_cal_timezone_get_builtin_timezone(tzid); };
    // Keeps all components for the whole function. Expanding a series can hand back another event
    // of the calendar as the one to show, so none may be released while the others are still being
    // expanded.
    std::vector<EdsObject<ICalComponent>> events;
    // Replaced starts are gathered under the event's identifier: a changed day affects the series
    // with the same UID and no other.
    QHash<QString, EdsRecurrence::Replacements> replaced;
    // All events are noted in a loop of their own before the first is expanded. The cases list a
    // changed day after its series, so with a single loop the series would be expanded before its
    // replaced start was known, and that day would show twice.
    for (const QByteArray &text : texts) {
        events.emplace_back(i_cal_component_new_from_string(text.constData()));
        EXPECT_TRUE(events.back()) << text.toStdString();
        if (!events.back())
            return {};
        // The first event of an identifier creates an empty entry, and later ones add to it. The
        // series itself is noted as well, not only the days written apart.
        replaced[QString::fromUtf8(i_cal_component_get_uid(events.back().get()))].note(events.back().get(), utc,
                                                                                       lookup);
    }
    // A bound of 48 a day is far above what these calendars hold, and the deadline is an hour
    // away, so any shortfall here is a failure of the case.
    EdsRecurrence::Bounds bounds;
    bounds.windowStart = in.start;
    bounds.windowEnd = in.end;
    bounds.maximumPerDay = 48;
    bounds.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
    // Instants with titles. Pairs sort by the instant first and then by the title, which gives a
    // fixed order where two occurrences begin together.
    QList<QPair<qint64, QString>> shown;
    // Days written apart are expanded like any other event: having no rule, such a day gives just
    // its own start.
    for (const EdsObject<ICalComponent> &event : events) {
        // The title of the event being expanded, used only in the failure message. What is shown
        // takes its title from the occurrence's origin instead.
        const QString title = QString::fromUtf8(i_cal_component_get_summary(event.get()));
        // A day edited in place gets the same set of replaced starts as its series, and its own
        // start is in that set. It must still be shown: the case of the edited title expects
        // "Standup with demo" at 09:00 on the 19th and no "Standup" beside it.
        const EdsRecurrence::Shortfall cut = EdsRecurrence::expand(
            event.get(), bounds, utc, lookup, replaced.value(QString::fromUtf8(i_cal_component_get_uid(event.get()))),
            [&](const ICalTime *start, const ICalTime *, const EdsRecurrence::Origin &origin) {
                // The origin names the event whose content applies. For a series changed from a
                // day on, that is the changing event, so expanding "Standup" gives "Standup later"
                // for the days after the change.
                shown.append({seconds(start), QString::fromUtf8(i_cal_component_get_summary(origin.event))});
            });
        EXPECT_FALSE(cut) << title.toStdString();
    }
    // The occurrences were collected event by event, so a series and its changed days are still
    // apart here. Sorting puts them into one list by time, and two at 09:00 on 24 October come out
    // as "Standup" before "Standup earlier".
    std::sort(shown.begin(), shown.end());
    QStringList occurrences;
    // One instant at a time is turned into text, because wallStarts sorts what it gets and would
    // separate a longer list from its titles. One instant in gives one text out, so taking the
    // first is sound.
    for (const auto &[at, title] : std::as_const(shown))
        occurrences.append(wallStarts({at}, zone).constFirst() + u' ' + title);
    return occurrences;
}

// Wraps a start and its rules into an event that lasts one second. Occurrences that begin before
// the window and last into it count as well, and a length this short keeps the result to those
// that start in it, which is what libicalStarts collects. The start is a bare value in UTC, with
// its Z, and each line of the rules must bring its own line end, as END:VEVENT follows directly.
QByteArray repeating(const char *start, const char *rules)
{
    return QByteArray("BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:Repeating\r\nDTSTART:") + start + "\r\nDURATION:PT1S\r\n"
        + rules + "END:VEVENT\r\n";
}

} // namespace

// Goes through the plain cases one by one: a daily rule with an exception, a start replaced from
// outside, a weekly rule in a zone, dates without times, and single events.
TEST(EdsRecurrenceTest, ARuleGivesTheWindowsOccurrencesWithItsExceptions)
{
    // Daily at 09:00 UTC for an hour since a year before, but not on the 3rd.
    const Expanded daily = expanded(
        "BEGIN:VEVENT\r\nUID:daily\r\nDTSTART:20251201T090000Z\r\nDTEND:20251201T100000Z\r\n"
        "RRULE:FREQ=DAILY\r\nEXDATE:20261203T090000Z\r\nEND:VEVENT\r\n");
    // An excluded date is part of the event's meaning and no shortfall, so the list still counts
    // as whole.
    EXPECT_TRUE(daily.whole);
    // Seven days less the 3rd. An assertion, since the lines after it read the first element,
    // which an empty list does not have.
    ASSERT_EQ(daily.starts.size(), 6);
    EXPECT_EQ(daily.starts.front(), WindowStart + 9 * 3600);
    // Two days after WindowStart is the 3rd, so this is exactly the instant that EXDATE names.
    EXPECT_FALSE(daily.starts.contains(WindowStart + 2 * 86'400 + 9 * 3600));
    EXPECT_EQ(daily.lengths.front(), 3600);

    // A moved occurrence is left to the event that holds it.
    const Expanded moved = expanded("BEGIN:VEVENT\r\nUID:daily\r\nDTSTART:20251201T090000Z\r\nDURATION:PT30M\r\n"
                                    "RRULE:FREQ=DAILY;COUNT=1000\r\nEND:VEVENT\r\n",
                                    {WindowStart + 86'400 + 9 * 3600});
    // The replaced start was left out on request, which is no shortfall either. COUNT=1000 from
    // December 2025 runs into August 2028, so the count does not end the rule inside the window.
    EXPECT_TRUE(moved.whole);
    // Seven days less the 2nd, whose 09:00 was given as replaced.
    EXPECT_EQ(moved.starts.size(), 6);
    // The event has a DURATION and no DTEND, so its 30 minutes have to come from there: 30 * 60 =
    // 1800.
    EXPECT_EQ(moved.lengths.front(), 1800);

    // In a zone with daylight saving the wall time holds: 09:00 in New York is 14:00 UTC in
    // December, though the rule began in summer time.
    const Expanded zoned = expanded(
        "BEGIN:VEVENT\r\nUID:zoned\r\nDTSTART;TZID=America/New_York:20260701T090000\r\n"
        "DTEND;TZID=America/New_York:20260701T093000\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n");
    // 1 July 2026 is a Wednesday, and the week of the window holds one Wednesday, the 2nd.
    // Asserted before the first start is read.
    ASSERT_EQ(zoned.starts.size(), 1);
    // Repeating the start's UTC time instead of its wall time would give 13:00, as New York is
    // four hours behind UTC in July and five in December.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(zoned.starts.front(), Qt::UTC).time().hour(), 14);

    // All-day, every other day, extra dates added and a single event in and out of the window.
    const Expanded days = expanded("BEGIN:VEVENT\r\nUID:days\r\nDTSTART;VALUE=DATE:20261201\r\n"
                                   "DTEND;VALUE=DATE:20261202\r\nRRULE:FREQ=DAILY;INTERVAL=2\r\n"
                                   "RDATE;VALUE=DATE:20261204\r\nEND:VEVENT\r\n");
    // Compared without sorting: the rule's days 1, 3, 5 and 7 come first and the extra 4th last,
    // which also fixes the order in which expand hands them over.
    EXPECT_EQ(days.starts,
              (QList<qint64>{WindowStart, WindowStart + 2 * 86'400, WindowStart + 4 * 86'400, WindowStart + 6 * 86'400,
                             WindowStart + 3 * 86'400}));
    // The end of an event of dates is exclusive, so the 1st to the 2nd is one day.
    EXPECT_EQ(days.lengths.front(), 86'400);
    // An event without any rule or extra date gives itself once when its start lies in the window.
    EXPECT_EQ(expanded("BEGIN:VEVENT\r\nUID:one\r\nDTSTART:20261205T100000Z\r\nDTEND:20261205T110000Z\r\n"
                       "END:VEVENT\r\n")
                  .starts.size(),
              1);
    // The same event a month earlier lies wholly before the window and gives nothing.
    EXPECT_TRUE(expanded("BEGIN:VEVENT\r\nUID:one\r\nDTSTART:20261105T100000Z\r\nDTEND:20261105T110000Z\r\n"
                         "END:VEVENT\r\n")
                    .starts.isEmpty());
}

// Rules far too dense or too long to list must still come back quickly, with some occurrences and
// a reason. The cases are ended in two ways, by the bound of a day or by the deadline, and both
// are expected to name the same reason.
TEST(EdsRecurrenceTest, ARunawayRuleIsCutByTheDaysBoundAndTheDeadline)
{
    struct Case
    {
        const char *name;
        const char *event;
        // The most starts the cut may leave: 7 * 48 = 336 where each day is bounded, and 1 for the
        // counted rule, whose extra date is all that shows.
        qsizetype atMost;
        // Cut by the deadline, read on the test's clock; else by the day's bound.
        bool timed;
    };
    const Case cases[] = {
        // Started years before the window, every second, without end.
        {"every second since years",
         "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20200101T000000Z\r\nDTEND:20200101T000001Z\r\n"
         "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n",
         7 * 48, false},
        // Counted rules must be walked from their start: the deadline ends the walk, and the
        // extra date in the window still shows.
        {"every second, counted",
         "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20200101T000000Z\r\nDTEND:20200101T000001Z\r\n"
         "RRULE:FREQ=SECONDLY;COUNT=2000000000\r\nRDATE:20261202T120000Z\r\nEND:VEVENT\r\n",
         1, true},
        // Every minute inside the window: each day keeps its first 48.
        {"every minute",
         "BEGIN:VEVENT\r\nUID:m\r\nDTSTART:20261130T000000Z\r\nDTEND:20261130T000100Z\r\n"
         "RRULE:FREQ=MINUTELY\r\nEND:VEVENT\r\n",
         7 * 48, false},
    };
    // The counted rule is the timed one. From 2020 to the window there are about 218 million
    // seconds to step over, and its COUNT of two billion reaches far past it, so the deadline on
    // the stepping clock has to end the walk before the week is reached.
    for (const Case &each : cases) {
        // An empty clock makes expanded() set its deadline an hour ahead, so in the cases that are
        // not timed the day's bound alone can have cut the list.
        const Expanded runaway = expanded(each.event, {}, 48, {},
                                          each.timed ? steppingClock() : EdsRecurrence::Clock());
        EXPECT_EQ(runaway.shortfall, CalendarShortfallReason::tooOften) << each.name;
        EXPECT_LE(runaway.starts.size(), each.atMost) << each.name;
        // A cut keeps what is known instead of dropping the event. For the counted rule this is
        // its RDATE at noon on the 2nd, which is read from the event and does not need the walk to
        // get there.
        EXPECT_FALSE(runaway.starts.isEmpty()) << each.name;
        // Far above its cost, for the sanitized build on a busy machine.
        EXPECT_LT(runaway.processorMs, 4000) << each.name;
    }
    // Every minute, with a per-day bound it fits in: whole.
    const Expanded fits = expanded("BEGIN:VEVENT\r\nUID:h\r\nDTSTART:20261130T000000Z\r\nDTEND:20261130T001000Z\r\n"
                                   "RRULE:FREQ=HOURLY\r\nEND:VEVENT\r\n");
    // 24 a day stays under the bound of 48, so a rule without end is still whole within the
    // window.
    EXPECT_TRUE(fits.whole);
    // Exactly the hours of seven days: the event of ten minutes that began at 23:00 on 30 November
    // is over before the window opens.
    EXPECT_EQ(fits.starts.size(), 7 * 24);
}

// Mixes several rules and several extra dates with an exclusion rule, while the callback in
// expanded() reads the event's other properties. A walk that stopped after the first rule or the
// first date would come out short here.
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
    // Several rules and an exclusion rule in one event are all understood, so nothing is reported
    // as left out.
    EXPECT_TRUE(irregular.whole);
    // A sorted copy, since starts of the two rules and of the extra dates arrive group by group.
    QList<qint64> starts = irregular.starts;
    std::sort(starts.begin(), starts.end());
    // The start's own time, 10:00, is what both rules repeat, while the extra dates bring their
    // 15:00 with them. Wednesday the 2nd therefore appears twice, at 10:00 and at 15:00.
    const qint64 hour = 3600;
    const qint64 day = 86'400;
    // 1 December 2026 is a Tuesday: Wednesday the 2nd, Friday the 4th (taken away), and the
    // extra dates of the 1st, 2nd and 3rd.
    EXPECT_EQ(starts,
              (QList<qint64>{WindowStart + 15 * hour, WindowStart + day + 10 * hour, WindowStart + day + 15 * hour,
                             WindowStart + 2 * day + 15 * hour}));

    // Thousands of extra dates, every hour from November: the window's are all there.
    QByteArray many = "BEGIN:VEVENT\r\nUID:m\r\nSUMMARY:Many\r\nDTSTART:20261101T000000Z\r\nDURATION:PT5M\r\n";
    // Counting begins at 1 because hour 0, midnight on 1 November, is the event's own start. The
    // window begins at i = 30 * 24 = 720 and ends after i = 887, which is 168 dates, while the
    // list goes on for more than two years.
    for (int i = 1; i < 20'000; ++i)
        many += "RDATE:"
            + QDateTime::fromSecsSinceEpoch(WindowStart - 30 * day + i * hour, Qt::UTC)
                  .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                  .toLatin1()
            + "\r\n";
    many += "END:VEVENT\r\n";
    const Expanded hourly = expanded(many, {}, 48);
    // 19'999 dates are below the default bound of 100'000 and 24 a day below the 48, so nothing
    // may be cut.
    EXPECT_TRUE(hourly.whole);
    EXPECT_EQ(hourly.starts.size(), 7 * 24);
    // Copying the dates out is bounded by their number, not by a clock: even a deadline that
    // has passed at the first look leaves every date of the window.
    const Expanded late = expanded(many, {}, 48, {}, steppingClock(std::chrono::hours(1)));
    // The first reading put the deadline at 1 h and 300 ms and the next one is already 2 h. Extra
    // dates therefore must not be lost to the deadline, unlike a rule's steps.
    EXPECT_EQ(late.starts.size(), 7 * 24);
}

// Checks rules that repeat within a day in two ways: against libical's iterator where it gives the
// right starts, and against lists written by hand where it does not.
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
        // One event text serves both sides, so the expansion and the reference read exactly the
        // same rule.
        const QByteArray event = repeating(each.start, each.rule);
        // The high bound of a day keeps it from cutting any of these rules, as a cut list could
        // not be compared.
        const Expanded ours = expanded(event, {}, 10'000);
        QList<qint64> starts = ours.starts;
        std::sort(starts.begin(), starts.end());
        EXPECT_TRUE(ours.whole) << each.rule;
        // An example of what both must give: HOURLY on Wednesdays and Saturdays at 9 and 17 leaves
        // four starts, on the 2nd and the 5th.
        EXPECT_EQ(starts, libicalStarts(event)) << each.rule;
        // Two empty lists would be equal and show nothing, so each rule must reach the window.
        EXPECT_FALSE(starts.isEmpty()) << each.rule;
    }

    // Days counted from the end of the month or year, which libical passes over in these rules,
    // and a limit of seconds that keeps only the steps falling on them.
    const qint64 day = 86'400;
    // Expected starts written out. December has 31 days, so BYMONTHDAY=-26 is the 6th, five days
    // after WindowStart, and steps of 12 hours meet it at 00:00 and 12:00. BYYEARDAY=-25 is the
    // 7th, where the daily step falls at 01:00.
    const struct
    {
        const char *start;
        const char *rule;
        // For steps of 7 seconds: on the first day 14 is a step and 15 is not. A day is 86'400 = 7
        // * 12'342 + 6 seconds, so the steps of the next day fall on 1, 8 and 15. After that
        // neither second is met again within the week, and the first entry is the event's own
        // start.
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
        // Compared unsorted, as each of these events has one rule and its starts have to come in
        // order of time.
        EXPECT_EQ(ours.starts, each.starts) << each.rule;
    }
}

// A rule that matches nothing in the window is not the same as one that was cut: the list is empty
// and whole. 29 February does come in 2028, but not in this week, and BYSETPOS=2 finds nothing
// because each second holds a single time and so has no second one.
TEST(EdsRecurrenceTest, ARuleThatNeverMatchesIsProvenEmptyAtOnce)
{
    // libical looks at every second, minute or hour for such a rule, for minutes; here it is
    // read whole and found empty, so nothing is cut short and nothing is said.
    const char *rules[] = {
        "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n",
        "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29\r\n",
        "RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\n",
        "RRULE:FREQ=HOURLY;BYMONTH=4;BYMONTHDAY=31\r\n",
        "RRULE:FREQ=SECONDLY;BYSETPOS=2\r\n",
    };
    for (const char *rule : rules) {
        // The start is 1 January, outside the window, on purpose: an event's own start counts as
        // an occurrence even when its rule does not give it, and would otherwise show up.
        const Expanded never = expanded(repeating("20260101T000000Z", rule));
        EXPECT_TRUE(never.whole) << rule;
        EXPECT_TRUE(never.starts.isEmpty()) << rule;
        // Steps of a second from January to December are about 29 million, so the limit also tells
        // whether the months that cannot match were passed over as a whole.
        EXPECT_LT(never.processorMs, 2000) << rule;
    }
    // Such a rule on a day that comes: that day gives its bound of occurrences, and the rule is
    // said to be cut short.
    const Expanded found = expanded(repeating("20261201T000000Z", "RRULE:FREQ=SECONDLY;BYMONTHDAY=3\r\n"));
    // The 3rd has 86'400 matching seconds and may give only 48, which makes this a real cut,
    // unlike the rules above.
    EXPECT_FALSE(found.whole);
    // The start on the 1st, which the rule itself does not give, and the first 48 seconds of the
    // 3rd.
    EXPECT_EQ(found.starts.size(), 1 + 48);
}

// Starts in the years 1, 1601 and 1970 must cost about as much as one from last month. Daily steps
// from the year 1 to 2026 would be some 740'000, and the starts near the window must still keep
// the phase of the interval.
TEST(EdsRecurrenceTest, ARuleFromLongAgoGivesTheWindowsOccurrencesAtOnce)
{
    // libical starts such a rule near the window: from the event's start it would walk every day
    // since, or give nothing for a start before its years.
    const struct
    {
        const char *event;
        // The phase shows in the numbers: from 1 January 1601 to 1 December 2026 there are 155'562
        // days, which 3 divides, so every third day falls on the 1st, the 4th and the 7th. Every
        // third month from March meets December, once.
        qsizetype occurrences;
    } cases[] = {
        {"DTSTART:00010101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\n", 7},
        {"DTSTART;VALUE=DATE:00010101\r\nDTEND;VALUE=DATE:00010102\r\nRRULE:FREQ=DAILY\r\n", 7},
        {"DTSTART:00010101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n", 1},
        {"DTSTART:16010101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;INTERVAL=3\r\n", 3},
        {"DTSTART:19700101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=100000000\r\n", 7},
        // By months and years the walk starts whole 400-year cycles on, where the calendar
        // repeats to the weekday: Tuesday of week 49 is 1 December 2026.
        {"DTSTART:00010101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=YEARLY;BYWEEKNO=49;BYDAY=TU\r\n", 1},
        {"DTSTART:00010303T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=3\r\n", 1},
        // Never: found so within the window's days.
        {"DTSTART:20200101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\r\n", 0},
    };
    for (const auto &each : cases) {
        // The cases hold the lines that differ, from DTSTART to the rule, and the wrapper adds the
        // rest. The last line must end in a line break for END to stand on its own.
        const Expanded found = expanded(QByteArray("BEGIN:VEVENT\r\nUID:old\r\nSUMMARY:Old\r\n") + each.event
                                        + "END:VEVENT\r\n");
        // Beginning the walk near the window is no loss, so none of these may report a shortfall,
        // the rule of 30 February included.
        EXPECT_TRUE(found.whole) << each.event;
        EXPECT_EQ(found.starts.size(), each.occurrences) << each.event;
        EXPECT_LT(found.processorMs, 2000) << each.event;
    }
}

// A table of whole lists: each entry is one event and all the starts expected of it in its window.
// Since the lists are complete, a start too many, one missing or one with the wrong offset fails
// the entry.
TEST(EdsRecurrenceTest, EachRuleGivesTheStartsTheStandardGivesInItsZone)
{
    // The recurrence examples of the iCalendar standard, each as the whole list of starts in a
    // window, and rules around the changes of offset in zones of whole, half and three-quarter
    // hours: a wall time in the spring gap is taken after the gap, a wall time a rule gives twice
    // (or that a gap moves onto a listed one) counts once and ends nothing, a count counts real
    // occurrences, and week numbers follow the year they belong to.
    const struct
    {
        // Printed with a failure, as all entries share the same expectations.
        const char *name;
        // Used twice: as the TZID of the start, and as the zone in which the found starts are
        // written out for the comparison.
        const char *zone;
        // A value ending in Z is an instant in UTC; any other is a wall time in the entry's zone.
        const char *start;
        // More than rules can stand here: EXDATE, EXRULE and RDATE lines too, each with its line
        // end. UNTIL is given in UTC even for a start in a zone: every 3 hours from 09:00 in New
        // York until 17:00Z, which is 13:00 there, leaves 09:00 and 12:00.
        const char *rules;
        // Both ends are in UTC while the expected starts are wall times, so a list can reach into
        // a day that the end seems to leave out. 2026-10-07T00:00:00Z is 11:00 in Lord Howe, and
        // so 02:00 to 02:30 of the 7th belong to that entry.
        const char *windowStart;
        const char *windowEnd;
        // In order of time, each start with its offset. Where a gap moves listed times, the result
        // can be traced: in Lord Howe 02:00 becomes 02:30 and 02:15 becomes 02:45 on 4 October,
        // and the listed 02:30 is then there already, so three listed minutes give two starts.
        QStringList starts;
    } cases[] = {
        {"daily for 10",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=DAILY;COUNT=10\r\n",
         "1997-09-01T00:00:00Z",
         "1997-10-01T00:00:00Z",
         {"1997-09-02T09:00-04:00", "1997-09-03T09:00-04:00", "1997-09-04T09:00-04:00", "1997-09-05T09:00-04:00",
          "1997-09-06T09:00-04:00", "1997-09-07T09:00-04:00", "1997-09-08T09:00-04:00", "1997-09-09T09:00-04:00",
          "1997-09-10T09:00-04:00", "1997-09-11T09:00-04:00"}},
        {"daily until 24 December, across the autumn change",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=DAILY;UNTIL=19971224T000000Z\r\n",
         "1997-10-20T00:00:00Z",
         "1997-11-01T00:00:00Z",
         {"1997-10-20T09:00-04:00", "1997-10-21T09:00-04:00", "1997-10-22T09:00-04:00", "1997-10-23T09:00-04:00",
          "1997-10-24T09:00-04:00", "1997-10-25T09:00-04:00", "1997-10-26T09:00-05:00", "1997-10-27T09:00-05:00",
          "1997-10-28T09:00-05:00", "1997-10-29T09:00-05:00", "1997-10-30T09:00-05:00", "1997-10-31T09:00-05:00"}},
        {"every other day",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=DAILY;INTERVAL=2\r\n",
         "1997-12-01T00:00:00Z",
         "1997-12-15T00:00:00Z",
         {"1997-12-01T09:00-05:00", "1997-12-03T09:00-05:00", "1997-12-05T09:00-05:00", "1997-12-07T09:00-05:00",
          "1997-12-09T09:00-05:00", "1997-12-11T09:00-05:00", "1997-12-13T09:00-05:00"}},
        {"every 10 days, 5 times",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=DAILY;INTERVAL=10;COUNT=5\r\n",
         "1997-09-01T00:00:00Z",
         "1997-12-01T00:00:00Z",
         {"1997-09-02T09:00-04:00", "1997-09-12T09:00-04:00", "1997-09-22T09:00-04:00", "1997-10-02T09:00-04:00",
          "1997-10-12T09:00-04:00"}},
        {"every day in January for 3 years",
         "America/New_York",
         "19980101T090000",
         "RRULE:FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA\r\n",
         "1999-12-25T00:00:00Z",
         "2000-03-01T00:00:00Z",
         {"2000-01-01T09:00-05:00", "2000-01-02T09:00-05:00", "2000-01-03T09:00-05:00", "2000-01-04T09:00-05:00",
          "2000-01-05T09:00-05:00", "2000-01-06T09:00-05:00", "2000-01-07T09:00-05:00", "2000-01-08T09:00-05:00",
          "2000-01-09T09:00-05:00", "2000-01-10T09:00-05:00", "2000-01-11T09:00-05:00", "2000-01-12T09:00-05:00",
          "2000-01-13T09:00-05:00", "2000-01-14T09:00-05:00", "2000-01-15T09:00-05:00", "2000-01-16T09:00-05:00",
          "2000-01-17T09:00-05:00", "2000-01-18T09:00-05:00", "2000-01-19T09:00-05:00", "2000-01-20T09:00-05:00",
          "2000-01-21T09:00-05:00", "2000-01-22T09:00-05:00", "2000-01-23T09:00-05:00", "2000-01-24T09:00-05:00",
          "2000-01-25T09:00-05:00", "2000-01-26T09:00-05:00", "2000-01-27T09:00-05:00", "2000-01-28T09:00-05:00",
          "2000-01-29T09:00-05:00", "2000-01-30T09:00-05:00", "2000-01-31T09:00-05:00"}},
        {"weekly for 10",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=WEEKLY;COUNT=10\r\n",
         "1997-09-01T00:00:00Z",
         "1998-01-01T00:00:00Z",
         {"1997-09-02T09:00-04:00", "1997-09-09T09:00-04:00", "1997-09-16T09:00-04:00", "1997-09-23T09:00-04:00",
          "1997-09-30T09:00-04:00", "1997-10-07T09:00-04:00", "1997-10-14T09:00-04:00", "1997-10-21T09:00-04:00",
          "1997-10-28T09:00-05:00", "1997-11-04T09:00-05:00"}},
        {"every other week",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=WEEKLY;INTERVAL=2;WKST=SU\r\n",
         "1998-01-01T00:00:00Z",
         "1998-03-01T00:00:00Z",
         {"1998-01-06T09:00-05:00", "1998-01-20T09:00-05:00", "1998-02-03T09:00-05:00", "1998-02-17T09:00-05:00"}},
        {"Tuesdays and Thursdays for five weeks",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH\r\n",
         "1997-09-01T00:00:00Z",
         "1997-11-01T00:00:00Z",
         {"1997-09-02T09:00-04:00", "1997-09-04T09:00-04:00", "1997-09-09T09:00-04:00", "1997-09-11T09:00-04:00",
          "1997-09-16T09:00-04:00", "1997-09-18T09:00-04:00", "1997-09-23T09:00-04:00", "1997-09-25T09:00-04:00",
          "1997-09-30T09:00-04:00", "1997-10-02T09:00-04:00"}},
        {"every other week on Monday, Wednesday and Friday",
         "America/New_York",
         "19970901T090000",
         "RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR\r\n",
         "1997-10-20T00:00:00Z",
         "1997-11-20T00:00:00Z",
         {"1997-10-27T09:00-05:00", "1997-10-29T09:00-05:00", "1997-10-31T09:00-05:00", "1997-11-10T09:00-05:00",
          "1997-11-12T09:00-05:00", "1997-11-14T09:00-05:00"}},
        {"first Friday, 10 times",
         "America/New_York",
         "19970905T090000",
         "RRULE:FREQ=MONTHLY;COUNT=10;BYDAY=1FR\r\n",
         "1997-09-01T00:00:00Z",
         "1998-09-01T00:00:00Z",
         {"1997-09-05T09:00-04:00", "1997-10-03T09:00-04:00", "1997-11-07T09:00-05:00", "1997-12-05T09:00-05:00",
          "1998-01-02T09:00-05:00", "1998-02-06T09:00-05:00", "1998-03-06T09:00-05:00", "1998-04-03T09:00-05:00",
          "1998-05-01T09:00-04:00", "1998-06-05T09:00-04:00"}},
        {"every other month on the first and last Sunday",
         "America/New_York",
         "19970907T090000",
         "RRULE:FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU\r\n",
         "1997-09-01T00:00:00Z",
         "1998-09-01T00:00:00Z",
         {"1997-09-07T09:00-04:00", "1997-09-28T09:00-04:00", "1997-11-02T09:00-05:00", "1997-11-30T09:00-05:00",
          "1998-01-04T09:00-05:00", "1998-01-25T09:00-05:00", "1998-03-01T09:00-05:00", "1998-03-29T09:00-05:00",
          "1998-05-03T09:00-04:00", "1998-05-31T09:00-04:00"}},
        {"second-to-last Monday, 6 times",
         "America/New_York",
         "19970922T090000",
         "RRULE:FREQ=MONTHLY;COUNT=6;BYDAY=-2MO\r\n",
         "1997-09-01T00:00:00Z",
         "1998-09-01T00:00:00Z",
         {"1997-09-22T09:00-04:00", "1997-10-20T09:00-04:00", "1997-11-17T09:00-05:00", "1997-12-22T09:00-05:00",
          "1998-01-19T09:00-05:00", "1998-02-16T09:00-05:00"}},
        {"third-to-last day of the month",
         "America/New_York",
         "19970928T090000",
         "RRULE:FREQ=MONTHLY;BYMONTHDAY=-3\r\n",
         "1998-01-01T00:00:00Z",
         "1998-04-01T00:00:00Z",
         {"1998-01-29T09:00-05:00", "1998-02-26T09:00-05:00", "1998-03-29T09:00-05:00"}},
        {"the 2nd and 15th, 10 times",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15\r\n",
         "1997-09-01T00:00:00Z",
         "1998-09-01T00:00:00Z",
         {"1997-09-02T09:00-04:00", "1997-09-15T09:00-04:00", "1997-10-02T09:00-04:00", "1997-10-15T09:00-04:00",
          "1997-11-02T09:00-05:00", "1997-11-15T09:00-05:00", "1997-12-02T09:00-05:00", "1997-12-15T09:00-05:00",
          "1998-01-02T09:00-05:00", "1998-01-15T09:00-05:00"}},
        {"the first and last day, 10 times",
         "America/New_York",
         "19970930T090000",
         "RRULE:FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1\r\n",
         "1997-09-01T00:00:00Z",
         "1998-09-01T00:00:00Z",
         {"1997-09-30T09:00-04:00", "1997-10-01T09:00-04:00", "1997-10-31T09:00-05:00", "1997-11-01T09:00-05:00",
          "1997-11-30T09:00-05:00", "1997-12-01T09:00-05:00", "1997-12-31T09:00-05:00", "1998-01-01T09:00-05:00",
          "1998-01-31T09:00-05:00", "1998-02-01T09:00-05:00"}},
        {"every 18 months on the 10th to 15th",
         "America/New_York",
         "19970910T090000",
         "RRULE:FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15\r\n",
         "1997-09-01T00:00:00Z",
         "1999-09-01T00:00:00Z",
         {"1997-09-10T09:00-04:00", "1997-09-11T09:00-04:00", "1997-09-12T09:00-04:00", "1997-09-13T09:00-04:00",
          "1997-09-14T09:00-04:00", "1997-09-15T09:00-04:00", "1999-03-10T09:00-05:00", "1999-03-11T09:00-05:00",
          "1999-03-12T09:00-05:00", "1999-03-13T09:00-05:00"}},
        {"every Tuesday, every other month",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=TU\r\n",
         "1997-12-25T00:00:00Z",
         "1998-02-01T00:00:00Z",
         {"1998-01-06T09:00-05:00", "1998-01-13T09:00-05:00", "1998-01-20T09:00-05:00", "1998-01-27T09:00-05:00"}},
        {"June and July, 10 times",
         "America/New_York",
         "19970610T090000",
         "RRULE:FREQ=YEARLY;COUNT=10;BYMONTH=6,7\r\n",
         "1997-01-01T00:00:00Z",
         "2002-01-01T00:00:00Z",
         {"1997-06-10T09:00-04:00", "1997-07-10T09:00-04:00", "1998-06-10T09:00-04:00", "1998-07-10T09:00-04:00",
          "1999-06-10T09:00-04:00", "1999-07-10T09:00-04:00", "2000-06-10T09:00-04:00", "2000-07-10T09:00-04:00",
          "2001-06-10T09:00-04:00", "2001-07-10T09:00-04:00"}},
        {"every other year in January to March",
         "America/New_York",
         "19970310T090000",
         "RRULE:FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3\r\n",
         "1997-01-01T00:00:00Z",
         "2004-01-01T00:00:00Z",
         {"1997-03-10T09:00-05:00", "1999-01-10T09:00-05:00", "1999-02-10T09:00-05:00", "1999-03-10T09:00-05:00",
          "2001-01-10T09:00-05:00", "2001-02-10T09:00-05:00", "2001-03-10T09:00-05:00", "2003-01-10T09:00-05:00",
          "2003-02-10T09:00-05:00", "2003-03-10T09:00-05:00"}},
        {"every third year on days 1, 100 and 200",
         "America/New_York",
         "19970101T090000",
         "RRULE:FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200\r\n",
         "1997-01-01T00:00:00Z",
         "2010-01-01T00:00:00Z",
         {"1997-01-01T09:00-05:00", "1997-04-10T09:00-04:00", "1997-07-19T09:00-04:00", "2000-01-01T09:00-05:00",
          "2000-04-09T09:00-04:00", "2000-07-18T09:00-04:00", "2003-01-01T09:00-05:00", "2003-04-10T09:00-04:00",
          "2003-07-19T09:00-04:00", "2006-01-01T09:00-05:00"}},
        {"every 20th Monday of the year",
         "America/New_York",
         "19970519T090000",
         "RRULE:FREQ=YEARLY;BYDAY=20MO\r\n",
         "1997-01-01T00:00:00Z",
         "2000-01-01T00:00:00Z",
         {"1997-05-19T09:00-04:00", "1998-05-18T09:00-04:00", "1999-05-17T09:00-04:00"}},
        {"Monday of week 20",
         "America/New_York",
         "19970512T090000",
         "RRULE:FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO\r\n",
         "1997-01-01T00:00:00Z",
         "2000-01-01T00:00:00Z",
         {"1997-05-12T09:00-04:00", "1998-05-11T09:00-04:00", "1999-05-17T09:00-04:00"}},
        {"every Thursday in March",
         "America/New_York",
         "19970313T090000",
         "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=TH\r\n",
         "1998-01-01T00:00:00Z",
         "1999-01-01T00:00:00Z",
         {"1998-03-05T09:00-05:00", "1998-03-12T09:00-05:00", "1998-03-19T09:00-05:00", "1998-03-26T09:00-05:00"}},
        {"every Thursday in June to August",
         "America/New_York",
         "19970605T090000",
         "RRULE:FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8\r\n",
         "1998-01-01T00:00:00Z",
         "1999-01-01T00:00:00Z",
         {"1998-06-04T09:00-04:00", "1998-06-11T09:00-04:00", "1998-06-18T09:00-04:00", "1998-06-25T09:00-04:00",
          "1998-07-02T09:00-04:00", "1998-07-09T09:00-04:00", "1998-07-16T09:00-04:00", "1998-07-23T09:00-04:00",
          "1998-07-30T09:00-04:00", "1998-08-06T09:00-04:00", "1998-08-13T09:00-04:00", "1998-08-20T09:00-04:00",
          "1998-08-27T09:00-04:00"}},
        {"Friday the 13th, not the start",
         "America/New_York",
         "19970902T090000",
         "EXDATE;TZID=America/New_York:19970902T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13\r\n",
         "1997-09-01T00:00:00Z",
         "2000-01-01T00:00:00Z",
         {"1998-02-13T09:00-05:00", "1998-03-13T09:00-05:00", "1998-11-13T09:00-05:00", "1999-08-13T09:00-04:00"}},
        {"the first Saturday after the first Sunday",
         "America/New_York",
         "19970913T090000",
         "RRULE:FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13\r\n",
         "1997-09-01T00:00:00Z",
         "1998-07-01T00:00:00Z",
         {"1997-09-13T09:00-04:00", "1997-10-11T09:00-04:00", "1997-11-08T09:00-05:00", "1997-12-13T09:00-05:00",
          "1998-01-10T09:00-05:00", "1998-02-07T09:00-05:00", "1998-03-07T09:00-05:00", "1998-04-11T09:00-04:00",
          "1998-05-09T09:00-04:00", "1998-06-13T09:00-04:00"}},
        {"election day",
         "America/New_York",
         "19961105T090000",
         "RRULE:FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8\r\n",
         "1996-01-01T00:00:00Z",
         "2010-01-01T00:00:00Z",
         {"1996-11-05T09:00-05:00", "2000-11-07T09:00-05:00", "2004-11-02T09:00-05:00", "2008-11-04T09:00-05:00"}},
        {"the third Tuesday, Wednesday or Thursday, 3 times",
         "America/New_York",
         "19970904T090000",
         "RRULE:FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3\r\n",
         "1997-09-01T00:00:00Z",
         "1998-09-01T00:00:00Z",
         {"1997-09-04T09:00-04:00", "1997-10-07T09:00-04:00", "1997-11-06T09:00-05:00"}},
        {"the second-to-last weekday",
         "America/New_York",
         "19970929T090000",
         "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2\r\n",
         "1997-09-01T00:00:00Z",
         "1998-04-01T00:00:00Z",
         {"1997-09-29T09:00-04:00", "1997-10-30T09:00-05:00", "1997-11-27T09:00-05:00", "1997-12-30T09:00-05:00",
          "1998-01-29T09:00-05:00", "1998-02-26T09:00-05:00", "1998-03-30T09:00-05:00"}},
        {"every 3 hours, 9 to 5",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=HOURLY;INTERVAL=3;UNTIL=19970902T170000Z\r\n",
         "1997-09-01T00:00:00Z",
         "1997-09-05T00:00:00Z",
         {"1997-09-02T09:00-04:00", "1997-09-02T12:00-04:00"}},
        {"every 15 minutes, 6 times",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=MINUTELY;INTERVAL=15;COUNT=6\r\n",
         "1997-09-01T00:00:00Z",
         "1997-09-05T00:00:00Z",
         {"1997-09-02T09:00-04:00", "1997-09-02T09:15-04:00", "1997-09-02T09:30-04:00", "1997-09-02T09:45-04:00",
          "1997-09-02T10:00-04:00", "1997-09-02T10:15-04:00"}},
        {"every 90 minutes, 4 times",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=MINUTELY;INTERVAL=90;COUNT=4\r\n",
         "1997-09-01T00:00:00Z",
         "1997-09-05T00:00:00Z",
         {"1997-09-02T09:00-04:00", "1997-09-02T10:30-04:00", "1997-09-02T12:00-04:00", "1997-09-02T13:30-04:00"}},
        {"every 20 minutes from 9 to 16:40, by days",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40\r\n",
         "1997-09-03T00:00:00Z",
         "1997-09-04T00:00:00Z",
         {"1997-09-03T09:00-04:00", "1997-09-03T09:20-04:00", "1997-09-03T09:40-04:00", "1997-09-03T10:00-04:00",
          "1997-09-03T10:20-04:00", "1997-09-03T10:40-04:00", "1997-09-03T11:00-04:00", "1997-09-03T11:20-04:00",
          "1997-09-03T11:40-04:00", "1997-09-03T12:00-04:00", "1997-09-03T12:20-04:00", "1997-09-03T12:40-04:00",
          "1997-09-03T13:00-04:00", "1997-09-03T13:20-04:00", "1997-09-03T13:40-04:00", "1997-09-03T14:00-04:00",
          "1997-09-03T14:20-04:00", "1997-09-03T14:40-04:00", "1997-09-03T15:00-04:00", "1997-09-03T15:20-04:00",
          "1997-09-03T15:40-04:00", "1997-09-03T16:00-04:00", "1997-09-03T16:20-04:00", "1997-09-03T16:40-04:00"}},
        {"every 20 minutes from 9 to 16:40, by minutes",
         "America/New_York",
         "19970902T090000",
         "RRULE:FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10,11,12,13,14,15,16\r\n",
         "1997-09-03T00:00:00Z",
         "1997-09-04T00:00:00Z",
         {"1997-09-03T09:00-04:00", "1997-09-03T09:20-04:00", "1997-09-03T09:40-04:00", "1997-09-03T10:00-04:00",
          "1997-09-03T10:20-04:00", "1997-09-03T10:40-04:00", "1997-09-03T11:00-04:00", "1997-09-03T11:20-04:00",
          "1997-09-03T11:40-04:00", "1997-09-03T12:00-04:00", "1997-09-03T12:20-04:00", "1997-09-03T12:40-04:00",
          "1997-09-03T13:00-04:00", "1997-09-03T13:20-04:00", "1997-09-03T13:40-04:00", "1997-09-03T14:00-04:00",
          "1997-09-03T14:20-04:00", "1997-09-03T14:40-04:00", "1997-09-03T15:00-04:00", "1997-09-03T15:20-04:00",
          "1997-09-03T15:40-04:00", "1997-09-03T16:00-04:00", "1997-09-03T16:20-04:00", "1997-09-03T16:40-04:00"}},
        {"week starting Monday",
         "America/New_York",
         "19970805T090000",
         "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO\r\n",
         "1997-08-01T00:00:00Z",
         "1997-10-01T00:00:00Z",
         {"1997-08-05T09:00-04:00", "1997-08-10T09:00-04:00", "1997-08-19T09:00-04:00", "1997-08-24T09:00-04:00"}},
        {"week starting Sunday",
         "America/New_York",
         "19970805T090000",
         "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU\r\n",
         "1997-08-01T00:00:00Z",
         "1997-10-01T00:00:00Z",
         {"1997-08-05T09:00-04:00", "1997-08-17T09:00-04:00", "1997-08-19T09:00-04:00", "1997-08-31T09:00-04:00"}},
        {"no 30 February",
         "America/New_York",
         "20070115T090000",
         "RRULE:FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5\r\n",
         "2007-01-01T00:00:00Z",
         "2008-01-01T00:00:00Z",
         {"2007-01-15T09:00-05:00", "2007-01-30T09:00-05:00", "2007-02-15T09:00-05:00", "2007-03-15T09:00-04:00",
          "2007-03-30T09:00-04:00"}},
        {"daily in Berlin across the spring change",
         "Europe/Berlin",
         "20260301T090000",
         "RRULE:FREQ=DAILY\r\n",
         "2026-03-27T00:00:00Z",
         "2026-04-01T00:00:00Z",
         {"2026-03-27T09:00+01:00", "2026-03-28T09:00+01:00", "2026-03-29T09:00+02:00", "2026-03-30T09:00+02:00",
          "2026-03-31T09:00+02:00"}},
        {"weekly in Lord Howe across the spring change",
         "Australia/Lord_Howe",
         "20260901T023000",
         "RRULE:FREQ=WEEKLY;BYDAY=SU,MO\r\n",
         "2026-09-26T00:00:00Z",
         "2026-10-13T00:00:00Z",
         {"2026-09-27T02:30+10:30", "2026-09-28T02:30+10:30", "2026-10-04T02:30+11:00", "2026-10-05T02:30+11:00",
          "2026-10-11T02:30+11:00", "2026-10-12T02:30+11:00"}},
        {"weekly in Lord Howe across the autumn change",
         "Australia/Lord_Howe",
         "20260301T013000",
         "RRULE:FREQ=WEEKLY;BYDAY=SU\r\n",
         "2026-03-28T00:00:00Z",
         "2026-04-13T00:00:00Z",
         {"2026-03-29T01:30+11:00", "2026-04-05T01:30+11:00", "2026-04-12T01:30+10:30"}},
        {"every 20th Monday in Kathmandu",
         "Asia/Kathmandu",
         "19970519T090000",
         "RRULE:FREQ=YEARLY;BYDAY=20MO\r\n",
         "2026-01-01T00:00:00Z",
         "2027-01-01T00:00:00Z",
         {"2026-05-18T09:00+05:45"}},
        {"the second-to-last weekday in Kathmandu",
         "Asia/Kathmandu",
         "19970929T090000",
         "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2\r\n",
         "2026-09-01T00:00:00Z",
         "2027-01-01T00:00:00Z",
         {"2026-09-29T09:00+05:45", "2026-10-29T09:00+05:45", "2026-11-27T09:00+05:45", "2026-12-30T09:00+05:45"}},
        {"every 90 minutes in Berlin across the autumn change",
         "Europe/Berlin",
         "20261024T000000",
         "RRULE:FREQ=MINUTELY;INTERVAL=90\r\n",
         "2026-10-24T22:00:00Z",
         "2026-10-25T06:00:00Z",
         {"2026-10-25T00:00+02:00", "2026-10-25T01:30+02:00", "2026-10-25T03:00+01:00", "2026-10-25T04:30+01:00",
          "2026-10-25T06:00+01:00"}},
        {"a listed hour in the gap",
         "Europe/Berlin",
         "20260301T020000",
         "RRULE:FREQ=DAILY;BYHOUR=2,3\r\n",
         "2026-03-27T00:00:00Z",
         "2026-04-03T00:00:00Z",
         {"2026-03-27T02:00+01:00", "2026-03-27T03:00+01:00", "2026-03-28T02:00+01:00", "2026-03-28T03:00+01:00",
          "2026-03-29T03:00+02:00", "2026-03-30T02:00+02:00", "2026-03-30T03:00+02:00", "2026-03-31T02:00+02:00",
          "2026-03-31T03:00+02:00", "2026-04-01T02:00+02:00", "2026-04-01T03:00+02:00", "2026-04-02T02:00+02:00",
          "2026-04-02T03:00+02:00"}},
        {"listed hours in New York's gap",
         "America/New_York",
         "20260301T010000",
         "RRULE:FREQ=DAILY;BYHOUR=1,2,3,4\r\n",
         "2026-03-07T00:00:00Z",
         "2026-03-11T00:00:00Z",
         {"2026-03-07T01:00-05:00", "2026-03-07T02:00-05:00", "2026-03-07T03:00-05:00", "2026-03-07T04:00-05:00",
          "2026-03-08T01:00-05:00", "2026-03-08T03:00-04:00", "2026-03-08T04:00-04:00", "2026-03-09T01:00-04:00",
          "2026-03-09T02:00-04:00", "2026-03-09T03:00-04:00", "2026-03-09T04:00-04:00", "2026-03-10T01:00-04:00",
          "2026-03-10T02:00-04:00", "2026-03-10T03:00-04:00", "2026-03-10T04:00-04:00"}},
        {"listed minutes in Lord Howe's half-hour gap",
         "Australia/Lord_Howe",
         "20260920T020000",
         "RRULE:FREQ=DAILY;BYHOUR=2;BYMINUTE=0,15,30\r\n",
         "2026-10-02T00:00:00Z",
         "2026-10-07T00:00:00Z",
         {"2026-10-03T02:00+10:30", "2026-10-03T02:15+10:30", "2026-10-03T02:30+10:30", "2026-10-04T02:30+11:00",
          "2026-10-04T02:45+11:00", "2026-10-05T02:00+11:00", "2026-10-05T02:15+11:00", "2026-10-05T02:30+11:00",
          "2026-10-06T02:00+11:00", "2026-10-06T02:15+11:00", "2026-10-06T02:30+11:00", "2026-10-07T02:00+11:00",
          "2026-10-07T02:15+11:00", "2026-10-07T02:30+11:00"}},
        {"a repeated hour",
         "Asia/Kathmandu",
         "20260101T090000",
         "RRULE:FREQ=DAILY;BYHOUR=9,9,17\r\n",
         "2026-12-01T00:00:00Z",
         "2026-12-04T00:00:00Z",
         {"2026-12-01T09:00+05:45", "2026-12-01T17:00+05:45", "2026-12-02T09:00+05:45", "2026-12-02T17:00+05:45",
          "2026-12-03T09:00+05:45", "2026-12-03T17:00+05:45"}},
        {"a repeated minute",
         "Europe/Berlin",
         "20260101T090000",
         "RRULE:FREQ=DAILY;BYMINUTE=0,0\r\n",
         "2026-12-01T00:00:00Z",
         "2026-12-04T00:00:00Z",
         {"2026-12-01T09:00+01:00", "2026-12-02T09:00+01:00", "2026-12-03T09:00+01:00"}},
        {"a repeated weekday",
         "UTC",
         "20260101T090000",
         "RRULE:FREQ=WEEKLY;BYDAY=MO,MO,WE\r\n",
         "2026-12-01T00:00:00Z",
         "2026-12-15T00:00:00Z",
         {"2026-12-02T09:00+00:00", "2026-12-07T09:00+00:00", "2026-12-09T09:00+00:00", "2026-12-14T09:00+00:00"}},
        {"week 1, Monday and Thursday",
         "UTC",
         "20000103T090000Z",
         "RRULE:FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO,TH\r\n",
         "2026-11-30T00:00:00Z",
         "2027-01-11T00:00:00Z",
         {"2027-01-04T09:00+00:00", "2027-01-07T09:00+00:00"}},
        {"weeks 53 and 1, Monday and Thursday",
         "UTC",
         "20000103T090000Z",
         "RRULE:FREQ=YEARLY;BYWEEKNO=53,1;BYDAY=MO,TH\r\n",
         "2026-12-14T00:00:00Z",
         "2027-01-11T00:00:00Z",
         {"2026-12-28T09:00+00:00", "2026-12-31T09:00+00:00", "2027-01-04T09:00+00:00", "2027-01-07T09:00+00:00"}},
        {"week 1, Wednesday and Saturday",
         "UTC",
         "20000103T090000Z",
         "RRULE:FREQ=YEARLY;BYWEEKNO=1;BYDAY=WE,SA\r\n",
         "2026-12-14T00:00:00Z",
         "2027-01-11T00:00:00Z",
         {"2027-01-06T09:00+00:00", "2027-01-09T09:00+00:00"}},
        {"every two hours across the gap",
         "Europe/Berlin",
         "20260328T003000",
         "RRULE:FREQ=HOURLY;INTERVAL=2\r\n",
         "2026-03-28T20:00:00Z",
         "2026-03-29T06:00:00Z",
         {"2026-03-28T22:30+01:00", "2026-03-29T00:30+01:00", "2026-03-29T03:30+02:00", "2026-03-29T04:30+02:00",
          "2026-03-29T06:30+02:00"}},
        {"every minute from inside the gap",
         "Europe/Berlin",
         "20260329T023000",
         "RRULE:FREQ=MINUTELY;COUNT=30\r\n",
         "2026-03-29T00:00:00Z",
         "2026-03-30T00:00:00Z",
         {"2026-03-29T03:30+02:00", "2026-03-29T03:31+02:00", "2026-03-29T03:32+02:00", "2026-03-29T03:33+02:00",
          "2026-03-29T03:34+02:00", "2026-03-29T03:35+02:00", "2026-03-29T03:36+02:00", "2026-03-29T03:37+02:00",
          "2026-03-29T03:38+02:00", "2026-03-29T03:39+02:00", "2026-03-29T03:40+02:00", "2026-03-29T03:41+02:00",
          "2026-03-29T03:42+02:00", "2026-03-29T03:43+02:00", "2026-03-29T03:44+02:00", "2026-03-29T03:45+02:00",
          "2026-03-29T03:46+02:00", "2026-03-29T03:47+02:00", "2026-03-29T03:48+02:00", "2026-03-29T03:49+02:00",
          "2026-03-29T03:50+02:00", "2026-03-29T03:51+02:00", "2026-03-29T03:52+02:00", "2026-03-29T03:53+02:00",
          "2026-03-29T03:54+02:00", "2026-03-29T03:55+02:00", "2026-03-29T03:56+02:00", "2026-03-29T03:57+02:00",
          "2026-03-29T03:58+02:00", "2026-03-29T03:59+02:00"}},
        {"12 hours across Berlin's gap",
         "Europe/Berlin",
         "20260328T220000",
         "RRULE:FREQ=HOURLY;COUNT=12\r\n",
         "2026-03-28T00:00:00Z",
         "2026-03-30T00:00:00Z",
         {"2026-03-28T22:00+01:00", "2026-03-28T23:00+01:00", "2026-03-29T00:00+01:00", "2026-03-29T01:00+01:00",
          "2026-03-29T03:00+02:00", "2026-03-29T04:00+02:00", "2026-03-29T05:00+02:00", "2026-03-29T06:00+02:00",
          "2026-03-29T07:00+02:00", "2026-03-29T08:00+02:00", "2026-03-29T09:00+02:00", "2026-03-29T10:00+02:00"}},
        {"12 hours across New York's gap",
         "America/New_York",
         "20260307T220000",
         "RRULE:FREQ=HOURLY;COUNT=12\r\n",
         "2026-03-07T00:00:00Z",
         "2026-03-10T00:00:00Z",
         {"2026-03-07T22:00-05:00", "2026-03-07T23:00-05:00", "2026-03-08T00:00-05:00", "2026-03-08T01:00-05:00",
          "2026-03-08T03:00-04:00", "2026-03-08T04:00-04:00", "2026-03-08T05:00-04:00", "2026-03-08T06:00-04:00",
          "2026-03-08T07:00-04:00", "2026-03-08T08:00-04:00", "2026-03-08T09:00-04:00", "2026-03-08T10:00-04:00"}},
        {"24 half hours across the gap",
         "Europe/Berlin",
         "20260328T220000",
         "RRULE:FREQ=MINUTELY;INTERVAL=30;COUNT=24\r\n",
         "2026-03-28T00:00:00Z",
         "2026-03-30T00:00:00Z",
         {"2026-03-28T22:00+01:00", "2026-03-28T22:30+01:00", "2026-03-28T23:00+01:00", "2026-03-28T23:30+01:00",
          "2026-03-29T00:00+01:00", "2026-03-29T00:30+01:00", "2026-03-29T01:00+01:00", "2026-03-29T01:30+01:00",
          "2026-03-29T03:00+02:00", "2026-03-29T03:30+02:00", "2026-03-29T04:00+02:00", "2026-03-29T04:30+02:00",
          "2026-03-29T05:00+02:00", "2026-03-29T05:30+02:00", "2026-03-29T06:00+02:00", "2026-03-29T06:30+02:00",
          "2026-03-29T07:00+02:00", "2026-03-29T07:30+02:00", "2026-03-29T08:00+02:00", "2026-03-29T08:30+02:00",
          "2026-03-29T09:00+02:00", "2026-03-29T09:30+02:00", "2026-03-29T10:00+02:00", "2026-03-29T10:30+02:00"}},
        {"24 listed half hours across the gap",
         "Europe/Berlin",
         "20260328T220000",
         "RRULE:FREQ=HOURLY;BYMINUTE=0,30;COUNT=24\r\n",
         "2026-03-28T00:00:00Z",
         "2026-03-30T00:00:00Z",
         {"2026-03-28T22:00+01:00", "2026-03-28T22:30+01:00", "2026-03-28T23:00+01:00", "2026-03-28T23:30+01:00",
          "2026-03-29T00:00+01:00", "2026-03-29T00:30+01:00", "2026-03-29T01:00+01:00", "2026-03-29T01:30+01:00",
          "2026-03-29T03:00+02:00", "2026-03-29T03:30+02:00", "2026-03-29T04:00+02:00", "2026-03-29T04:30+02:00",
          "2026-03-29T05:00+02:00", "2026-03-29T05:30+02:00", "2026-03-29T06:00+02:00", "2026-03-29T06:30+02:00",
          "2026-03-29T07:00+02:00", "2026-03-29T07:30+02:00", "2026-03-29T08:00+02:00", "2026-03-29T08:30+02:00",
          "2026-03-29T09:00+02:00", "2026-03-29T09:30+02:00", "2026-03-29T10:00+02:00", "2026-03-29T10:30+02:00"}},
        {"half hours across Lord Howe's gap",
         "Australia/Lord_Howe",
         "20261003T230000",
         "RRULE:FREQ=MINUTELY;INTERVAL=30;COUNT=10\r\n",
         "2026-10-03T00:00:00Z",
         "2026-10-05T00:00:00Z",
         {"2026-10-03T23:00+10:30", "2026-10-03T23:30+10:30", "2026-10-04T00:00+10:30", "2026-10-04T00:30+10:30",
          "2026-10-04T01:00+10:30", "2026-10-04T01:30+10:30", "2026-10-04T02:30+11:00", "2026-10-04T03:00+11:00",
          "2026-10-04T03:30+11:00", "2026-10-04T04:00+11:00"}},
        {"hourly until, across the autumn change",
         "Europe/Berlin",
         "20261024T220000",
         "RRULE:FREQ=HOURLY;UNTIL=20261025T040000Z\r\n",
         "2026-10-24T00:00:00Z",
         "2026-10-26T00:00:00Z",
         {"2026-10-24T22:00+02:00", "2026-10-24T23:00+02:00", "2026-10-25T00:00+02:00", "2026-10-25T01:00+02:00",
          "2026-10-25T02:00+02:00", "2026-10-25T03:00+01:00", "2026-10-25T04:00+01:00", "2026-10-25T05:00+01:00"}},
        {"an hourly exclusion rule takes the start",
         "Europe/Berlin",
         "20261201T090000",
         "RRULE:FREQ=HOURLY;BYHOUR=9,10,11,12\r\nEXRULE:FREQ=HOURLY;INTERVAL=2\r\n",
         "2026-11-30T00:00:00Z",
         "2026-12-03T00:00:00Z",
         {"2026-12-01T10:00+01:00", "2026-12-01T12:00+01:00", "2026-12-02T10:00+01:00", "2026-12-02T12:00+01:00"}},
        {"the second time of each hour",
         "Asia/Kathmandu",
         "20261201T093000",
         "RRULE:FREQ=HOURLY;BYHOUR=9,10,11;BYMINUTE=0,30;BYSETPOS=2\r\n",
         "2026-11-30T00:00:00Z",
         "2026-12-03T00:00:00Z",
         {"2026-12-01T09:30+05:45", "2026-12-01T10:30+05:45", "2026-12-01T11:30+05:45", "2026-12-02T09:30+05:45",
          "2026-12-02T10:30+05:45", "2026-12-02T11:30+05:45"}},
        {"the last time of each hour",
         "Asia/Kathmandu",
         "20261201T094000",
         "RRULE:FREQ=HOURLY;BYHOUR=9,10;BYMINUTE=0,20,40;BYSETPOS=-1\r\n",
         "2026-11-30T00:00:00Z",
         "2026-12-03T00:00:00Z",
         {"2026-12-01T09:40+05:45", "2026-12-01T10:40+05:45", "2026-12-02T09:40+05:45", "2026-12-02T10:40+05:45"}},
        {"an exclusion rule of weekends keeps the Monday start",
         "UTC",
         "20260302T090000Z",
         "RRULE:FREQ=DAILY\r\nEXRULE:FREQ=WEEKLY;BYDAY=SA,SU\r\n",
         "2026-03-01T00:00:00Z",
         "2026-03-11T00:00:00Z",
         {"2026-03-02T09:00+00:00", "2026-03-03T09:00+00:00", "2026-03-04T09:00+00:00", "2026-03-05T09:00+00:00",
          "2026-03-06T09:00+00:00", "2026-03-09T09:00+00:00", "2026-03-10T09:00+00:00"}},
        {"a monthly exclusion rule keeps a start it does not give",
         "UTC",
         "20261201T090000Z",
         "RRULE:FREQ=DAILY;COUNT=6\r\nEXRULE:FREQ=MONTHLY;BYDAY=1FR\r\n",
         "2026-12-01T00:00:00Z",
         "2026-12-10T00:00:00Z",
         {"2026-12-01T09:00+00:00", "2026-12-02T09:00+00:00", "2026-12-03T09:00+00:00", "2026-12-05T09:00+00:00",
          "2026-12-06T09:00+00:00"}},
        {"an hourly exclusion rule keeps a start it does not give",
         "Europe/Berlin",
         "20261201T090000",
         "RRULE:FREQ=HOURLY;BYHOUR=9,10,11\r\nEXRULE:FREQ=HOURLY;BYHOUR=10\r\n",
         "2026-11-30T00:00:00Z",
         "2026-12-03T00:00:00Z",
         {"2026-12-01T09:00+01:00", "2026-12-01T11:00+01:00", "2026-12-02T09:00+01:00", "2026-12-02T11:00+01:00"}},
        {"a counted exclusion rule counts the start it gives",
         "Europe/Berlin",
         "20261201T090000",
         "RRULE:FREQ=HOURLY;BYHOUR=9,10,11\r\nEXRULE:FREQ=HOURLY;BYHOUR=9,10;COUNT=3\r\n",
         "2026-11-30T00:00:00Z",
         "2026-12-04T00:00:00Z",
         {"2026-12-01T11:00+01:00", "2026-12-02T10:00+01:00", "2026-12-02T11:00+01:00", "2026-12-03T09:00+01:00",
          "2026-12-03T10:00+01:00", "2026-12-03T11:00+01:00"}},
        {"a counted exclusion rule counts only what it gives",
         "Europe/Berlin",
         "20261201T090000",
         "RRULE:FREQ=HOURLY;BYHOUR=9,10,11\r\nEXRULE:FREQ=HOURLY;BYHOUR=10;COUNT=2\r\n",
         "2026-11-30T00:00:00Z",
         "2026-12-04T00:00:00Z",
         {"2026-12-01T09:00+01:00", "2026-12-01T11:00+01:00", "2026-12-02T09:00+01:00", "2026-12-02T11:00+01:00",
          "2026-12-03T09:00+01:00", "2026-12-03T10:00+01:00", "2026-12-03T11:00+01:00"}},
        {"an exclusion rule of last days",
         "UTC",
         "20261229T090000Z",
         "RRULE:FREQ=DAILY\r\nEXRULE:FREQ=DAILY;BYMONTHDAY=-1\r\n",
         "2026-12-29T00:00:00Z",
         "2027-01-02T00:00:00Z",
         {"2026-12-29T09:00+00:00", "2026-12-30T09:00+00:00", "2027-01-01T09:00+00:00"}},
        {"daily on the last day",
         "UTC",
         "20261130T090000Z",
         "RRULE:FREQ=DAILY;BYMONTHDAY=-1\r\n",
         "2026-12-01T00:00:00Z",
         "2027-03-01T00:00:00Z",
         {"2026-12-31T09:00+00:00", "2027-01-31T09:00+00:00", "2027-02-28T09:00+00:00"}},
        {"daily on the 15th and the last day",
         "UTC",
         "20261130T090000Z",
         "RRULE:FREQ=DAILY;BYMONTHDAY=-1,15\r\n",
         "2026-12-01T00:00:00Z",
         "2027-03-01T00:00:00Z",
         {"2026-12-15T09:00+00:00", "2026-12-31T09:00+00:00", "2027-01-15T09:00+00:00", "2027-01-31T09:00+00:00",
          "2027-02-15T09:00+00:00", "2027-02-28T09:00+00:00"}},
        {"daily on the last day, 3 times",
         "UTC",
         "20261130T090000Z",
         "RRULE:FREQ=DAILY;BYMONTHDAY=-1;COUNT=3\r\n",
         "2026-11-01T00:00:00Z",
         "2027-06-01T00:00:00Z",
         {"2026-11-30T09:00+00:00", "2026-12-31T09:00+00:00", "2027-01-31T09:00+00:00"}},
        {"every third day on the last day",
         "UTC",
         "20261130T090000Z",
         "RRULE:FREQ=DAILY;INTERVAL=3;BYMONTHDAY=-1\r\n",
         "2026-11-01T00:00:00Z",
         "2027-12-01T00:00:00Z",
         {"2026-11-30T09:00+00:00", "2027-02-28T09:00+00:00", "2027-07-31T09:00+00:00"}},
        {"the last day when a Sunday, at two hours, across the autumn change",
         "Europe/Berlin",
         "20260531T020000",
         "RRULE:FREQ=DAILY;BYMONTHDAY=-1;BYDAY=SU;BYHOUR=2,3\r\n",
         "2026-05-01T00:00:00Z",
         "2028-01-01T00:00:00Z",
         {"2026-05-31T02:00+02:00", "2026-05-31T03:00+02:00", "2027-01-31T02:00+01:00", "2027-01-31T03:00+01:00",
          "2027-02-28T02:00+01:00", "2027-02-28T03:00+01:00", "2027-10-31T02:00+02:00", "2027-10-31T03:00+01:00"}},
        {"the last time of each day",
         "America/New_York",
         "20261201T170000",
         "RRULE:FREQ=DAILY;BYHOUR=9,17;BYSETPOS=-1\r\n",
         "2026-11-30T00:00:00Z",
         "2026-12-04T00:00:00Z",
         {"2026-12-01T17:00-05:00", "2026-12-02T17:00-05:00", "2026-12-03T17:00-05:00"}},
        {"an extra date in UTC on the second pass of a repeated hour",
         "America/New_York",
         "20261025T013000",
         "RDATE:20261101T063000Z\r\n",
         "2026-10-20T00:00:00Z",
         "2026-11-10T00:00:00Z",
         {"2026-10-25T01:30-04:00", "2026-11-01T01:30-05:00"}},
        {"an extra date in another zone on the second pass of a repeated hour",
         "America/New_York",
         "20261025T013000",
         "RDATE;TZID=America/Chicago:20261101T003000\r\nRDATE;TZID=America/Chicago:20261101T013000\r\n",
         "2026-10-20T00:00:00Z",
         "2026-11-10T00:00:00Z",
         {"2026-10-25T01:30-04:00", "2026-11-01T01:30-04:00", "2026-11-01T01:30-05:00"}},
        {"an extra wall time of the event's zone on a repeated hour",
         "America/New_York",
         "20261025T013000",
         "RDATE;TZID=America/New_York:20261101T013000\r\n",
         "2026-10-20T00:00:00Z",
         "2026-11-10T00:00:00Z",
         {"2026-10-25T01:30-04:00", "2026-11-01T01:30-04:00"}},
    };
    // Intervals keep their count from the start even where a limit skips most steps. Every third
    // day on the last of the month from 30 November 2026 gives 28 February, 90 days on, and 31
    // July, 243 days on, but not 31 March, 121 days on, which 3 does not divide.
    for (const auto &each : cases) {
        // A UTC value may not carry a TZID, so the two forms are written differently. An entry in
        // the zone UTC whose start has no Z still goes through the lookup by name. The outer
        // QByteArray gives both arms of the choice one type, whatever type + yields.
        const QByteArray start = QByteArray(each.start).endsWith('Z')
            ? QByteArray(QByteArray("DTSTART:") + each.start)
            : QByteArray(QByteArray("DTSTART;TZID=") + each.zone + ":" + each.start);
        // A minute's length keeps occurrences from before the window from lasting into it, so the
        // lists hold only starts inside.
        const QByteArray event = QByteArray("BEGIN:VEVENT\r\nUID:t\r\nSUMMARY:Table\r\n") + start
            + "\r\nDURATION:PT1M\r\n" + each.rules + "END:VEVENT\r\n";
        // The high bound of a day keeps the dense entries, such as 24 starts from 9 to 16:40,
        // clear of any cut.
        const Expanded found = expanded(event, {}, 10'000, window(each.windowStart, each.windowEnd));
        // Times skipped, moved or merged at a clock change are no shortfall. With COUNT=12 across
        // Berlin's gap, 02:00 and 03:00 are one start, counted once, so the list runs on to 10:00
        // to reach its twelve.
        EXPECT_TRUE(found.whole) << each.name;
        // Sorted by wallStarts, but not freed of duplicates: a start given twice, as BYHOUR=9,9,17
        // might, would appear twice and fail.
        EXPECT_EQ(wallStarts(found.starts, each.zone), each.starts) << each.name;
    }
}

// Covers the ways in which an event's lines are easily misread: exclusions given as dates or as a
// finer rule, periods, the day used for the bound, and lines that cannot be taken as written.
TEST(EdsRecurrenceTest, ExclusionsPeriodsAndBoundsReadAsTheyAreMeant)
{
    // The start is Monday 30 November at 09:00 in Berlin, a day before the default window, so the
    // event's own start does not show unless a case widens the window. The declared return type
    // makes the lambda hand back finished bytes, not an expression over temporaries.
    const auto event = [](const char *lines) -> QByteArray {
        return QByteArray("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:Exact\r\nDTSTART;TZID=Europe/Berlin:20261130T090000\r\n"
                          "DURATION:PT30M\r\n")
            + lines + "END:VEVENT\r\n";
    };
    // An excluded date takes its whole day from an event of times; an exclusion rule of seconds
    // takes exactly the minutes it names from a rule of minutes, and the list is whole.
    const Expanded excluded = expanded(event("RRULE:FREQ=DAILY\r\nEXDATE;VALUE=DATE:20261202\r\n"));
    // Leaving out the day that was asked for is no shortfall.
    EXPECT_TRUE(excluded.whole);
    // The date has no time, yet it has to take away the occurrence at 09:00 on the 2nd; comparing
    // it as midnight would match nothing.
    EXPECT_EQ(wallStarts(excluded.starts, "Europe/Berlin"),
              (QStringList{"2026-12-01T09:00+01:00", "2026-12-03T09:00+01:00", "2026-12-04T09:00+01:00",
                           "2026-12-05T09:00+01:00", "2026-12-06T09:00+01:00", "2026-12-07T09:00+01:00"}));
    // From here to the end of the test the name means this result and hides the function seconds()
    // above.
    const Expanded seconds = expanded(
        event("RRULE:FREQ=MINUTELY;BYHOUR=9;BYMINUTE=0,1,2,3\r\nEXRULE:FREQ=SECONDLY;BYMINUTE=1,3\r\n"), {}, 48,
        window("2026-12-01T00:00:00Z", "2026-12-02T00:00:00Z"));
    // The exclusion rule names every second of two minutes in each hour, 2 * 60 * 24 = 2880 a day
    // and far over the bound of 48. That bound must not cut an exclusion short, or excluded starts
    // would come back.
    EXPECT_TRUE(seconds.whole);
    // The rule gives 09:00 to 09:03, and the exclusion holds 09:01:00 and 09:03:00 among its
    // seconds, which leaves the other two.
    EXPECT_EQ(wallStarts(seconds.starts, "Europe/Berlin"),
              (QStringList{"2026-12-01T09:00+01:00", "2026-12-01T09:02+01:00"}));

    // An extra period keeps its own length; an extra date the event's.
    const Expanded periods = expanded(event("RDATE;VALUE=PERIOD:20261202T140000Z/20261202T170000Z\r\n"
                                            "RDATE;VALUE=PERIOD:20261203T140000Z/PT45M\r\n"
                                            "RDATE:20261204T140000Z\r\n"));
    // Unsorted: extra dates come in the order the event lists them, so the lengths below can be
    // matched by index.
    EXPECT_EQ(periods.starts,
              (QList<qint64>{WindowStart + 86'400 + 14 * 3600, WindowStart + 2 * 86'400 + 14 * 3600,
                             WindowStart + 3 * 86'400 + 14 * 3600}));
    // The first period names its end, 17:00 less 14:00; the second names its length; the plain
    // date falls back on the event's 30 minutes.
    EXPECT_EQ(periods.lengths, (QList<qint64>{3 * 3600, 45 * 60, 30 * 60}));

    // The day's bound counts the days of the event's zone, before and after the autumn change.
    const Expanded minutely = expanded(
        QByteArray("BEGIN:VEVENT\r\nUID:m\r\nDTSTART;TZID=Europe/Berlin:20261020T000000\r\nDURATION:PT1M\r\n"
                   "RRULE:FREQ=MINUTELY;INTERVAL=15\r\nEND:VEVENT\r\n"),
        {}, 48, window("2026-10-24T00:00:00Z", "2026-10-28T00:00:00Z"));
    // Every 15 minutes is 96 a day, twice the bound, so each full day has to be cut.
    EXPECT_EQ(minutely.shortfall, CalendarShortfallReason::tooOften);
    // Counted by the date in Berlin, the zone of the event, and not by the date in UTC.
    QMap<QDate, int> perDay;
    for (const qint64 at : minutely.starts)
        ++perDay[QDateTime::fromSecsSinceEpoch(at, QTimeZone("Europe/Berlin")).date()];
    // Only days that lie wholly in the window are checked: it opens at 02:00 on the 24th and
    // closes at 01:00 on the 28th in Berlin. The 25th is the day of 25 hours. A day without starts
    // would read as 0 from the map and fail.
    for (const QDate day : {QDate(2026, 10, 25), QDate(2026, 10, 26), QDate(2026, 10, 27)})
        EXPECT_EQ(perDay.value(day), 48) << day.toString().toStdString();

    // An event of dates lasts whole days, a period of it from the day it starts on to the day it
    // ends in: one libical reads from a start of seven digits (as 4 November 22:00 UTC) lasts
    // into the window, to 2 December, where its end lies.
    const Expanded days = expanded("BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Days\r\nDTSTART;VALUE=DATE:20261020\r\n"
                                   "RDATE;VALUE=PERIOD:2026114T2200000Z/20261202T170000Z\r\nEND:VEVENT\r\n");
    // The odd start is read by libical, not refused, so nothing is reported.
    EXPECT_TRUE(days.whole);
    // The 22:00 is dropped, as an event of dates begins at midnight. The start lies almost four
    // weeks before the window and still counts, because the period lasts into it; the event's own
    // day, 20 October, does not.
    EXPECT_EQ(days.starts, QList<qint64>{QDateTime(QDate(2026, 11, 4), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()});
    // 2 December is included whole, so the end is midnight on the 3rd: 26 days to 30 November and
    // 3 more make 29.
    EXPECT_EQ(days.lengths, QList<qint64>{29 * 86'400});

    // An extra period from long ago lasts to the moment it names.
    const Expanded ancient = expanded(event("RDATE;VALUE=PERIOD:10130601T140000Z/20261202T170000Z\r\n"));
    // Asserted first, as both lines after it read the first start and its length.
    ASSERT_EQ(ancient.starts.size(), 1);
    // Far before 1970, so the instant is negative, and the length is about 32 billion seconds:
    // neither may pass through 32 bits on the way.
    EXPECT_EQ(ancient.starts.front(), QDateTime(QDate(1013, 6, 1), QTime(14, 0), Qt::UTC).toSecsSinceEpoch());
    // Start and length together must give the end exactly, 17:00 UTC on 2 December, whatever the
    // calendar did in the thousand years between.
    EXPECT_EQ(ancient.starts.front() + ancient.lengths.front(), WindowStart + 86'400 + 17 * 3600);

    // Positions libical drops (within a week, among a day's several times) would give more than
    // the rule says, and a rule or date it refuses (an interval its 16 bits cannot hold, an hour
    // past the day's, a period whose start is no time) would show as if the event had none: the
    // event is named as not understood, and only the start shows.
    for (const char *rule :
         {"RRULE:FREQ=WEEKLY;BYDAY=MO,TU;BYSETPOS=-1\r\n", "RRULE:FREQ=MONTHLY;BYDAY=MO,TU;BYHOUR=9,10;BYSETPOS=-1\r\n",
          "RRULE:FREQ=SECONDLY;INTERVAL=43200\r\n", "RRULE:FREQ=DAILY;INTERVAL=98304\r\n",
          "RRULE:FREQ=SECONDLY;BYHOUR=25\r\n", "RDATE;VALUE=PERIOD:20261204T1400000Z/20261204T170000Z\r\n"}) {
        // The window opens a day earlier than the default so that the event's start is in it, and
        // runs to the end of the year so that any start wrongly given by the rule would show. Both
        // large intervals, 43'200 and 98'304, are over 32'767, the most a signed number of 16 bits
        // holds.
        const Expanded dropped = expanded(event(rule), {}, 48, window("2026-11-30T00:00:00Z", "2027-01-01T00:00:00Z"));
        // The reason is neither of those for a cut: more time or a higher bound would not help
        // with a line that cannot be read.
        EXPECT_EQ(dropped.shortfall, CalendarShortfallReason::notUnderstood) << rule;
        // The start stands by itself and does not depend on the line that was refused, so the
        // event stays visible on its day.
        EXPECT_EQ(wallStarts(dropped.starts, "Europe/Berlin"), QStringList{"2026-11-30T09:00+01:00"}) << rule;
    }

    // A date libical takes though it names no day (month or day 0): an extra date is left out
    // and the event named; a start, the whole event.
    const Expanded noDay = expanded(event("RDATE:20261200T140000Z\r\nRDATE:20261203T140000Z\r\n"));
    // One extra date that names no day is enough to mark the event, even though the other is good.
    EXPECT_EQ(noDay.shortfall, CalendarShortfallReason::notUnderstood);
    // The good date is kept, 14:00 on the 3rd. The event's own start is outside the default
    // window.
    EXPECT_EQ(noDay.starts, (QList<qint64>{WindowStart + 2 * 86'400 + 14 * 3600}));
    const Expanded noStart = expanded(repeating("20260000T090000Z", "RRULE:FREQ=MINUTELY;INTERVAL=4\r\n"));
    // Month and day are both 0 here. A rule counts from its start, so with no start there is
    // nothing to count from, and none of its steps may be guessed.
    EXPECT_EQ(noStart.shortfall, CalendarShortfallReason::notUnderstood);
    EXPECT_TRUE(noStart.starts.isEmpty());

    // More dates than are read: those read still show, and the reason is said.
    QByteArray many;
    // The date is built as a number, 20261201 and up, which works because all seven days stay
    // within December.
    for (int day = 0; day < 7; ++day)
        many += "RDATE:" + QByteArray::number(20261201 + day) + "T120000Z\r\n";
    // The last argument allows 4 dates to be read, while the bound of a day, 48, is not touched by
    // one date a day.
    const Expanded cut = expanded(event(many.constData()), {}, 48, {}, {}, 4);
    // A reason of its own: the event is not too dense, it only lists more dates than are read.
    EXPECT_EQ(cut.shortfall, CalendarShortfallReason::tooManyDates);
    // Four of the seven. Only the number is checked, not which of the dates they are.
    EXPECT_EQ(cut.starts.size(), 4);
}

// Each case is a small calendar of a series and one day written apart, run through
// calendarOccurrences(). Two mistakes would show in the lists: the replaced start still there
// beside the changed day, or a day missing altogether.
TEST(EdsRecurrenceTest, AMovedOrChangedOccurrenceShowsOnceInPlaceOfTheOneItReplaces)
{
    // A calendar program writes a day it edits apart, with the series' identifier and the start it
    // replaces, which for a day edited in place is its own start. On a wall time the spring gap
    // skips or the autumn change gives twice, that start names the occurrence the series shows:
    // after the gap, on the first pass.
    const auto event = [](const char *uid, const char *title, const char *lines) -> QByteArray {
        // The lines must begin with RECURRENCE-ID or DTSTART and end with a line break. Giving two
        // events the same uid is what makes the second a changed day of the first.
        return QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + title + "\r\nDURATION:PT15M\r\n" + lines
            + "END:VEVENT\r\n";
    };
    const struct
    {
        const char *name;
        const char *zone;
        // The series comes first and the changed day after it, so the replaced start has to be
        // known before the series is expanded.
        QList<QByteArray> events;
        const char *windowStart;
        const char *windowEnd;
        // Time and title together, since a day edited in place differs from the one it replaces by
        // its title alone.
        QStringList shown;
    } cases[] = {
        {"a day's title edited",
         "Europe/Berlin",
         {event("standup", "Standup", "DTSTART;TZID=Europe/Berlin:20261217T090000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"),
          event("standup", "Standup with demo",
                "RECURRENCE-ID;TZID=Europe/Berlin:20261219T090000\r\nDTSTART;TZID=Europe/Berlin:20261219T090000\r\n")},
         "2026-12-14T00:00:00Z",
         "2026-12-28T00:00:00Z",
         {"2026-12-17T09:00+01:00 Standup", "2026-12-18T09:00+01:00 Standup",
          "2026-12-19T09:00+01:00 Standup with demo", "2026-12-20T09:00+01:00 Standup",
          "2026-12-21T09:00+01:00 Standup"}},
        {"a day moved, named in UTC",
         "Europe/Berlin",
         {event("standup", "Standup", "DTSTART;TZID=Europe/Berlin:20261217T090000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"),
          event("standup", "Standup later",
                "RECURRENCE-ID:20261218T080000Z\r\nDTSTART;TZID=Europe/Berlin:20261218T113000\r\n")},
         "2026-12-14T00:00:00Z",
         "2026-12-28T00:00:00Z",
         {"2026-12-17T09:00+01:00 Standup", "2026-12-18T11:30+01:00 Standup later", "2026-12-19T09:00+01:00 Standup"}},
        {"moved from a repeated hour",
         "America/New_York",
         {event("night", "Night check", "DTSTART;TZID=America/New_York:20261025T013000\r\nRRULE:FREQ=DAILY\r\n"),
          event("night", "Night check moved",
                "RECURRENCE-ID;TZID=America/New_York:20261101T013000\r\n"
                "DTSTART;TZID=America/New_York:20261101T100000\r\n")},
         "2026-10-31T00:00:00Z",
         "2026-11-03T00:00:00Z",
         {"2026-10-31T01:30-04:00 Night check", "2026-11-01T10:00-05:00 Night check moved",
          "2026-11-02T01:30-05:00 Night check"}},
        {"moved from a skipped time",
         "Europe/Berlin",
         {event("night", "Night check", "DTSTART;TZID=Europe/Berlin:20260320T023000\r\nRRULE:FREQ=DAILY\r\n"),
          event("night", "Night check moved",
                "RECURRENCE-ID;TZID=Europe/Berlin:20260329T023000\r\nDTSTART;TZID=Europe/Berlin:20260329T100000\r\n")},
         "2026-03-28T00:00:00Z",
         "2026-03-31T00:00:00Z",
         {"2026-03-28T02:30+01:00 Night check", "2026-03-29T10:00+02:00 Night check moved",
          "2026-03-30T02:30+02:00 Night check"}},
        {"an hour moved from the repeated hour",
         "Europe/Berlin",
         {event("hourly", "Hourly", "DTSTART;TZID=Europe/Berlin:20261025T000000\r\nRRULE:FREQ=HOURLY;COUNT=6\r\n"),
          event("hourly", "Hourly moved",
                "RECURRENCE-ID;TZID=Europe/Berlin:20261025T020000\r\nDTSTART;TZID=Europe/Berlin:20261025T100000\r\n")},
         "2026-10-24T00:00:00Z",
         "2026-10-26T00:00:00Z",
         {"2026-10-25T00:00+02:00 Hourly", "2026-10-25T01:00+02:00 Hourly", "2026-10-25T03:00+01:00 Hourly",
          "2026-10-25T04:00+01:00 Hourly", "2026-10-25T05:00+01:00 Hourly", "2026-10-25T10:00+01:00 Hourly moved"}},
        {"twelve hours moved from a skipped time",
         "America/New_York",
         {event("twice", "Twice a day",
                "DTSTART;TZID=America/New_York:20260305T020000\r\nRRULE:FREQ=HOURLY;INTERVAL=12\r\n"),
          event("twice", "Twice a day moved",
                "RECURRENCE-ID;TZID=America/New_York:20260308T020000\r\n"
                "DTSTART;TZID=America/New_York:20260308T100000\r\n")},
         "2026-03-07T12:00:00Z",
         "2026-03-09T12:00:00Z",
         {"2026-03-07T14:00-05:00 Twice a day", "2026-03-08T10:00-04:00 Twice a day moved",
          "2026-03-08T14:00-04:00 Twice a day", "2026-03-09T02:00-04:00 Twice a day"}},
    };
    // A replaced start has to be matched as an instant, not as text. 08:00Z names the series'
    // 09:00 in Berlin on the 18th, and 02:00 in New York on 8 March, a time that does not exist,
    // names the occurrence shown at 03:00-04:00.
    for (const auto &each : cases) {
        // A replaced occurrence still uses up the series' count: the hourly series of six from
        // midnight, with its 02:00 moved to 10:00, ends at 05:00 and does not go on to 06:00 to
        // make up for it.
        EXPECT_EQ(calendarOccurrences(each.events, each.zone, window(each.windowStart, each.windowEnd)), each.shown)
            << each.name;
    }
}

// Here a day written apart changes the rest of its series too. The later days are still worked out
// from the series' rule, then moved and shown with the changing event's title, so both the time
// and the origin are checked.
TEST(EdsRecurrenceTest, ADayMovedOrChangedFromThereOnMovesAndChangesEveryLaterOne)
{
    // A day written apart for itself and every later one (RANGE=THISANDFUTURE): those later days
    // move by as much as it moved, in wall time of the series, and show what it says; a later day
    // written apart for itself still shows as it says.
    const auto event = [](const char *uid, const char *title, const char *lines) -> QByteArray {
        return QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + title + "\r\nDURATION:PT15M\r\n" + lines
            + "END:VEVENT\r\n";
    };
    // Ten days, 20 to 29 October, across the autumn change on the 25th. Shared by the first two
    // cases.
    const QByteArray standup = event("standup", "Standup",
                                     "DTSTART;TZID=Europe/Berlin:20261020T090000\r\nRRULE:FREQ=DAILY;COUNT=10\r\n");
    // Moves 09:00 to 10:00 from the 25th on. Only this one day is written; the 26th and after have
    // to be derived from it.
    const QByteArray later = event("standup", "Standup later",
                                   "RECURRENCE-ID;TZID=Europe/Berlin;RANGE=THISANDFUTURE:20261025T090000\r\n"
                                   "DTSTART;TZID=Europe/Berlin:20261025T100000\r\n");
    const struct
    {
        const char *name;
        const char *zone;
        // In the second case the 27th is touched by both changes. Its own entry wins and is taken
        // as it stands: 12:00, not 13:00 with the hour added.
        QList<QByteArray> events;
        const char *windowStart;
        const char *windowEnd;
        // Days off moved from the 25th to the 26th show the whole effect: the 23rd and 24th stay,
        // the 25th is empty, and the series' last three days, 25 to 27, appear as 26 to 28.
        QStringList shown;
    } cases[] = {
        {"an hour later from the day of the autumn change on",
         "Europe/Berlin",
         {standup, later},
         "2026-10-23T00:00:00Z",
         "2026-10-29T00:00:00Z",
         {"2026-10-23T09:00+02:00 Standup", "2026-10-24T09:00+02:00 Standup", "2026-10-25T10:00+01:00 Standup later",
          "2026-10-26T10:00+01:00 Standup later", "2026-10-27T10:00+01:00 Standup later",
          "2026-10-28T10:00+01:00 Standup later"}},
        {"a later day moved for itself",
         "Europe/Berlin",
         {standup, later,
          event("standup", "Standup at noon",
                "RECURRENCE-ID;TZID=Europe/Berlin:20261027T090000\r\nDTSTART;TZID=Europe/Berlin:20261027T120000\r\n")},
         "2026-10-23T00:00:00Z",
         "2026-10-29T00:00:00Z",
         {"2026-10-23T09:00+02:00 Standup", "2026-10-24T09:00+02:00 Standup", "2026-10-25T10:00+01:00 Standup later",
          "2026-10-26T10:00+01:00 Standup later", "2026-10-27T12:00+01:00 Standup at noon",
          "2026-10-28T10:00+01:00 Standup later"}},
        {"a day earlier, the window's last day from beyond it",
         "Europe/Berlin",
         {event("standup", "Standup", "DTSTART;TZID=Europe/Berlin:20261020T090000\r\nRRULE:FREQ=DAILY\r\n"),
          event("standup", "Standup earlier",
                "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20261025T090000\r\n"
                "DTSTART;TZID=Europe/Berlin:20261024T090000\r\n")},
         "2026-10-23T00:00:00Z",
         "2026-10-28T00:00:00Z",
         {"2026-10-23T09:00+02:00 Standup", "2026-10-24T09:00+02:00 Standup", "2026-10-24T09:00+02:00 Standup earlier",
          "2026-10-25T09:00+01:00 Standup earlier", "2026-10-26T09:00+01:00 Standup earlier",
          "2026-10-27T09:00+01:00 Standup earlier"}},
        {"days off a day later",
         "UTC",
         {event("off", "Off", "DTSTART;VALUE=DATE:20261020\r\nRRULE:FREQ=DAILY;COUNT=8\r\n"),
          event("off", "Off later",
                "RECURRENCE-ID;VALUE=DATE;RANGE=THISANDFUTURE:20261025\r\nDTSTART;VALUE=DATE:20261026\r\n")},
         "2026-10-23T00:00:00Z",
         "2026-10-30T00:00:00Z",
         {"2026-10-23T00:00+00:00 Off", "2026-10-24T00:00+00:00 Off", "2026-10-26T00:00+00:00 Off later",
          "2026-10-27T00:00+00:00 Off later", "2026-10-28T00:00+00:00 Off later"}},
    };
    // The move is a difference of wall times. From 09:00+01:00 on the 25th to 09:00+02:00 on the
    // 24th is 25 hours of elapsed time but one day on the clock; taking off 25 hours would put the
    // next day's occurrence at 08:00 instead of 09:00.
    for (const auto &each : cases) {
        // A move to an earlier time can bring in an occurrence from beyond the window: the series'
        // 28 October at 09:00 is past the end, yet moved a day back it is the 27th and has to be
        // listed. The 24th holds two, the series' own and the one moved from the 25th.
        EXPECT_EQ(calendarOccurrences(each.events, each.zone, window(each.windowStart, each.windowEnd)), each.shown)
            << each.name;
    }
}
