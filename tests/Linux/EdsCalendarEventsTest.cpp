/*
 * Checks what an iCalendar event becomes as a CalendarStoreEvent, and what is dropped on the way.
 * A case writes a VEVENT as text, has libical parse it and passes the component to
 * EdsCalendarEvents::event, with the same calendar and the same address of the user each time,
 * then looks at the fields that come out. The functions for zone names, colours and bounded text
 * are also called directly, with single values.
 */
#include "Platform/Linux/EdsCalendarEvents.h"

#include "Platform/Linux/EdsGLib.h"

#include <gtest/gtest.h>

// Events from evolution-data-server are outside input: texts are bounded and cleaned, a zone name
// is kept only when the system lists it, and the user's own answer is found among the attendees.

namespace {

EdsObject<ICalComponent> parsedEvent(const char *text)
{
    return EdsObject<ICalComponent>(i_cal_component_new_from_string(text));
}

// The times go in beside the component because an occurrence of a repeating event has other times
// than the event's DTSTART and DTEND. Here the event's own are used, and they must live until the
// call returns.
CalendarStoreEvent convertedEvent(ICalComponent *component)
{
    EdsObject<ICalTime> start{i_cal_component_get_dtstart(component)};
    EdsObject<ICalTime> end{i_cal_component_get_dtend(component)};
    return EdsCalendarEvents::event(component, start.get(), end.get(),
                                    {QStringLiteral("work"), QStringLiteral("Work"), std::nullopt, std::nullopt},
                                    {QStringLiteral("me@example.com")});
}

} // namespace

TEST(EdsCalendarEventsTest, HostileFieldsAreCleanedAndZonesNeverBecomePaths)
{
    // The hex escapes end where they should only because '[' and 'r' are no hex digits: a letter
    // from a to f right after \x07 would become part of the number.
    const EdsObject<ICalComponent> component = parsedEvent(
        "BEGIN:VEVENT\r\nUID:one\r\nSUMMARY:Plan\x1b[31m \x07review\r\n"
        "DTSTART;TZID=../../../../../dev/zero:20261215T100000\r\nDTEND;TZID=../../../../../dev/zero:20261215T110000\r\n"
        "LOCATION:Room 1\r\nDESCRIPTION:Join at https://zoom.us/j/1\r\nURL:javascript alert\r\nSTATUS:CANCELLED\r\n"
        "ATTENDEE;PARTSTAT=DECLINED:MAILTO:Me@Example.com\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:other@example.com\r\n"
        "END:VEVENT\r\n");
    ASSERT_TRUE(component);
    const CalendarStoreEvent event = convertedEvent(component.get());
    // Only the escape and bell characters go; the printable rest of the sequence and the space
    // before the bell stay.
    EXPECT_EQ(event.title, QStringLiteral("Plan[31m review"));
    EXPECT_EQ(event.timeZoneIdentifier, std::nullopt);
    EXPECT_EQ(event.location, QStringLiteral("Room 1"));
    EXPECT_EQ(event.notes, QStringLiteral("Join at https://zoom.us/j/1"));
    // A text that is no link is no link.
    EXPECT_EQ(event.url, std::nullopt);
    EXPECT_EQ(event.status, CalendarEventStatus::canceled);
    ASSERT_EQ(event.attendees.size(), 2);
    EXPECT_TRUE(event.attendees[0].isCurrentUser);
    EXPECT_EQ(event.attendees[0].participantStatus, CalendarParticipantStatus::declined);
    EXPECT_FALSE(event.attendees[1].isCurrentUser);
    EXPECT_FALSE(event.isAllDay);
    ASSERT_TRUE(event.start && event.end);
    EXPECT_EQ(event.start->secsTo(*event.end), 3600);
}

TEST(EdsCalendarEventsTest, ZoneNamesAndColoursTakeOnlyWhatTheSystemKnows)
{
    const struct
    {
        const char *tzid;
        std::optional<QString> zone;
    } zones[] = {
        {"Europe/Berlin", QStringLiteral("Europe/Berlin")},
        {"/freeassociation.sourceforge.net/Europe/Berlin", QStringLiteral("Europe/Berlin")},
        {"/freeassociation.sourceforge.net/Tzfile/America/New_York", QStringLiteral("America/New_York")},
        {"../../etc/passwd", std::nullopt},
        {"/dev/stdin", std::nullopt},
        {"Europe/Nowhere", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto &row : zones)
        EXPECT_EQ(EdsCalendarEvents::zoneName(row.tzid), row.zone) << (row.tzid ? row.tzid : "(null)");

    EXPECT_EQ(EdsCalendarEvents::color("#3366cc"), QColor(0x33, 0x66, 0xcc));
    EXPECT_EQ(EdsCalendarEvents::color("#fff"), QColor(0xff, 0xff, 0xff));
    // A colour's name, five digits and a trailing line break are all refused. The cast gives the
    // null entry the type of the others, without which the list's type could not be deduced.
    for (const char *bad : {"red", "#12345", "#3366cc\n", "rgb(1,2,3)", "", static_cast<const char *>(nullptr)})
        EXPECT_EQ(EdsCalendarEvents::color(bad), std::nullopt) << (bad ? bad : "(null)");

    // A huge text costs no more than the bound.
    const QByteArray huge(10'000'000, 'a');
    EXPECT_EQ(EdsCalendarEvents::text(huge.constData(), 100).size(), 100);
}

TEST(EdsCalendarEventsTest, AllDayAndFloatingEventsKeepTheirWallTime)
{
    // DTEND is exclusive in iCalendar: ending on the 16th makes this one day, the 15th.
    const EdsObject<ICalComponent> allDay = parsedEvent(
        "BEGIN:VEVENT\r\nUID:day\r\nDTSTART;VALUE=DATE:20261215\r\nDTEND;VALUE=DATE:20261216\r\nEND:VEVENT\r\n");
    const CalendarStoreEvent day = convertedEvent(allDay.get());
    EXPECT_TRUE(day.isAllDay);
    EXPECT_EQ(day.title, std::nullopt);
    // A QDateTime built without a zone is local time, so this holds in whatever zone the test
    // runs.
    EXPECT_EQ(day.start, QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    EXPECT_EQ(day.end, QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
    EXPECT_EQ(day.timeZoneIdentifier, std::nullopt);

    const EdsObject<ICalComponent> floating = parsedEvent(
        "BEGIN:VEVENT\r\nUID:f\r\nDTSTART:20261215T093000\r\nDTEND:20261215T100000\r\nEND:VEVENT\r\n");
    const CalendarStoreEvent wall = convertedEvent(floating.get());
    EXPECT_EQ(wall.start, QDateTime(QDate(2026, 12, 15), QTime(9, 30)));

    const EdsObject<ICalComponent> utc = parsedEvent(
        "BEGIN:VEVENT\r\nUID:u\r\nDTSTART:20261215T093000Z\r\nDTEND:20261215T100000Z\r\nEND:VEVENT\r\n");
    const CalendarStoreEvent exact = convertedEvent(utc.get());
    EXPECT_EQ(exact.start, QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC));
    // Comparing QDateTimes compares instants and not their zones, so the zone needs its own check.
    EXPECT_EQ(exact.timeZoneIdentifier, QStringLiteral("UTC"));
}
