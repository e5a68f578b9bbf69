/*
 * Checks three parts of the calendar activity separately: picking the event to show, keeping the
 * settings on disk, and holding one month of events. The choice is tested as a plain function of a
 * list, an instant and a lead time in minutes. The settings test writes a real file in a temporary
 * directory and reads the result back through a second storage. The month test runs on a virtual
 * clock whose first day is 14 December 2026 and hands over its events by calling load itself.
 */
#include "Models/CalendarSystem.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/CalendarEventChoice.h"
#include "Services/Activities/CalendarMonth.h"
#include "Services/Activities/CalendarSavedSettings.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

// The calendar activity's pieces on their own.
namespace {

// The month comes last and defaults to December, so utcAt(20, 8, 0, 3) is 20 March 2026 at 08:00.
QDateTime utcAt(int day, int hour, int minute = 0, int month = 12)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

// The title doubles as the id, so two events are told apart by id only if their titles differ.
// Location, calendar name and meeting address are filled in so that redaction has something to
// remove.
CalendarEvent timed(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay = false)
{
    CalendarEvent event;
    event.id = title;
    event.title = title;
    event.start = start;
    event.end = end;
    event.isAllDay = allDay;
    event.calendarIdentifier = QStringLiteral("work");
    event.location = QStringLiteral("Room 1");
    event.calendarName = QStringLiteral("Work");
    event.meetingURL = QUrl(QStringLiteral("https://meet.example/abc"));
    return event;
}

} // namespace

TEST(CalendarEventChoiceTest, TheEventInProgressWinsElseTheNextOneWithinTheLeadTime)
{
    const QDateTime now = utcAt(14, 9);
    const CalendarEvent allDay = timed(QStringLiteral("Holiday"), utcAt(14, 0), utcAt(15, 0), true);
    const CalendarEvent current = timed(QStringLiteral("Standup"), utcAt(14, 8, 50), utcAt(14, 9, 10));
    // The 12 is the month, not seconds: the event starts at 09:04:00.5, which is 240.5 seconds
    // after now.
    const CalendarEvent soon = timed(QStringLiteral("Review"), utcAt(14, 9, 4, 12).addMSecs(500), utcAt(14, 10));
    const CalendarEvent later = timed(QStringLiteral("Lunch"), utcAt(14, 12), utcAt(14, 13));

    // An empty optional means that the choice must offer nothing there. The remaining seconds
    // count only in rows with an activity; the 0 in the others is never compared.
    struct Case
    {
        const char *name;
        QList<CalendarEvent> events;
        qint64 lead;
        std::optional<QString> next;
        std::optional<QString> activity;
        std::optional<EventActivity::Phase> phase;
        qint64 remaining;
    };
    // The next event does not depend on the lead time: Review is next even with a lead of 0. The
    // activity does depend on it: a lead of 4 minutes is 240 seconds, half a second too short for
    // Review. An all-day event is chosen for neither.
    const QList<Case> cases = {
        {"in progress",
         {allDay, current, soon},
         5,
         QStringLiteral("Review"),
         QStringLiteral("Standup"),
         EventActivity::Phase::current,
         600},
        // Seconds round up: 4 min 0.5 s is 241 s.
        {"starting soon",
         {allDay, soon, later},
         5,
         QStringLiteral("Review"),
         QStringLiteral("Review"),
         EventActivity::Phase::startingSoon,
         241},
        {"beyond the lead", {soon, later}, 4, QStringLiteral("Review"), std::nullopt, std::nullopt, 0},
        {"no lead", {soon}, 0, QStringLiteral("Review"), std::nullopt, std::nullopt, 0},
        {"all day only", {allDay}, 5, std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        const CalendarEventChoice::Choice choice = CalendarEventChoice::choose(c.events, now, c.lead);
        // Mapping to an optional title checks in one comparison both whether there is an event and
        // which one it is.
        EXPECT_EQ(choice.next ? std::optional(choice.next->title) : std::nullopt, c.next) << c.name;
        EXPECT_EQ(choice.activity ? std::optional(choice.activity->event.title) : std::nullopt, c.activity) << c.name;
        // A missing activity has already failed the line above; the guard keeps the test from
        // reading through an empty optional.
        if (choice.activity && c.phase) {
            EXPECT_EQ(choice.activity->phase, *c.phase) << c.name;
            EXPECT_EQ(choice.activity->remainingSeconds, c.remaining) << c.name;
        }
    }

    // An instant stays visible until it passes; a timed event until it ends.
    EXPECT_TRUE(CalendarEventChoice::stillVisible(timed(QStringLiteral("Now"), now, now), now));
    EXPECT_FALSE(
        CalendarEventChoice::stillVisible(timed(QStringLiteral("Past"), now.addSecs(-1), now.addSecs(-1)), now));
    // The end is exclusive for an event with a duration: one that ends exactly at now is gone,
    // while the zero-length event at the same instant still counts.
    EXPECT_FALSE(CalendarEventChoice::stillVisible(timed(QStringLiteral("Ended"), now.addSecs(-60), now), now));

    // Redaction replaces the descriptive text with general words but keeps id and start, so the
    // entry can still be recognised and placed in time.
    const CalendarEvent hidden = CalendarEventChoice::redacted(current);
    EXPECT_EQ(hidden.title, QStringLiteral("Calendar event"));
    EXPECT_EQ(hidden.calendarName, QStringLiteral("Calendar"));
    EXPECT_TRUE(hidden.location.isEmpty());
    EXPECT_FALSE(hidden.meetingURL);
    EXPECT_EQ(hidden.start, current.start);
    EXPECT_EQ(hidden.id, current.id);
}

TEST(CalendarSavedSettingsTest, DamagedExclusionsPauseTheSettingsAndAreNotOverwrittenUntilChosenAgain)
{
    QTemporaryDir root;
    const QString directory = root.path() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(directory));
    PrivateFiles::setMode(directory, 0700);
    const QString path = directory + u'/' + CalendarSavedSettings::fileName();
    {
        // The inner scope closes the file, so its bytes are written out before the settings load
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The closing brace is missing, and a number stands where the identifiers belong.
        file.write("{\"excludedCalendarIdentifiers\": 7");
    }
    ActivityStorage storage(directory);
    CalendarSavedSettings settings(storage);
    EXPECT_FALSE(settings.isLoaded());
    // Marking the settings as loaded must not keep the following load from reporting the damage.
    settings.markLoaded();
    settings.load();
    EXPECT_TRUE(settings.isLoaded());
    EXPECT_FALSE(settings.isValid());
    EXPECT_FALSE(settings.alertsEnabled());
    EXPECT_EQ(storage.lastError(), CalendarSavedSettings::damagedText());

    // A save while the exclusions await the user's answer leaves the file as it was.
    settings.setPreEventLeadMinutes(30);
    settings.save();
    EXPECT_EQ(storage.lastError(), CalendarSavedSettings::underReviewText());
    QFile untouched(path);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), QByteArray("{\"excludedCalendarIdentifiers\": 7"));
    // Closed before the later save writes to the same path.
    untouched.close();

    // The user's answer makes them valid; the lead time is limited to a day.
    QSignalSpy excluded(&settings, &CalendarSavedSettings::excludedIdentifiersChanged);
    settings.setValid();
    settings.setExcludedIdentifiers({QStringLiteral("home")});
    // A day has 1440 minutes, so 5000 is cut down to the maximum instead of being refused.
    settings.setPreEventLeadMinutes(5000);
    EXPECT_EQ(settings.preEventLeadMinutes(), CalendarSettings::MaximumLeadMinutes);
    settings.save();
    // Of the calls since the spy was set up, only one may announce changed exclusions; a new lead
    // time and a save must not add another signal.
    EXPECT_EQ(excluded.count(), 1);
    // The written choice answers the notice that asked for it.
    EXPECT_EQ(storage.lastError(), std::nullopt);
    // Another failure is not the calendar's to end.
    storage.setLastError(QStringLiteral("The timer could not be saved."));
    settings.save();
    EXPECT_EQ(storage.lastError(), QStringLiteral("The timer could not be saved."));

    // A fresh storage and settings object see only what reached the disk, not the values still
    // held by the first pair.
    ActivityStorage reread(directory);
    CalendarSavedSettings again(reread);
    again.load();
    EXPECT_TRUE(again.isValid());
    EXPECT_EQ(again.excludedIdentifiers(), QSet<QString>{QStringLiteral("home")});
    EXPECT_EQ(again.preEventLeadMinutes(), CalendarSettings::MaximumLeadMinutes);
    EXPECT_FALSE(again.alertsEnabled());
}

TEST(CalendarMonthTest, ASelectionInAnotherMonthAsksForARead)
{
    VirtualTime time;
    const CalendarSystem utc{QTimeZone::utc(), Qt::Monday};
    // The callback captures the calendar system by reference, so it has to be declared before the
    // month and outlive it.
    CalendarMonth month(time, [&utc] { return utc; });
    EXPECT_EQ(month.today(), utcAt(14, 0));
    EXPECT_EQ(month.selectedDate(), month.today());

    const CalendarEvent meeting = timed(QStringLiteral("Meeting"), utcAt(15, 10), utcAt(15, 11));
    month.load(utc.monthGridRange(month.today()), utc.timeZoneIdentifier(), {meeting});
    // A lookup takes any instant of the day: 08:00 finds the meeting that starts at 10:00.
    EXPECT_EQ(month.eventsOn(utcAt(15, 8)).size(), 1);
    EXPECT_TRUE(month.eventsOn(utcAt(16, 8)).isEmpty());
    // A day outside the loaded grid shows nothing rather than a wrong month.
    EXPECT_TRUE(month.eventsOn(utcAt(20, 8, 0, 3)).isEmpty());

    // Another day of the loaded month needs no read, unless one is under way.
    EXPECT_FALSE(month.select(utcAt(16, 12), false));
    // The selection is reduced to the start of its day, so noon on the 16th becomes midnight.
    EXPECT_EQ(month.selectedDate(), utcAt(16, 0));
    EXPECT_EQ(month.events().size(), 1);
    // The 17th lies in the loaded month too, but with a read under way the selection asks for a
    // new one and drops the events held so far.
    EXPECT_TRUE(month.select(utcAt(17, 12), true));
    EXPECT_TRUE(month.events().isEmpty());

    // Loaded again because the selection above emptied the month; otherwise the next check for
    // emptiness would prove nothing.
    month.load(utc.monthGridRange(month.today()), utc.timeZoneIdentifier(), {meeting});
    EXPECT_TRUE(month.select(utcAt(10, 12, 0, 2), false));
    EXPECT_TRUE(month.events().isEmpty());

    // A chosen day stays chosen when the day turns; today moves.
    time.advanceSeconds(86'400);
    // Returns true only when the day has changed: 86,400 seconds lead from the 14th to the 15th,
    // and the second call on the same day returns false.
    EXPECT_TRUE(month.updateDay());
    EXPECT_EQ(month.today(), utcAt(15, 0));
    EXPECT_EQ(month.selectedDate(), QDateTime(QDate(2026, 2, 10), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(month.updateDay());

    EXPECT_TRUE(month.canShow(utcAt(1, 0)));
    EXPECT_FALSE(month.canShow(QDateTime()));
    // December 9999 is refused although the date itself is valid.
    EXPECT_FALSE(month.canShow(QDateTime(QDate(9999, 12, 20), QTime(0, 0), Qt::UTC)));
}
