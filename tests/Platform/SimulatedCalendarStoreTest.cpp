/*
 * Checks how the simulated calendar store is filled, refused and queried. Events come in through a
 * JSON scenario or straight through the store's setters, and go out through a connection that
 * takes a time range and a list of calendars. The host uses virtual time as its clock as well, so
 * relative dates such as "now-15m" give the same result on every run. The later tests cover
 * malformed members, time zone names and the expansion of repeating events across a change to
 * summer time.
 */
#include "Platform/Simulated/SimulatedCalendarStore.h"

#include "Platform/Simulated/SimulatedHost.h"
#include "TestSupport/NamedPipe.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

// Mixes the date forms a scenario may use: offsets from now, today and tomorrow, plain dates and a
// UTC time. Some entries are incomplete on purpose: a colour that is not hexadecimal, an event
// without a title and one without a calendar.
constexpr const char *MeetingsMember = R"({"calendar": {
        "calendars": [{"id": "work", "title": "Work", "account": "iCloud", "color": "#3478F6"},
                      {"id": "odd", "title": "Odd", "color": "teal"}],
        "events": [
          {"id": "standup", "calendar": "work", "title": "Standup", "start": "now-15m", "end": "now+15m",
           "location": "Room 1", "timeZone": "Europe/Berlin", "attendees": [{"currentUser": true, "status": "accepted"}]},
          {"id": "review", "calendar": "work", "start": "today+14h", "end": "2026-12-14T15:30:00Z",
           "status": "tentative", "url": "https://example.com/review"},
          {"id": "offsite", "calendar": "work", "start": "2026-12-16", "end": "2026-12-17", "allDay": true},
          {"id": "lost", "calendar": null, "start": "tomorrow+1h30m", "end": "tomorrow+2h"}
        ]}})";

using Recurrence = SimulatedCalendarStore::Recurrence;

class SimulatedCalendarStoreTest : public ::testing::Test
{
protected:
    // options() is a member function called while the fixture is still being built. It uses only
    // the clock and the reports, which are declared before the host and so exist already; moving
    // the host above them would break this.
    SimulatedCalendarStoreTest() : host(time, options())
    {
        // Connected in the body, when the counter, declared after the host, has been initialised.
        QObject::connect(&host.calendarStore(), &CalendarStore::changed, [this] { ++changes; });
    }

    SimulatedHost::Options options()
    {
        SimulatedHost::Options made;
        made.report = [this](const QString &message) { reports.append(message); };
        // Makes "now" and "today" in a scenario follow virtual time instead of the system clock.
        made.clock = &time;
        return made;
    }

    // Opens a connection of its own for each query, so a result does not depend on what an earlier
    // connection has seen.
    QList<CalendarStoreEvent> read(const QDateTime &start, const QDateTime &end,
                                   const QStringList &calendars = {QStringLiteral("work")})
    {
        const std::unique_ptr<CalendarStoreConnection> connection = host.calendarStore().openConnection();
        connection->reset();
        return connection->events(start, end, calendars);
    }

    VirtualTime time; // Monday 14 December 2026, 09:00 UTC
    QStringList reports;
    SimulatedHost host;
    int changes = 0;
};

// The year is fixed to 2026, that of the virtual start time; the repeating events lie in 2027 and
// build their dates themselves.
QDateTime utc(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

TEST_F(SimulatedCalendarStoreTest, StartsWithOneEmptyCalendar)
{
    const auto calendars = host.calendarStore().calendars();
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_EQ(calendars.first().title, QStringLiteral("Calendar"));
    EXPECT_TRUE(host.calendarStore().events().isEmpty());
    EXPECT_EQ(host.platform().calendarStore, &host.calendarStore());
}

TEST_F(SimulatedCalendarStoreTest, TheScenarioFillsCalendarsAndEventsWithDatesRelativeToNow)
{
    ASSERT_TRUE(host.applyScenario(MeetingsMember));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    // Two calendars and four events arrive as one change, and it is told before applyScenario()
    // returns, without running the queue.
    EXPECT_EQ(changes, 1);

    const auto calendars = host.calendarStore().calendars();
    ASSERT_EQ(calendars.size(), 2);
    EXPECT_EQ(calendars[0].color, QColor(0x34, 0x78, 0xF6));
    EXPECT_EQ(calendars[0].sourceTitle, QStringLiteral("iCloud"));
    // A colour that is given but cannot be used is kept as an invalid QColor, not as a missing
    // value.
    ASSERT_TRUE(calendars[1].color.has_value());
    EXPECT_FALSE(calendars[1].color->isValid()) << "a colour without an RGB form";

    // The week also covers the event without a calendar, which starts tomorrow, so its absence is
    // not a matter of dates.
    const QList<CalendarStoreEvent> events = read(utc(12, 14, 0), utc(12, 21, 0));
    ASSERT_EQ(events.size(), 3) << "the event without a calendar is in no calendar's query";
    // Fifteen minutes either side of 09:00, the virtual start time.
    EXPECT_EQ(events[0].start, utc(12, 14, 8, 45));
    EXPECT_EQ(events[0].end, utc(12, 14, 9, 15));
    EXPECT_EQ(events[0].calendar->title, QStringLiteral("Work"));
    EXPECT_EQ(events[0].attendees.size(), 1);
    EXPECT_FALSE(events[1].title.has_value()) << "no title given";
    // "today" begins at midnight in the machine's own zone, so the expected time is built from the
    // local start of day and then converted, not written as a UTC hour.
    EXPECT_EQ(events[1].start, QDate(2026, 12, 14).startOfDay().addSecs(14 * 3600).toUTC());
    EXPECT_EQ(events[1].status, CalendarEventStatus::tentative);
    EXPECT_EQ(events[1].url, QUrl(QStringLiteral("https://example.com/review")));
    EXPECT_TRUE(events[2].isAllDay);

    // The same member again changes nothing, so its relative dates stay where they were.
    time.advance(std::chrono::minutes(5));
    // Five minutes on, "now-15m" would mean 08:50 instead of 08:45. Equal events therefore show
    // that the repeated member was not evaluated again.
    const auto before = host.calendarStore().events();
    ASSERT_TRUE(host.applyScenario(MeetingsMember));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(host.calendarStore().events(), before);
}

TEST_F(SimulatedCalendarStoreTest, AMalformedMemberChangesNothing)
{
    // Each document is paired with a fragment of the message it must produce, so a refusal for
    // some other reason does not pass.
    const struct
    {
        const char *json;
        const char *reason;
    } cases[] = {
        {R"({"calendar": []})", "must be an object"},
        {R"({"calendar": {"events": [{"id": "x", "calendar": "local-calendar", "start": "soon", "end": "now"}]}})",
         "\"start\" must be a date"},
        {R"({"calendar": {"events": [{"id": "x", "calendar": "local-calendar", "start": "now"}]}})",
         "\"start\" and \"end\" are required"},
        {R"({"calendar": {"events": [{"id": "x", "calendar": "nowhere", "start": "now", "end": "now"}]}})",
         "names no calendar"},
        {R"({"calendar": {"events": [{"id": "x", "calendar": "local-calendar", "start": "now", "end": "now",
            "timeZone": "Mars/Olympus"}]}})",
         "no known time zone"},
        {R"({"calendar": {"events": [{"id": "x", "calendar": "local-calendar", "start": "now", "end": "now",
            "recurrence": {"frequency": "hourly"}}]}})",
         "\"recurrence.frequency\""},
        {R"({"calendar": {"calendars": [{"id": "a", "title": "A"}, {"id": "a", "title": "B"}]}})", "used twice"},
        {R"({"calendar": {"events": [{"id": "x", "calendar": "local-calendar", "start": "now", "end": "now",
            "attendees": [{"currentUser": "yes"}]}]}})",
         "each attendee"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        // Emptied for each case, so that exactly one report can be asked for below.
        reports.clear();
        EXPECT_FALSE(host.applyScenario(c.json));
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.first().contains(QString::fromUtf8(c.reason))) << reports.first().toStdString();
    }
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(host.calendarStore().events().isEmpty());
}

// The zone name is a relative path that leads from the zone folder to a named pipe. The error text
// alone would not tell whether the path was opened before it was refused; the pipe does, because
// it notices being opened.
TEST_F(SimulatedCalendarStoreTest, AZoneNameOutsideTheZoneFolderOpensNothing)
{
    NamedPipe pipe;
    ASSERT_TRUE(pipe.isValid());
    const QString json = QStringLiteral(R"({"calendar": {"events": [{"id": "x", "calendar": "local-calendar",
        "start": "now", "end": "now", "timeZone": "%1"}]}})")
                             .arg(pipe.pathFrom(QStringLiteral("/usr/share/zoneinfo")));
    // Two checks in one: the inner one expects the document to be refused, the outer one that
    // nobody opened the pipe meanwhile.
    EXPECT_FALSE(pipe.openedDuring([&] { EXPECT_FALSE(host.applyScenario(json.toUtf8())); }));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains(QStringLiteral("no known time zone"))) << reports.first().toStdString();
    EXPECT_TRUE(host.calendarStore().events().isEmpty());
}

TEST_F(SimulatedCalendarStoreTest, RepeatingEventsExpandIntoOccurrencesAtTheSameWallTime)
{
    SimulatedCalendarStore::Event daily;
    daily.first.eventIdentifier = QStringLiteral("standup");
    // Two days before Berlin changes to summer time on 28 March 2027, so the daily series crosses
    // the change.
    daily.first.start = QDateTime(QDate(2027, 3, 26), QTime(9, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    daily.first.end = daily.first.start->addSecs(900);
    daily.first.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    daily.calendarIdentifier = QStringLiteral("work");
    // The fields are frequency, interval, number of occurrences and end date; with the last two
    // empty the series is open-ended, and the query's range is what bounds it.
    daily.recurrence = Recurrence{Recurrence::Frequency::daily, 1, std::nullopt, std::nullopt};
    host.calendarStore().setCalendars({{QStringLiteral("work"), QStringLiteral("Work"), std::nullopt, std::nullopt}});
    host.calendarStore().setEvents({daily});

    const auto march = read(QDateTime(QDate(2027, 3, 27), QTime(0, 0), Qt::UTC),
                            QDateTime(QDate(2027, 3, 30), QTime(0, 0), Qt::UTC));
    ASSERT_EQ(march.size(), 3);
    // On the 27th Berlin is one hour ahead of UTC, so 09:00 there is 08:00; from the 28th it is
    // two hours ahead. Adding 24 hours each time would keep 08:00 UTC and move the local time to
    // 10:00.
    EXPECT_EQ(march[0].start->toUTC().time(), QTime(8, 0));
    EXPECT_EQ(march[1].start->toUTC().time(), QTime(7, 0)) << "09:00 in summer time";
    // Occurrences of a series share its identifier; their start tells them apart.
    EXPECT_EQ(march[0].eventIdentifier, march[1].eventIdentifier);

    SimulatedCalendarStore::Event weekly = daily;
    // Every second week, three times, with the first event counted: 26 March, 9 April and 23
    // April. The range runs to June, so the count is what ends the series.
    weekly.recurrence = Recurrence{Recurrence::Frequency::weekly, 2, 3, std::nullopt};
    host.calendarStore().setEvents({weekly});
    const auto fortnightly = read(QDateTime(QDate(2027, 3, 1), QTime(0, 0), Qt::UTC),
                                  QDateTime(QDate(2027, 6, 1), QTime(0, 0), Qt::UTC));
    ASSERT_EQ(fortnightly.size(), 3) << "three occurrences in all";
    EXPECT_EQ(fortnightly[2].start->date(), QDate(2027, 4, 23));

    SimulatedCalendarStore::Event monthly = daily;
    // Monthly from 26 March gives 26 March and 26 April; 26 May lies after the end date of 1 May.
    monthly.recurrence = Recurrence{Recurrence::Frequency::monthly, 1, std::nullopt,
                                    QDateTime(QDate(2027, 5, 1), QTime(0, 0), Qt::UTC)};
    host.calendarStore().setEvents({monthly});
    EXPECT_EQ(
        read(QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(2028, 1, 1), QTime(0, 0), Qt::UTC))
            .size(),
        2)
        << "none after the end date";
    EXPECT_TRUE(read(utc(12, 1, 0), utc(12, 31, 0), {QStringLiteral("other")}).isEmpty());
}
