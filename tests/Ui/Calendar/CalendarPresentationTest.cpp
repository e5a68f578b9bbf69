/*
 * Checks the calendar's display logic on plain values, without a widget. Small helpers build a
 * calendar system, dates, events and a ready Inputs value; the static functions of
 * CalendarPresentation turn these into grid days, texts, colours and schedule states, which the
 * tests compare. The current moment, the selected day, the zone and the locale are passed in, so
 * the expected results don't depend on the machine's clock or settings. Tests that need a special
 * situation start from the ready inputs and change single fields.
 */
#include "Ui/Calendar/CalendarPresentation.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Presentation = CalendarPresentation;
using Schedule = CalendarPresentation::Schedule;

// The expected texts are US English, so the locale is handed over explicitly instead of being read
// from the machine's default.
const QLocale English(QLocale::English, QLocale::UnitedStates);

// The first weekday decides which date opens the grid and how the weekday initials are rotated;
// the zone decides where each midnight lies.
CalendarSystem calendar(const char *zone, Qt::DayOfWeek first) { return {QTimeZone(QByteArray(zone)), first}; }

// The numbers are wall-clock values in the calendar's own zone, so the default hour 0 means
// midnight there and not midnight in UTC.
QDateTime local(const CalendarSystem &calendar, int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), calendar.timeZone);
}

// The title also serves as the id, so two events with the same title share both. The default
// colour and the calendar name "Work" reappear in expected dots and source texts; changing them
// here breaks those checks.
CalendarEvent event(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay = false,
                    const QString &color = QStringLiteral("#3478F6"))
{
    CalendarEvent made;
    made.id = title;
    made.title = title;
    made.start = start;
    made.end = end;
    made.isAllDay = allDay;
    made.colorHex = color;
    made.calendarName = QStringLiteral("Work");
    return made;
}

// Builds the normal case: access granted, sources present and the selected day equal to today. The
// moment keeps its time of day in now, while selected and today are cut to midnight.
Presentation::Inputs inputs(const CalendarSystem &cal, const QDateTime &selected)
{
    Presentation::Inputs made;
    made.calendar = cal;
    made.locale = English;
    made.now = selected;
    made.authorization = CalendarAccessState::authorized;
    // The day is held as its midnight: for 6 March 10:00 this gives 6 March 00:00. Day comparisons
    // in the tests are exact, so a leftover time of day would match no cell.
    made.selected = cal.startOfDay(selected);
    made.today = made.selected;
    made.hasSources = true;
    return made;
}

} // namespace

// Six rows of seven days give 42 cells. Stepping by 24 hours instead of by calendar day would fail
// here: 29 March has 23 hours in Berlin, so the next step would land on 01:00, and 25 October has
// 25, so it would land on 23:00 of the same day.
TEST(CalendarPresentationTest, TheGridHasFortyTwoMidnightsAcrossDaylightSavingChanges)
{
    const CalendarSystem berlin = calendar("Europe/Berlin", Qt::Monday);
    // March 2026 springs forward on the 29th, October falls back on the 25th.
    for (const int month : {3, 10}) {
        SCOPED_TRACE(month);
        // Noon on the 15th shows that the date passed in needn't be the first of the month or a
        // midnight.
        const QList<QDateTime> days = Presentation::gridDays(berlin, local(berlin, 2026, month, 15, 12));
        ASSERT_EQ(days.size(), 42);
        EXPECT_EQ(berlin.local(days.first()).date().dayOfWeek(), Qt::Monday);
        for (qsizetype i = 0; i < days.size(); ++i) {
            // Converted to Berlin time first, so that the date and time compared are the ones a
            // user there would read.
            const QDateTime day = berlin.local(days.at(i));
            EXPECT_EQ(day.time(), QTime(0, 0)) << i;
            if (i > 0) {
                // Each cell must be the calendar day after the one before it, which rules out a
                // repeated or skipped date around the clock change.
                EXPECT_EQ(berlin.local(days.at(i - 1)).date().addDays(1), day.date()) << i;
            }
        }
    }
    // A month starting on the first weekday starts the grid with its 1st; February 2021 fits four
    // weeks and still gets six rows.
    const CalendarSystem utc = calendar("UTC", Qt::Monday);
    // 1 February 2021 is a Monday and the month has 28 days, exactly four rows. The other 14 cells
    // run into the next month and end on 14 March.
    const QList<QDateTime> february = Presentation::gridDays(utc, local(utc, 2021, 2, 10));
    ASSERT_EQ(february.size(), 42);
    EXPECT_EQ(february.first().date(), QDate(2021, 2, 1));
    EXPECT_EQ(february.last().date(), QDate(2021, 3, 14));
    const CalendarSystem sundays = calendar("America/New_York", Qt::Sunday);
    // 1 November 2026 is a Sunday, so a week that starts on Sunday needs no leading days from
    // October. It is also the day New York leaves daylight saving time.
    EXPECT_EQ(sundays.local(Presentation::gridDays(sundays, local(sundays, 2026, 11, 20)).first()).date(),
              QDate(2026, 11, 1));
}

TEST(CalendarPresentationTest, WeekdayInitialsFollowTheLocaleAndTheFirstWeekday)
{
    // A different first weekday rotates the same letters, while a different locale changes the
    // letters themselves, as the German row below shows.
    EXPECT_EQ(Presentation::weekdays(calendar("UTC", Qt::Sunday), English).join(u' '), QStringLiteral("S M T W T F S"));
    EXPECT_EQ(Presentation::weekdays(calendar("UTC", Qt::Monday), English).join(u' '), QStringLiteral("M T W T F S S"));
    EXPECT_EQ(
        Presentation::weekdays(calendar("UTC", Qt::Monday), QLocale(QLocale::German, QLocale::Germany)).join(u' '),
        QStringLiteral("M D M D F S S"));
}

TEST(CalendarPresentationTest, DayStatesDotsAndTexts)
{
    const CalendarSystem utc = calendar("UTC", Qt::Monday);
    Presentation::Inputs in = inputs(utc, local(utc, 2026, 3, 6, 10));
    // Moves today away from the selected 6 March, so that the two flags can be told apart on
    // different cells.
    in.today = local(utc, 2026, 3, 4);
    const QDateTime busy = local(utc, 2026, 3, 6);
    // The grid asks this callback for the events of a day. The comparisons inside are exact, so
    // they match only if the grid passes the midnight of that day.
    const QList<Presentation::Day> days = Presentation::grid(in, [&](const QDateTime &day) -> QList<CalendarEvent> {
        if (day == in.today)
            return {event(QStringLiteral("a"), day, day.addSecs(3600)),
                    event(QStringLiteral("b"), day, day.addSecs(60))};
        if (day != busy)
            return {};
        QList<CalendarEvent> five;
        // Five events with four distinct colours, since green appears twice. Sorted as text they
        // are #0000FF, #00FF00, #112233 and #FF0000, so red comes last and gets no dot, although
        // its event is first in the list.
        for (const QString &color : {QStringLiteral("#FF0000"), QStringLiteral("#00FF00"), QStringLiteral("#0000FF"),
                                     QStringLiteral("#00FF00"), QStringLiteral("#112233")})
            five.append(event(color, day, day.addSecs(60), false, color));
        return five;
    });
    ASSERT_EQ(days.size(), 42);
    // The date asked for must lie in the grid, because the search result is dereferenced at once.
    // This grid runs from Monday 23 February to Sunday 5 April 2026.
    const auto find = [&](int month, int dayOfMonth) {
        return *std::find_if(days.cbegin(), days.cend(),
                             [&](const Presentation::Day &d) { return d.date == local(utc, 2026, month, dayOfMonth); });
    };
    const Presentation::Day selected = find(3, 6);
    EXPECT_TRUE(selected.selected);
    EXPECT_FALSE(selected.today);
    // The count covers the five events, not the three dots.
    EXPECT_EQ(selected.eventCount, 5);
    EXPECT_EQ(selected.dotColors,
              (QStringList{QStringLiteral("#0000FF"), QStringLiteral("#00FF00"), QStringLiteral("#112233")}))
        << "the first three distinct colour texts in ascending order";
    EXPECT_EQ(selected.number, QStringLiteral("6"));
    EXPECT_EQ(selected.helpText(), QStringLiteral("Friday, March 6, 2026 · 5 events"));
    const Presentation::Day today = find(3, 4);
    EXPECT_EQ(today.helpText(), QStringLiteral("Wednesday, March 4, 2026 · 2 events · Today"));
    // The spoken value leaves out the date that the help text begins with.
    EXPECT_EQ(today.accessibleValue(), QStringLiteral("2 events, Today"));
    EXPECT_EQ(today.dotColors, QStringList{QStringLiteral("#3478F6")}) << "one calendar colour, one dot";
    // A day without events still states its count, with the plural form.
    EXPECT_EQ(find(3, 7).accessibleValue(), QStringLiteral("0 events"));
    EXPECT_TRUE(find(3, 31).inSelectedMonth);
    EXPECT_FALSE(find(4, 1).inSelectedMonth);
    // 23 February is the first cell of the grid, a leading day from the month before.
    EXPECT_FALSE(find(2, 23).inSelectedMonth);

    EXPECT_EQ(Presentation::monthTitle(in), QStringLiteral("March 2026"));
    EXPECT_EQ(Presentation::weekdayTitle(in), QStringLiteral("Friday"));
}

// A day that the target month lacks becomes that month's last day: 31 January plus one month gives
// 28 February, or 29 February in the leap year 2028. The same holds for steps backwards.
TEST(CalendarPresentationTest, MonthStepsClampTheDay)
{
    const CalendarSystem utc = calendar("UTC", Qt::Monday);
    EXPECT_EQ(Presentation::movedMonth(utc, local(utc, 2026, 1, 31), 1), local(utc, 2026, 2, 28));
    EXPECT_EQ(Presentation::movedMonth(utc, local(utc, 2028, 1, 31), 1), local(utc, 2028, 2, 29));
    EXPECT_EQ(Presentation::movedMonth(utc, local(utc, 2026, 3, 31), -1), local(utc, 2026, 2, 28));
    // The 14th exists in January too, so the day stays and only the month and year roll over.
    EXPECT_EQ(Presentation::movedMonth(utc, local(utc, 2026, 12, 14), 1), local(utc, 2027, 1, 14));
}

// A colour text is read as one hexadecimal number whose low 24 bits are red, green and blue.
// "#FFF" is therefore 0x000FFF, a blue, and not the short form of white; in "#80FF0000" the
// leading 80 is dropped. Hash signs at either end are ignored, and a plus sign is accepted.
TEST(CalendarPresentationTest, CalendarColours)
{
    const QColor gray = Presentation::systemGray();
    // The rows that expect gray are texts that yield no usable number: nothing left after the
    // hash, letters outside the hexadecimal digits, a minus sign, a space after the hash, or a
    // value beyond 32 bits such as 1FFFFFFFF.
    const struct
    {
        const char *text;
        QColor expected;
    } cases[] = {
        {"#3478F6", QColor::fromRgb(0x34, 0x78, 0xF6)},
        {"#FFF", QColor::fromRgb(0x00, 0x0F, 0xFF)},
        {"#80FF0000", QColor::fromRgb(0xFF, 0x00, 0x00)},
        {"##00ff00##", QColor::fromRgb(0x00, 0xFF, 0x00)},
        {"+ff", QColor::fromRgb(0, 0, 0xFF)},
        {"", gray},
        {"#", gray},
        {"blue", gray},
        {"-1", gray},
        {"#1FFFFFFFF", gray},
        {"# 123456", gray},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Presentation::calendarColor(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(CalendarPresentationTest, EventOrderTimesAndSources)
{
    const CalendarSystem utc = calendar("UTC", Qt::Monday);
    const Presentation::Inputs in = inputs(utc, local(utc, 2026, 1, 5, 8));
    const QDateTime nine = local(utc, 2026, 1, 5, 9);
    // The input is out of order on purpose. The holiday begins at midnight, "early" at 8:59 and
    // the other three at 9:00, where the title decides. "early" precedes "a", so the start time
    // outranks the title.
    const QList<CalendarEvent> ordered = Presentation::dayEvents(
        {event(QStringLiteral("b"), nine, nine.addSecs(3600)), event(QStringLiteral("a"), nine, nine.addSecs(60)),
         event(QStringLiteral("holiday"), local(utc, 2026, 1, 5), local(utc, 2026, 1, 6), true),
         event(QStringLiteral("early"), nine.addSecs(-60), nine), event(QStringLiteral("a"), nine, nine.addSecs(120))});
    QStringList titles;
    QList<qint64> lengths;
    for (const CalendarEvent &e : ordered) {
        titles.append(e.title);
        lengths.append(e.start.secsTo(e.end));
    }
    EXPECT_EQ(titles.join(u' '), QStringLiteral("holiday early a a b"));
    // The two events named "a" differ only in length, 60 and 120 seconds, so the lengths at
    // positions 2 and 3 reveal whether the sort kept their input order.
    EXPECT_EQ(lengths.mid(2, 2), (QList<qint64>{60, 120})) << "equal titles keep their order";

    EXPECT_EQ(Presentation::timeDescription(
                  in, event(QStringLiteral("x"), local(utc, 2026, 1, 5), local(utc, 2026, 1, 6), true)),
              QStringLiteral("All day"));
    // The end of an all-day event is exclusive: one that ends at midnight on 8 January has 7
    // January as its last day. The event above, from 5 to 6 January, is thus a single day and
    // shows no range.
    EXPECT_EQ(Presentation::timeDescription(
                  in, event(QStringLiteral("x"), local(utc, 2026, 1, 5), local(utc, 2026, 1, 8), true)),
              QStringLiteral("All day · Jan 5\u2013Jan 7"));
    // The locale may put a narrow no-break space before AM and PM; it is replaced by a plain one
    // so that either form passes.
    EXPECT_EQ(
        Presentation::timeDescription(in, event(QStringLiteral("x"), nine, nine.addSecs(5400))).replace(u'\u202f', u' '),
        QStringLiteral("9:00 AM\u201310:30 AM"));
    // An event that crosses midnight carries the date at both ends, as two bare times would look
    // like one day.
    EXPECT_EQ(Presentation::timeDescription(
                  in, event(QStringLiteral("x"), local(utc, 2026, 1, 5, 23), local(utc, 2026, 1, 6, 1)))
                  .replace(u'\u202f', u' '),
              QStringLiteral("Jan 5, 11:00 PM\u2013Jan 6, 1:00 AM"));

    // Without a location the text is the calendar name alone, with no trailing separator.
    CalendarEvent placed = event(QStringLiteral("x"), nine, nine);
    EXPECT_EQ(Presentation::sourceDescription(placed), QStringLiteral("Work"));
    placed.location = QStringLiteral("Room 4");
    EXPECT_EQ(Presentation::sourceDescription(placed), QStringLiteral("Work · Room 4"));
}

TEST(CalendarPresentationTest, ScheduleStatesAndTheCondensedSummary)
{
    const CalendarSystem utc = calendar("UTC", Qt::Monday);
    // 5 January 2026 is a Monday, hence the "Mon, Jan 5" expected in the rows for an empty and a
    // loading day.
    const QDateTime monday = local(utc, 2026, 1, 5, 8);
    const QDateTime nine = local(utc, 2026, 1, 5, 9);
    // Standup runs 9:00 to 9:15, Review 10:00 to 11:00 and Retro 11:30 to 11:45. The summary names
    // the first, so three events leave "+2", two leave "+1" and one leaves an empty count.
    const QList<CalendarEvent> three{event(QStringLiteral("Standup"), nine, nine.addSecs(900)),
                                     event(QStringLiteral("Review"), nine.addSecs(3600), nine.addSecs(7200)),
                                     event(QStringLiteral("Retro"), nine.addSecs(9000), nine.addSecs(9900))};
    struct Case
    {
        const char *name;
        bool enabled;
        bool hidden;
        QString authorization;
        bool refreshing;
        QList<CalendarEvent> events;
        Schedule schedule;
        QString title;
        QString detail;
        QString count;
    };
    const QString review = QStringLiteral("Saved calendar settings need review");
    // The rows also fix which state wins when several apply. Off beats hidden. A running refresh
    // shows as loading only while the day has no events; with events in hand the list stays, so it
    // doesn't flicker away on each read.
    const QList<Case> cases{
        {"off wins over hidden (the day then reads no events)",
         false,
         true,
         QStringLiteral("Authorized"),
         false,
         {},
         Schedule::off,
         QStringLiteral("Calendar is off"),
         QStringLiteral("Enable in Settings"),
         QString()},
        {"hidden still counts", true, true, QStringLiteral("Authorized"), false, three, Schedule::detailsHidden,
         QStringLiteral("Details hidden"), QStringLiteral("Unlock to view"), QStringLiteral("+2")},
        {"damaged sources",
         true,
         false,
         review,
         false,
         {},
         Schedule::reviewSources,
         QStringLiteral("Review calendar sources"),
         QStringLiteral("Queries paused · choose sources"),
         QString()},
        {"denied",
         true,
         false,
         QStringLiteral("Denied"),
         false,
         {},
         Schedule::noAccess,
         QStringLiteral("Connect calendar"),
         QStringLiteral("Choose to allow access"),
         QString()},
        {"loading",
         true,
         false,
         QStringLiteral("Authorized"),
         true,
         {},
         Schedule::loading,
         QStringLiteral("Loading events…"),
         QStringLiteral("Mon, Jan 5"),
         QString()},
        {"a read keeps the list", true, false, QStringLiteral("Authorized"), true, three.mid(0, 1), Schedule::events,
         QStringLiteral("Standup"), QStringLiteral("9:00 AM\u20139:15 AM"), QString()},
        {"empty",
         true,
         false,
         QStringLiteral("Authorized"),
         false,
         {},
         Schedule::empty,
         QStringLiteral("No events"),
         QStringLiteral("Mon, Jan 5"),
         QString()},
        {"two", true, false, QStringLiteral("Authorized"), false, three.mid(0, 2), Schedule::events,
         QStringLiteral("Standup"), QStringLiteral("9:00 AM\u20139:15 AM"), QStringLiteral("+1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from fresh inputs, so no field set for one case reaches the next.
        Presentation::Inputs in = inputs(utc, monday);
        in.calendarEnabled = c.enabled;
        in.detailsHidden = c.hidden;
        in.authorization = CalendarAccessTexts.fromText(c.authorization).value();
        in.refreshing = c.refreshing;
        in.dayEvents = c.events;
        EXPECT_EQ(Presentation::schedule(in), c.schedule);
        EXPECT_EQ(Presentation::condensedTitle(in), c.title);
        EXPECT_EQ(Presentation::condensedDetail(in).replace(u'\u202f', u' '), c.detail);
        EXPECT_EQ(Presentation::furtherEvents(in), c.count);
    }

    // Before the first request the detail invites the user to allow access; after a refusal it is
    // the name of the state itself.
    EXPECT_EQ(Presentation::accessDetail(CalendarAccessState::notRequested),
              QStringLiteral("Allow access to show your events."));
    EXPECT_EQ(Presentation::accessDetail(CalendarAccessState::denied), QStringLiteral("Denied"));
    // In these two states a request can't be offered, whereas write-only access below can still be
    // asked to widen.
    for (CalendarAccessState state : {CalendarAccessState::restricted, CalendarAccessState::unavailable})
        EXPECT_FALSE(Presentation::canRequestAccess(state)) << calendarAccessText(state).toStdString();
    EXPECT_TRUE(Presentation::canRequestAccess(CalendarAccessState::writeOnly));
    // The way to the settings is offered after a refusal, not while the request itself is still
    // open.
    EXPECT_FALSE(Presentation::offersSettings(CalendarAccessState::notRequested));
    EXPECT_TRUE(Presentation::offersSettings(CalendarAccessState::denied));
}
