/*
 * Pins down what the lock screen says about the calendar: a fixed sentence when access is missing
 * or nothing is upcoming, a bare count when details are hidden, or the next event's title and
 * time. The tests pass an access state, events, the privacy choice, an instant and a locale to
 * LockCalendarContent::make and read the kind and texts of the value it returns. Sorting and the
 * time line are also called directly. Instant and locale are arguments, so results do not hang on
 * the machine's clock or language; only the fallback to the system zone needs an expected text
 * computed on the spot.
 */
#include "Ui/LockScreen/LockCalendarContent.h"

#include "Models/DateFormat.h"

#include <gtest/gtest.h>

using Kind = LockCalendarContent::Kind;

namespace {

// Event offsets and expected texts count from this instant, so moving it changes the literals
// below, such as "14 Dec, 09:15".
const QDateTime Now(QDate(2025, 12, 14), QTime(9, 0), Qt::UTC);
const QLocale English(QStringLiteral("en_GB"));

// Offsets are minutes from Now and may be negative: (-10, 5) is an event that began at 08:50 and
// runs until 09:05. The zone is set to UTC so that tests which care about another zone have to say
// so.
CalendarEvent event(const QString &title, int startMinutes, int endMinutes)
{
    CalendarEvent e;
    e.id = title;
    e.title = title;
    e.start = Now.addSecs(startMinutes * 60);
    e.end = Now.addSecs(endMinutes * 60);
    e.timeZoneIdentifier = QStringLiteral("UTC");
    return e;
}

LockCalendarContent authorized(const QList<CalendarEvent> &events, bool showPrivate)
{
    return LockCalendarContent::make(CalendarAccessState::authorized, events, showPrivate, Now, English);
}

QStringList titles(const QList<CalendarEvent> &events)
{
    QStringList result;
    for (const CalendarEvent &e : events)
        result.append(e.title);
    return result;
}

} // namespace

TEST(LockCalendarContentTest, AuthorizationOtherThanAuthorizedShowsOnlyASentence)
{
    // The event is upcoming, so a count or title that slipped past the access check would show up
    // as 1 or "Standup".
    const QList<CalendarEvent> events{event(QStringLiteral("Standup"), 10, 20)};
    const struct
    {
        const char *authorization;
        Kind kind;
        const char *message;
    } cases[] = {
        {"Saved calendar settings need review", Kind::reviewSources, "Review calendar sources after unlocking"},
        {"Denied", Kind::accessOff, "Calendar access is off"},
        {"Not requested", Kind::accessOff, "Calendar access is off"},
        {"Disabled", Kind::accessOff, "Calendar access is off"},
        {"authorized", Kind::accessOff, "Calendar access is off"}, // exact text only
        {"", Kind::accessOff, "Calendar access is off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.authorization);
        for (bool showPrivate : {false, true}) {
            // A text that matches no known state becomes unavailable through value_or, so unknown
            // input ends in the "access is off" sentence instead of showing events.
            const LockCalendarContent content = LockCalendarContent::make(
                CalendarAccessTexts.fromText(QString::fromUtf8(c.authorization))
                    .value_or(CalendarAccessState::unavailable),
                events, showPrivate, Now, English);
            EXPECT_EQ(content.kind, c.kind);
            EXPECT_EQ(content.message, QString::fromUtf8(c.message));
            // No count and no event details leak past a refused authorization.
            EXPECT_EQ(content.upcomingCount, 0);
            EXPECT_TRUE(content.countText.isEmpty());
            EXPECT_TRUE(content.title.isEmpty());
            EXPECT_TRUE(content.timeText.isEmpty());
        }
    }
}

TEST(LockCalendarContentTest, NoUpcomingEventWhateverThePrivacySetting)
{
    // Ended at the instant: no longer counted.
    const QList<CalendarEvent> ended{event(QStringLiteral("Past"), -60, -30),
                                     event(QStringLiteral("Just ended"), -30, 0)};
    for (bool showPrivate : {false, true}) {
        // An empty list and a list of finished events must give the same answer. With showPrivate
        // false this also shows that "no events" takes precedence over hidden details: the result
        // is not a count of 0.
        for (const QList<CalendarEvent> &events : {QList<CalendarEvent>(), ended}) {
            const LockCalendarContent content = authorized(events, showPrivate);
            EXPECT_EQ(content.kind, Kind::noEvents);
            EXPECT_EQ(content.message, QStringLiteral("No upcoming events"));
        }
    }
}

TEST(LockCalendarContentTest, HiddenDetailsShowOnlyTheCount)
{
    const QList<CalendarEvent> three{event(QStringLiteral("A"), 10, 20), event(QStringLiteral("B"), -10, 5),
                                     event(QStringLiteral("C"), 60 * 24 * 3, 60 * 24 * 3 + 30),
                                     event(QStringLiteral("Over"), -20, -1)};
    LockCalendarContent content = authorized(three, false);
    EXPECT_EQ(content.kind, Kind::detailsHidden);
    // A is ahead, B is running until 09:05 and C starts three days later; Over ended a minute ago
    // and drops out, which leaves 3.
    EXPECT_EQ(content.upcomingCount, 3);
    EXPECT_EQ(content.countText, QStringLiteral("3 upcoming"));
    EXPECT_TRUE(content.title.isEmpty());
    EXPECT_TRUE(content.timeText.isEmpty());

    content = authorized({event(QStringLiteral("A"), 10, 20)}, false);
    EXPECT_EQ(content.countText, QStringLiteral("1 upcoming")); // no plural forms
}

TEST(LockCalendarContentTest, UpcomingEventsAreSortedStablyByStart)
{
    const QList<CalendarEvent> events{event(QStringLiteral("Later"), 90, 120),
                                      event(QStringLiteral("First twin"), 30, 60),
                                      event(QStringLiteral("Running"), -30, 30), event(QStringLiteral("Ended"), -60, 0),
                                      event(QStringLiteral("Second twin"), 30, 45)};
    // Ended stops exactly at Now and is left out. The twins both start at 09:30 and keep their
    // input order although the second ends earlier, 09:45 against 10:00, so the end time must not
    // act as a tie-breaker.
    EXPECT_EQ(titles(LockCalendarContent::upcomingEvents(events, Now)),
              (QStringList{QStringLiteral("Running"), QStringLiteral("First twin"), QStringLiteral("Second twin"),
                           QStringLiteral("Later")}));

    // The twin the controller lists first is the one shown.
    const QList<CalendarEvent> twins{event(QStringLiteral("Second"), 30, 60), event(QStringLiteral("First"), 30, 45)};
    // Here the input order runs against both the alphabet and the end times, so a tie broken by
    // either would show "First".
    EXPECT_EQ(authorized(twins, true).title, QStringLiteral("Second"));
}

TEST(LockCalendarContentTest, PrivateContentShowsTheNextEventsTitleAndStart)
{
    // Started earlier and still running: its own start is shown, not the current time.
    CalendarEvent running = event(QStringLiteral("Design review"), -45, 15);
    running.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    LockCalendarContent content = authorized({running, event(QStringLiteral("Later"), 60, 90)}, true);
    EXPECT_EQ(content.kind, Kind::event);
    EXPECT_EQ(content.title, QStringLiteral("Design review"));
    // Berlin is an hour ahead of UTC in December, so the text reads later than the 09:00 of Now
    // although the event has been running for 45 minutes.
    EXPECT_EQ(content.timeText, QStringLiteral("14 Dec, 09:15")); // 08:15 UTC in Berlin

    CalendarEvent untitled = event(QString(), 10, 20);
    EXPECT_EQ(authorized({untitled}, true).title, QStringLiteral("Untitled event"));

    CalendarEvent allDay = event(QStringLiteral("Holiday"), 60, 60 * 24);
    allDay.isAllDay = true;
    // The event starts at 10:00, yet the flag replaces both date and clock time.
    EXPECT_EQ(authorized({allDay}, true).timeText, QStringLiteral("All day"));
}

TEST(LockCalendarContentTest, TimeLineIsInTheEventsZoneOrTheSystemZone)
{
    CalendarEvent e = event(QStringLiteral("Call"), 0, 30);
    e.timeZoneIdentifier = QStringLiteral("America/Los_Angeles");
    // 09:00 UTC less eight hours; the next zone adds five and a half, which also covers an offset
    // that is not a whole hour.
    EXPECT_EQ(LockCalendarContent::timeLine(e, English), QStringLiteral("14 Dec, 01:00"));
    e.timeZoneIdentifier = QStringLiteral("Asia/Kolkata");
    EXPECT_EQ(LockCalendarContent::timeLine(e, English), QStringLiteral("14 Dec, 14:30"));

    // The machine's zone is not known in advance, so the expected text is formatted here with that
    // zone instead of being written out. An empty identifier and an unknown one both have to fall
    // back to it.
    const QString system = DateFormat::format(e.start, u"MMMdjmm", currentTimeZoneIdentifier(), English);
    for (const QString &zone : {QString(), QStringLiteral("Nowhere/Special")}) {
        e.timeZoneIdentifier = zone;
        EXPECT_EQ(LockCalendarContent::timeLine(e, English), system);
    }

    const QLocale american(QStringLiteral("en_US"));
    e.timeZoneIdentifier = QStringLiteral("UTC");
    // The locale decides the order of day and month and the 12-hour clock. The character before AM
    // is U+202F, a narrow no-break space, so comparing with an ordinary space would fail.
    EXPECT_EQ(LockCalendarContent::timeLine(e, american), QStringLiteral("Dec 14, 9:00") + QChar(0x202F) + u"AM");
}
