#include "Platform/Linux/EdsCalendarJobs.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <vector>

// Whether a read of several calendars answered for each of them, whatever each answer was: what
// the store counts as served rests on it.

namespace {

std::vector<EdsCalendarJobs::Calendar> calendars(std::initializer_list<const char *> titles)
{
    std::vector<EdsCalendarJobs::Calendar> made;
    for (const char *title : titles) {
        GError *error = nullptr;
        // A source of no registry: connecting to it fails at once, which reads as a calendar the
        // store did not answer for.
        EdsObject<ESource> source{e_source_new(nullptr, nullptr, &error)};
        g_clear_error(&error);
        made.push_back(
            {{QString::fromLatin1(title), QString::fromLatin1(title), std::nullopt, std::nullopt}, std::move(source)});
    }
    return made;
}

} // namespace

TEST(EdsCalendarJobsTest, AReadSaysWhetherItAnsweredForEveryCalendarOrWasGivenUp)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QDateTime end = start.addDays(7);
    EdsCalendarJobs jobs;

    QStringList answered;
    const bool whole = jobs.read(calendars({"Home", "Work"}), {}, start, end, [&](const EdsCalendarResult *result) {
        if (result) {
            answered.append(result->calendar.title);
            EXPECT_TRUE(result->calendarCutShort) << result->calendar.title.toStdString();
        }
        return true;
    });
    EXPECT_TRUE(whole);
    answered.sort();
    EXPECT_EQ(answered, (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));

    // Given up at its first answer, or while it waits, the read answered for some calendars at most.
    int asked = 0;
    EXPECT_FALSE(jobs.read(calendars({"Home", "Work"}), {}, start, end, [&](const EdsCalendarResult *) {
        ++asked;
        return false;
    }));
    EXPECT_EQ(asked, 1);
}
