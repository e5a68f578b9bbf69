/*
 * Checks how CalendarReader turns a store's calendars and events into a snapshot: a list of
 * sources, the events of the month grid and those of the coming week. Many tests fill the
 * simulated store and call readOnQueue(), which returns the snapshot directly; the threaded ones
 * call read() and run the event loop until the answer arrives. Cancellation travels in an object
 * shared between the request and whoever cancels it. Two small stores written here cancel or stall
 * in the middle of a read, which the simulated store is not used for.
 */
#include "Services/Calendar/CalendarReader.h"

#include "Base/Text.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedCalendarStore.h"
#include "TestSupport/CalendarEvents.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

using Event = SimulatedCalendarStore::Event;

// Times are in UTC, so expected identifiers do not depend on the machine's zone. The year comes
// last and defaults to 2026, so a date in January 2027 has to spell out its minutes too.
QDateTime at(int month, int day, int hour, int minute = 0, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

// Gives the event a zone other than the UTC of its times, so a zone read back can be told from a
// default. Tests that pass no title expect the identifier as the title.
Event event(const QString &id, const QString &calendar, const QDateTime &start, const QDateTime &end,
            std::optional<QString> title = std::nullopt)
{
    Event made = calendarEvent(id, calendar, start, end, std::move(title));
    made.first.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    return made;
}

QStringList titles(const QList<CalendarEvent> &events) { return eventTitles(events); }

class CalendarReaderTest : public ::testing::Test
{
protected:
    CalendarReaderTest()
    {
        // Reading needs full access; with any less, as a later test shows for write-only, the
        // snapshot would be empty and the other tests would have nothing to compare.
        authorization.setStatus(CalendarAuthorizationStatus::fullAccess);
        store.setCalendars(
            {{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("iCloud"), QColor(255, 0, 0)},
             {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("iCloud"), std::nullopt}});
    }

    // The December grid (Monday first) and the week from Monday 14 December.
    CalendarReader::Request request(QSet<QString> excluded = {}) const
    {
        // The grid covers 42 days, six whole weeks, and both ranges leave out their end. The last
        // value is the present moment, noon on the 14th, which parts events already over from
        // those to come. Each request gets a cancellation of its own, so cancelling one leaves the
        // next untouched.
        return {{at(11, 30, 0), at(1, 11, 0, 0, 2027)},
                {at(12, 14, 0), at(12, 21, 0)},
                std::move(excluded),
                std::make_shared<CalendarReadCancellation>(),
                at(12, 14, 12)};
    }

    VirtualTime time;
    SimulatedCalendarAuthorization authorization{time};
    SimulatedCalendarStore store;
    // Holds the addresses of the store and the authorization, so it is declared after them: built
    // last and destroyed first.
    CalendarReader reader{&store, &authorization};
};

} // namespace

TEST_F(CalendarReaderTest, LeavesOutEventsThatCannotBeShown)
{
    Event cancelled = event(QStringLiteral("cancelled"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10));
    cancelled.first.status = CalendarEventStatus::canceled;
    Event tentative = event(QStringLiteral("tentative"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10));
    tentative.first.status = CalendarEventStatus::tentative;
    // Only an end before the start rules an event out here; one that ends at the moment it starts
    // is still shown, as the test of overlaps expects.
    Event reversed = event(QStringLiteral("reversed"), QStringLiteral("work"), at(12, 15, 10), at(12, 15, 9));
    Event noEnd = event(QStringLiteral("no end"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10));
    noEnd.first.end.reset();
    Event homeless = event(QStringLiteral("homeless"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10));
    homeless.calendarIdentifier.reset();
    // The first attendee is always somebody else who accepted, and the second carries the answer.
    // The user therefore has to be found by the flag, not by position, and the two declined events
    // differ in that flag alone.
    const auto withAnswer = [&](const QString &id, bool currentUser, CalendarParticipantStatus answer) {
        Event e = event(id, QStringLiteral("work"), at(12, 16, 9), at(12, 16, 10));
        e.first.attendees = {{false, CalendarParticipantStatus::accepted}, {currentUser, answer}};
        return e;
    };
    store.setEvents({cancelled, tentative, reversed, noEnd, homeless,
                     withAnswer(QStringLiteral("declined"), true, CalendarParticipantStatus::declined),
                     withAnswer(QStringLiteral("accepted"), true, CalendarParticipantStatus::accepted),
                     withAnswer(QStringLiteral("pending"), true, CalendarParticipantStatus::pending),
                     withAnswer(QStringLiteral("declined by another"), false, CalendarParticipantStatus::declined)});

    const CalendarReader::Snapshot snapshot = reader.readOnQueue(request());
    // The tentative event is a day earlier. The other three share their times on the 16th, so
    // their titles decide: accepted, declined by another, pending.
    EXPECT_EQ(titles(snapshot.upcomingEvents),
              (QStringList{QStringLiteral("tentative"), QStringLiteral("accepted"),
                           QStringLiteral("declined by another"), QStringLiteral("pending")}));
    // The week lies inside the grid and all the events fall in that week, so both lists must be
    // the same.
    EXPECT_EQ(snapshot.gridEvents, snapshot.upcomingEvents);
}

TEST_F(CalendarReaderTest, BuildsEachEventFromTheStoreAndItsCalendar)
{
    Event untitled = event(QStringLiteral("u"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10));
    // An absent title and an empty one are different cases: this one gets the placeholder, while
    // the second event, whose title is present but empty, keeps it.
    untitled.first.title.reset();
    // The location is present but empty, so it wins over the structured title "Room 4". The second
    // event sets no location, and there the structured title "Kitchen" is used.
    untitled.first.location = QString();
    untitled.first.structuredLocationTitle = QStringLiteral("Room 4");
    Event empty = event(QStringLiteral("e"), QStringLiteral("home"), at(12, 15, 11), at(12, 15, 12), QString());
    empty.first.structuredLocationTitle = QStringLiteral("Kitchen");
    empty.first.timeZoneIdentifier.reset();
    empty.first.isAllDay = true;
    Event placed = event(QStringLiteral("p"), QStringLiteral("work"), at(12, 15, 13), at(12, 15, 14));
    placed.first.eventIdentifier.reset();
    placed.first.calendarItemIdentifier = QStringLiteral("item-p");
    placed.first.location = QStringLiteral("Main Street 1");
    store.setEvents({untitled, empty, placed});

    const QList<CalendarEvent> events = reader.readOnQueue(request()).upcomingEvents;
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].title, QStringLiteral("Untitled event"));
    EXPECT_EQ(events[0].location, QString()) << "an empty location text stays empty";
    // The identifier joins calendar, event and start, the start in seconds since 1 January 2001
    // UTC. 15 December 2026 is 9479 days later, 818985600 seconds, and nine hours add 32400, which
    // gives 819018000.
    EXPECT_EQ(events[0].id, QStringLiteral("work:u:819018000.0"));
    EXPECT_EQ(events[0].calendarName, QStringLiteral("Work"));
    EXPECT_EQ(events[0].colorHex, QStringLiteral("#FF0000"));
    EXPECT_EQ(events[0].timeZoneIdentifier, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(events[0].calendarIdentifier, QStringLiteral("work"));
    EXPECT_FALSE(events[0].meetingURL.has_value());

    EXPECT_EQ(events[1].title, QString()) << "an empty title is not replaced";
    EXPECT_EQ(events[1].location, QStringLiteral("Kitchen"));
    // The Home calendar has no colour in the fixture, so the grey stands in for it.
    EXPECT_EQ(events[1].colorHex, QStringLiteral("#808080"));
    EXPECT_EQ(events[1].timeZoneIdentifier, currentTimeZoneIdentifier()) << "a floating event";
    EXPECT_TRUE(events[1].isAllDay);

    // Without an event identifier the calendar item's identifier takes its place. The start is
    // 13:00, four hours or 14400 seconds after the first event's.
    EXPECT_EQ(events[2].id, QStringLiteral("work:item-p:819032400.0"));
    EXPECT_EQ(events[2].location, QStringLiteral("Main Street 1"));
}

TEST_F(CalendarReaderTest, TextsFromTheStoreAreBoundedAndCleanedWhereTheyEnter)
{
    // The names carry a direction override, a null character and a direction isolate, all of which
    // must be gone from both the event and the source list.
    store.setCalendars({{QStringLiteral("work"), u"Wo\u202Erk\u0000"_s, u"i\u2067Cloud"_s, QColor(255, 0, 0)}});
    Event huge = event(QStringLiteral("huge"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10),
                       QString(100'000, u'x'));
    huge.first.location = u"Room\u0000 4\u001B\u202E2\n"_s;
    store.setEvents({huge});

    const CalendarReader::Snapshot snapshot = reader.readOnQueue(request());
    ASSERT_EQ(snapshot.upcomingEvents.size(), 1);
    const CalendarEvent &read = snapshot.upcomingEvents.first();
    EXPECT_EQ(read.title.size(), Text::MaximumOutsideLength);
    // Compared inside EXPECT_TRUE, so a failure does not print two very long strings.
    EXPECT_TRUE(read.title == QString(Text::MaximumOutsideLength, u'x'));
    EXPECT_EQ(read.location, QStringLiteral("Room 42\n"));
    EXPECT_EQ(read.calendarName, QStringLiteral("Work"));
    ASSERT_EQ(snapshot.sources.size(), 1);
    EXPECT_EQ(snapshot.sources.first().title, QStringLiteral("Work"));
    EXPECT_EQ(snapshot.sources.first().account, QStringLiteral("iCloud"));
}

TEST_F(CalendarReaderTest, EachDayKeepsItsEarliestEventsUpToTheBound)
{
    const qsizetype bound = CalendarReader::MaximumEventsPerDay;
    QList<Event> flood;
    // A morning of events that have ended by noon, then more than a day can hold in the evening.
    for (int i = 0; i < bound + 20; ++i)
        flood.append(
            event(QStringLiteral("past%1").arg(i), QStringLiteral("work"), at(12, 14, 8).addSecs(i), at(12, 14, 9)));
    // Starts are one second apart and all end at 19:00, so twice the bound has to fit into 3600
    // seconds. With a larger bound the last events would start after their end and be left out as
    // reversed, not because the day is full.
    for (int i = 0; i < 2 * bound; ++i)
        flood.append(
            event(QStringLiteral("late%1").arg(i), QStringLiteral("work"), at(12, 14, 18).addSecs(i), at(12, 14, 19)));
    flood.append(event(QStringLiteral("tomorrow"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10)));
    store.setEvents(flood);

    const CalendarReader::Snapshot snapshot = reader.readOnQueue(request());
    // Matches on the identifier, such as "work:late3:" followed by the start; the colon in the
    // prefix ties the match to the beginning of the event's own part.
    const auto count = [](const QList<CalendarEvent> &events, const QString &prefix) {
        return std::count_if(events.cbegin(), events.cend(),
                             [&](const CalendarEvent &e) { return e.id.contains(prefix); });
    };
    EXPECT_EQ(count(snapshot.upcomingEvents, QStringLiteral(":past")), bound);
    EXPECT_EQ(count(snapshot.upcomingEvents, QStringLiteral(":late")), bound) << "ended events are counted apart";
    EXPECT_EQ(count(snapshot.upcomingEvents, QStringLiteral(":tomorrow")), 1);
    ASSERT_FALSE(snapshot.upcomingEvents.isEmpty());
    // Section 1 between colons is the event's part: "work:tomorrow:819018000.0" gives "tomorrow".
    // Its presence after the flood shows that a full day takes no room from the next.
    EXPECT_EQ(snapshot.upcomingEvents.last().id.section(u':', 1, 1), QStringLiteral("tomorrow"));
    // The evening keeps its earliest events.
    QStringList late;
    for (const CalendarEvent &e : snapshot.upcomingEvents)
        if (e.id.contains(QStringLiteral(":late")))
            late.append(e.id.section(u':', 1, 1));
    EXPECT_EQ(late.first(), QStringLiteral("late0"));
    // Counting from late0, the last one kept has the number bound - 1; everything that starts
    // later that evening is cut.
    EXPECT_EQ(late.last(), QStringLiteral("late%1").arg(bound - 1));
    // The grid counts the whole day, past or not.
    EXPECT_EQ(snapshot.gridEvents.size(), bound + 1);
}

TEST_F(CalendarReaderTest, SplitsEventsBetweenTheGridAndTheWeekByOverlap)
{
    // An event belongs to a range when it overlaps it, not when it merely touches it. The first
    // one begins an hour before the grid ends and counts; the second ends exactly as the grid
    // begins and does not.
    store.setEvents({
        event(QStringLiteral("across the grid's end"), QStringLiteral("work"), at(1, 10, 23, 0, 2027),
              at(1, 11, 1, 0, 2027)),
        event(QStringLiteral("ends at the grid's start"), QStringLiteral("work"), at(11, 29, 23), at(11, 30, 0)),
        event(QStringLiteral("instant at the week's end"), QStringLiteral("work"), at(12, 21, 0), at(12, 21, 0)),
        event(QStringLiteral("instant at the week's start"), QStringLiteral("work"), at(12, 14, 0), at(12, 14, 0)),
    });
    const CalendarReader::Snapshot snapshot = reader.readOnQueue(request());
    EXPECT_EQ(titles(snapshot.gridEvents),
              (QStringList{QStringLiteral("instant at the week's start"), QStringLiteral("instant at the week's end"),
                           QStringLiteral("across the grid's end")}));
    // An event without length counts at the start of a range but not at its end: the one at
    // midnight on the 14th is in the week, while the one at midnight on the 21st is only in the
    // grid.
    EXPECT_EQ(titles(snapshot.upcomingEvents), QStringList{QStringLiteral("instant at the week's start")});
}

TEST_F(CalendarReaderTest, RangesThatDoNotMeetListALongEventOnce)
{
    CalendarReader::Request apart = request();
    // Moves the grid to 25 January until 8 March, leaving weeks between it and the week in
    // December. The sabbatical, from 1 December to 1 February, reaches into both ranges, so
    // reading them separately could bring it back twice.
    apart.gridRange = {at(1, 25, 0, 0, 2027), at(3, 8, 0, 0, 2027)};
    store.setEvents(
        {event(QStringLiteral("sabbatical"), QStringLiteral("work"), at(12, 1, 0), at(2, 1, 0, 0, 2027)),
         event(QStringLiteral("february"), QStringLiteral("work"), at(2, 2, 9, 0, 2027), at(2, 2, 10, 0, 2027))});
    const CalendarReader::Snapshot snapshot = reader.readOnQueue(apart);
    // Once in each list is right: the sabbatical belongs to both ranges, but neither may show it a
    // second time.
    EXPECT_EQ(titles(snapshot.gridEvents), (QStringList{QStringLiteral("sabbatical"), QStringLiteral("february")}));
    EXPECT_EQ(titles(snapshot.upcomingEvents), QStringList{QStringLiteral("sabbatical")});
}

TEST_F(CalendarReaderTest, OccurrencesOfARepeatingEventHaveIdentitiesOfTheirOwn)
{
    Event daily = event(QStringLiteral("standup"), QStringLiteral("work"), at(12, 14, 8), at(12, 14, 8, 15));
    // Repeats daily, three times in all, so the occurrences fall on the 14th, 15th and 16th, all
    // within the week.
    daily.recurrence = SimulatedCalendarStore::Recurrence{SimulatedCalendarStore::Recurrence::Frequency::daily, 1, 3,
                                                          std::nullopt};
    store.setEvents({daily});
    const QList<CalendarEvent> first = reader.readOnQueue(request()).upcomingEvents;
    ASSERT_EQ(first.size(), 3);
    // The occurrences share the store's identifier "standup"; the start inside the reader's
    // identifier is what tells them apart.
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_EQ(first[1].start, at(12, 15, 8));
    // Identifiers come from the store's data alone, so a second read must give equal events and
    // not newly numbered ones.
    EXPECT_EQ(reader.readOnQueue(request()).upcomingEvents, first) << "the same occurrences read again";
}

TEST_F(CalendarReaderTest, ADayMovedOntoAnotherOccurrencesStartShowsBesideIt)
{
    // The series' occurrence of the 16th, the one of the 15th moved onto its start, and the one
    // of the 17th changed in place: each shows, and only the moved one's identity says whence.
    Event series = event(u"standup"_s, u"work"_s, at(12, 16, 8), at(12, 16, 8, 15), u"Standup"_s);
    Event moved = event(u"standup"_s, u"work"_s, at(12, 16, 8), at(12, 16, 8, 15), u"Standup moved"_s);
    moved.first.replacedStart = at(12, 15, 8);
    Event changed = event(u"standup"_s, u"work"_s, at(12, 17, 8), at(12, 17, 8, 15), u"Standup changed"_s);
    // The replaced start equals the actual start, so this occurrence was changed without being
    // moved and its identifier gets no suffix.
    changed.first.replacedStart = at(12, 17, 8);
    store.setEvents({series, moved, changed});
    const QList<CalendarEvent> shown = reader.readOnQueue(request()).upcomingEvents;
    EXPECT_EQ(titles(shown), (QStringList{u"Standup"_s, u"Standup moved"_s, u"Standup changed"_s}));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].id, u"work:standup:819100800.0"_s);
    // Both events start on the 16th at 08:00, so without a suffix they would share one identifier.
    // The part after @ is the start it replaced, 86400 seconds or one day earlier.
    EXPECT_EQ(shown[1].id, u"work:standup:819100800.0@819014400.0"_s);
    EXPECT_EQ(shown[2].id, u"work:standup:819187200.0"_s);
}

TEST_F(CalendarReaderTest, OrdersSourcesByAccountThenTitleAndEventsByTimeThenTitle)
{
    // Chosen so that plain character order would fail: it puts "Account 10" before "Account 2" and
    // "Zeta" before "alpha". The expected order reads the numbers as numbers and does not let
    // upper case go first.
    store.setCalendars({{QStringLiteral("c"), QStringLiteral("beta"), QStringLiteral("Account 10"), std::nullopt},
                        {QStringLiteral("b"), QStringLiteral("Zeta"), QStringLiteral("Account 2"), std::nullopt},
                        {QStringLiteral("a"), QStringLiteral("alpha"), QStringLiteral("Account 2"), std::nullopt},
                        {QStringLiteral("d"), QStringLiteral("Alpha"), QStringLiteral("Account 10"), std::nullopt}});
    store.setEvents(
        {event(QStringLiteral("3"), QStringLiteral("a"), at(12, 15, 9), at(12, 15, 11), QStringLiteral("b")),
         event(QStringLiteral("2"), QStringLiteral("a"), at(12, 15, 9), at(12, 15, 10), QStringLiteral("Z")),
         event(QStringLiteral("1"), QStringLiteral("a"), at(12, 15, 9), at(12, 15, 10), QStringLiteral("a")),
         event(QStringLiteral("0"), QStringLiteral("a"), at(12, 15, 8), at(12, 15, 12), QStringLiteral("z"))});
    const CalendarReader::Snapshot snapshot = reader.readOnQueue(request());
    QStringList order;
    for (const CalendarSource &source : snapshot.sources)
        order.append(source.id);
    EXPECT_EQ(order, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("c")}));
    // Start comes first, then end, then title. "z" leads because it starts at 08:00, although it
    // ends last; "a" and "Z" share both times and are ordered without regard to case; "b" ends an
    // hour after them.
    EXPECT_EQ(titles(snapshot.upcomingEvents),
              (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("b")}));
}

TEST_F(CalendarReaderTest, WithEveryCalendarExcludedOnlyTheSourcesComeBack)
{
    store.setEvents({event(QStringLiteral("x"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10))});
    const CalendarReader::Snapshot snapshot = reader.readOnQueue(
        request({QStringLiteral("work"), QStringLiteral("home")}));
    // Excluded calendars stay in the source list, marked as such, so that they can still be
    // offered for inclusion; only their events are missing.
    ASSERT_EQ(snapshot.sources.size(), 2);
    EXPECT_TRUE(snapshot.sources[0].isExcluded && snapshot.sources[1].isExcluded);
    EXPECT_TRUE(snapshot.gridEvents.isEmpty() && snapshot.upcomingEvents.isEmpty());

    const CalendarReader::Snapshot one = reader.readOnQueue(request({QStringLiteral("home")}));
    EXPECT_EQ(titles(one.upcomingEvents), QStringList{QStringLiteral("x")});
    // Both calendars belong to the same account, so titles decide and Home comes before Work,
    // although the store lists Work first.
    EXPECT_EQ(one.sources[0].id, QStringLiteral("home"));
    EXPECT_TRUE(one.sources[0].isExcluded);
    EXPECT_FALSE(one.sources[1].isExcluded);
}

TEST_F(CalendarReaderTest, WithoutAccessOrOnceCancelledTheSnapshotIsEmpty)
{
    store.setEvents({event(QStringLiteral("x"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10))});
    CalendarReader::Request cancelled = request();
    // The request holds its cancellation through a shared pointer, so every copy of the request
    // sees this call.
    cancelled.cancellation->cancel();
    EXPECT_EQ(reader.readOnQueue(cancelled), CalendarReader::Snapshot());
    EXPECT_EQ(store.resetCount(), 0) << "a cancelled read never reaches the store";

    // Write-only access allows adding events but not reading them, so it counts as no access, and
    // not even the sources are listed.
    authorization.setStatus(CalendarAuthorizationStatus::writeOnly);
    EXPECT_EQ(reader.readOnQueue(request()), CalendarReader::Snapshot());
    CalendarReader withoutStore(nullptr, &authorization);
    EXPECT_EQ(withoutStore.readOnQueue(request()), CalendarReader::Snapshot());
}

namespace {

// A store whose query cancels the read that asked, as a newer refresh would meanwhile.
class CancellingStore final : public CalendarStore
{
public:
    class Connection final : public CalendarStoreConnection
    {
    public:
        explicit Connection(const CancellingStore &store) : m_store(store) { }
        void reset() override { }
        QList<CalendarStoreCalendar> calendars() override
        {
            return {{QStringLiteral("work"), QStringLiteral("Work"), std::nullopt, std::nullopt}};
        }
        QList<CalendarStoreEvent> events(const QDateTime &, const QDateTime &, const QStringList &) override
        {
            // Cancels before the event is returned, so the read is already out of date when the
            // reader gets to look at the event.
            m_store.flag->cancel();
            CalendarStoreEvent event;
            event.eventIdentifier = QStringLiteral("x");
            // The event lies in the requested week and has an end and a calendar, so nothing but
            // the cancellation can keep it out of the snapshot.
            event.start = at(12, 15, 9);
            event.end = at(12, 15, 10);
            event.calendar = CalendarStoreCalendar{QStringLiteral("work"), QStringLiteral("Work"), std::nullopt,
                                                   std::nullopt};
            return {event};
        }

    private:
        const CancellingStore &m_store;
    };

    std::unique_ptr<CalendarStoreConnection> openConnection() const override
    {
        return std::make_unique<Connection>(*this);
    }

    // Has to be set to the request's own cancellation before the read begins, because events()
    // uses it without a check for null.
    std::shared_ptr<CalendarReadCancellation> flag;
};

} // namespace

TEST_F(CalendarReaderTest, ACancellationDuringTheEventLoopStopsAtTheNextEvent)
{
    CancellingStore cancelling;
    CalendarReader busy(&cancelling, &authorization);
    CalendarReader::Request asked = request();
    cancelling.flag = asked.cancellation;
    // The snapshot must be entirely empty, without even the Work calendar that the store had
    // already listed.
    EXPECT_EQ(busy.readOnQueue(asked), CalendarReader::Snapshot());
}

TEST_F(CalendarReaderTest, ReadsOnItsOwnThreadAndAnswersOnTheCallersThread)
{
    store.setEvents({event(QStringLiteral("x"), QStringLiteral("work"), at(12, 15, 9), at(12, 15, 10))});
    QObject context;
    std::optional<CalendarReader::Snapshot> answer;
    QThread *answeredOn = nullptr;
    // The callback writes to local variables without a lock. That works because it runs on the
    // calling thread, from the event loop that the wait below keeps going.
    reader.read(request(), &context, [&](CalendarReader::Snapshot snapshot) {
        answeredOn = QThread::currentThread();
        answer = std::move(snapshot);
    });
    EXPECT_FALSE(answer.has_value()) << "never inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_EQ(titles(answer->upcomingEvents), QStringList{QStringLiteral("x")});

    // An answer for a context that is gone is dropped.
    bool late = false;
    {
        // The context is destroyed at the end of this block, before the event loop gets a turn to
        // deliver the answer.
        QObject gone;
        reader.read(request(), &gone, [&](CalendarReader::Snapshot) { late = true; });
    }
    // The absence of a call cannot be waited for, so the loop simply runs for a while in which a
    // stray answer could arrive.
    QTest::qWait(50);
    EXPECT_FALSE(late);
}

TEST(CalendarReaderColor, IsUpperCaseHexWithGreyForNoColour)
{
    EXPECT_EQ(CalendarReader::colorHex(QColor(255, 0, 0)), QStringLiteral("#FF0000"));
    EXPECT_EQ(CalendarReader::colorHex(QColor(0x1b, 0xad, 0xf8)), QStringLiteral("#1BADF8"));
    EXPECT_EQ(CalendarReader::colorHex(std::nullopt), QStringLiteral("#808080"));
    // An invalid QColor has zero for each component and would come out as black, so it has to be
    // recognised and treated like no colour.
    EXPECT_EQ(CalendarReader::colorHex(QColor()), QStringLiteral("#808080"));
    // Half of 255 is 127.5, which must become 128, or 80 in hexadecimal; cutting off the fraction
    // would give 7F.
    EXPECT_EQ(CalendarReader::colorHex(QColor::fromHsvF(0, 0, 0.5)), QStringLiteral("#808080"))
        << "half rounds away from zero";
}

namespace {

// A store whose Work calendar answers at once and whose Home calendar only once released, as a
// stalled calendar backend would; the read waits on it the way the desktop store does.
class StallingStore final : public CalendarStore
{
public:
    class Connection final : public CalendarStoreConnection
    {
    public:
        explicit Connection(const StallingStore &store) : m_store(store) { }
        void reset() override { }
        QList<CalendarStoreCalendar> calendars() override { return {calendar(u"work"_s), calendar(u"home"_s)}; }
        QList<CalendarStoreEvent> events(const QDateTime &, const QDateTime &, const QStringList &) override
        {
            // These tests get their events from readEvents(); a reader that asked here instead
            // would come back without any titles.
            return {};
        }
        // The callback takes a list when a calendar is done and a null pointer when there is only
        // waiting to report. A false answer means the read is no longer wanted, and the method
        // must return without calling it again.
        void readEvents(const QDateTime &, const QDateTime &, const QStringList &, const CalendarEvents &take) override
        {
            // Work arrives first but starts at 11:00, while Home's event starts at 09:00. The
            // order of arrival is thus the reverse of the order by time, and the final snapshot
            // shows which one was used.
            const QList<CalendarStoreEvent> work{storeEvent(u"work"_s, u"Later at work"_s, at(12, 15, 11))};
            if (!take(&work))
                return;
            // Asks about every 20 milliseconds whether to go on, so both a release and a
            // cancellation are noticed soon, without a busy loop.
            while (!m_store.released) {
                if (!take(nullptr)) {
                    m_store.gaveUp = true;
                    return;
                }
                QThread::msleep(20);
            }
            const QList<CalendarStoreEvent> home{storeEvent(u"home"_s, u"Earlier at home"_s, at(12, 15, 9))};
            take(&home);
        }
        QList<CalendarStoreShortfall> shortfalls() const override
        {
            // Reported at any time, even before Home has stalled, so a partial snapshot without
            // shortfalls shows that the reader did not pass them on yet. The title here is "Home",
            // while the calendar itself is titled "home".
            return {{u"home"_s, u"Home"_s, QString(), CalendarShortfallKind::calendar}};
        }

    private:
        static CalendarStoreCalendar calendar(const QString &id) { return {id, id, std::nullopt, std::nullopt}; }
        static CalendarStoreEvent storeEvent(const QString &calendarId, const QString &title, const QDateTime &start)
        {
            CalendarStoreEvent event;
            event.eventIdentifier = title;
            event.title = title;
            event.start = start;
            event.end = start.addSecs(1800);
            event.calendar = calendar(calendarId);
            return event;
        }

        const StallingStore &m_store;
    };

    std::unique_ptr<CalendarStoreConnection> openConnection() const override
    {
        return std::make_unique<Connection>(*this);
    }

    // Atomic because the test and the reading thread both use these flags, and mutable because a
    // connection sees its store only as const yet has to record that it gave up.
    mutable std::atomic<bool> released = false;
    mutable std::atomic<bool> gaveUp = false;
};

} // namespace

TEST_F(CalendarReaderTest, CalendarsDoneAreHandedOverWhileAStalledOneIsStillRead)
{
    StallingStore stalling;
    // Declared after the store, so it is destroyed before the store its connection refers to.
    CalendarReader slow(&stalling, &authorization);
    QObject context;
    std::vector<CalendarReader::Snapshot> partials;
    std::optional<CalendarReader::Snapshot> whole;
    // The first callback gets the finished snapshot once, and the second one gets what is ready
    // while the read is still going on.
    slow.read(
        request(), &context, [&](CalendarReader::Snapshot snapshot) { whole = std::move(snapshot); },
        [&](CalendarReader::Snapshot snapshot) { partials.push_back(std::move(snapshot)); });

    // The calendar done shows while the other stalls; what is missing is judged only at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !partials.empty(); }, 10000));
    EXPECT_FALSE(whole.has_value());
    EXPECT_EQ(titles(partials.front().upcomingEvents), QStringList{u"Later at work"_s});
    EXPECT_EQ(titles(partials.front().gridEvents), QStringList{u"Later at work"_s});
    // Both calendars are listed already, Home too, although none of its events have arrived: the
    // partial has the full list of sources.
    EXPECT_EQ(partials.front().sources.size(), 2);
    EXPECT_TRUE(partials.front().shortfalls.isEmpty());

    // The whole read replaces it, in the usual order, with what it left out.
    stalling.released = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole.has_value(); }, 10000));
    // Home's event arrived last but comes first, so the final snapshot is sorted as a whole and
    // not appended to the partial one.
    EXPECT_EQ(titles(whole->upcomingEvents), (QStringList{u"Earlier at home"_s, u"Later at work"_s}));
    ASSERT_EQ(whole->shortfalls.size(), 1);
    EXPECT_EQ(whole->shortfalls.constFirst().calendarTitle, u"Home"_s);
    EXPECT_EQ(partials.size(), 1u) << "the last calendar comes with the whole read alone";
}

TEST_F(CalendarReaderTest, AReadWaitingOnAStalledCalendarStopsWhenCancelled)
{
    StallingStore stalling;
    CalendarReader slow(&stalling, &authorization);
    CalendarReader::Request asked = request();
    QObject context;
    std::optional<CalendarReader::Snapshot> whole;
    slow.read(asked, &context, [&](CalendarReader::Snapshot snapshot) { whole = std::move(snapshot); });
    // Gives the reading thread time to hand over Work's event and start waiting for Home, so that
    // the cancellation meets a read already under way.
    QTest::qWait(200);
    asked.cancellation->cancel();
    // Ends without the stalled calendar's answer, and hands over nothing of the superseded read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole.has_value(); }, 10000));
    // Together these show how the wait ended: the callback refused to go on, and nobody released
    // the calendar.
    EXPECT_TRUE(stalling.gaveUp);
    EXPECT_FALSE(stalling.released);
    // A cancelled read still answers its caller, but with an empty snapshot; Work's event, already
    // read, is thrown away with the rest.
    EXPECT_EQ(*whole, CalendarReader::Snapshot());
}
