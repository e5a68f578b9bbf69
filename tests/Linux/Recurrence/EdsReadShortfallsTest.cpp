#include "Platform/Linux/Recurrence/EdsReadShortfalls.h"

#include "Platform/Linux/EdsCalendarResult.h"

#include <gtest/gtest.h>

// Which calendars the store names as read in part across reads, some given up on the way: the
// store counts as serving every calendar only once a read answered for each of them in full.

namespace {

CalendarStoreCalendar calendar(const char *title)
{
    return {QString::fromLatin1(title).toLower(), QString::fromLatin1(title), std::nullopt, std::nullopt};
}

EdsCalendarResult whole(const char *title) { return {calendar(title), {}, {}, false, {}}; }

EdsCalendarResult unanswered(const char *title)
{
    EdsCalendarResult result = whole(title);
    result.calendarCutShort = true;
    return result;
}

EdsCalendarResult withEventCutShort(const char *title, const QString &uid)
{
    EdsCalendarResult result = whole(title);
    result.cutShort.append({uid, QStringLiteral("Every second"), CalendarShortfallReason::tooOften});
    return result;
}

class EdsReadShortfallsTest : public ::testing::Test
{
protected:
    EdsReadShortfalls read;
};

} // namespace

TEST_F(EdsReadShortfallsTest, AReadGivenUpOrStillWaitingLeavesTheLastWholeReadsCalendarsNamed)
{
    // The store did not answer for Slow within the read's deadline.
    read.begin();
    read.note(whole("Home"));
    read.note(unanswered("Slow"));
    read.end(true);
    EXPECT_EQ(read.calendars(), QStringList{QStringLiteral("Slow")});

    // A refresh supersedes the next read while it still waits on Slow: Home alone answered.
    read.begin();
    read.note(whole("Home"));
    EXPECT_EQ(read.calendars(), QStringList{QStringLiteral("Slow")}) << "a read under way cleared the names";
    read.end(false);
    EXPECT_EQ(read.calendars(), QStringList{QStringLiteral("Slow")}) << "a read given up was counted as served";
    EXPECT_TRUE(read.shortfalls().isEmpty());

    // What a read finds is said at once, beside the last whole read's, and stays when it is given up.
    read.begin();
    read.note(withEventCutShort("Work", QStringLiteral("runaway")));
    EXPECT_EQ(read.calendars(), (QStringList{QStringLiteral("Slow"), QStringLiteral("Work")}));
    read.end(false);
    EXPECT_EQ(read.calendars(), (QStringList{QStringLiteral("Slow"), QStringLiteral("Work")}));

    // The first read that answers for every calendar in full serves them all.
    read.begin();
    for (const char *title : {"Home", "Slow", "Work"})
        read.note(whole(title));
    read.end(true);
    EXPECT_TRUE(read.calendars().isEmpty());
}

TEST_F(EdsReadShortfallsTest, ARunawayCalendarNamesAFewEventsOnceAndItselfAlways)
{
    read.begin();
    EdsCalendarResult runaway = whole("Work");
    for (int i = 0; i < 3 * EdsReadShortfalls::MaximumEvents; ++i)
        runaway.cutShort.append({QStringLiteral("event-%1").arg(i % (2 * EdsReadShortfalls::MaximumEvents)),
                                 QStringLiteral("Event %1").arg(i), CalendarShortfallReason::tooOften});
    runaway.calendarCutShort = true;
    runaway.calendarReason = CalendarShortfallReason::tooManyEvents;
    read.note(runaway);
    // The second range of the same read names nothing twice.
    read.note(runaway);
    read.end(true);

    const QList<CalendarStoreShortfall> noted = read.shortfalls();
    ASSERT_EQ(noted.size(), EdsReadShortfalls::MaximumEvents + 1);
    for (qsizetype i = 0; i < EdsReadShortfalls::MaximumEvents; ++i) {
        EXPECT_EQ(noted.at(i).kind, CalendarShortfallKind::occurrences);
        EXPECT_EQ(noted.at(i).eventTitle, QStringLiteral("Event %1").arg(i));
    }
    EXPECT_EQ(noted.last(),
              (CalendarStoreShortfall{QStringLiteral("work"), QStringLiteral("Work"), QString(),
                                      CalendarShortfallKind::calendar, CalendarShortfallReason::tooManyEvents}));
    EXPECT_EQ(read.calendars(), QStringList{QStringLiteral("Work")});
}
