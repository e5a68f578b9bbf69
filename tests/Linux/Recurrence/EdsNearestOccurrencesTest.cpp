#include "Platform/Linux/Recurrence/EdsNearestOccurrences.h"

#include <QtCore/QList>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <algorithm>

// A calendar with more occurrences in the read weeks than a read keeps gives those nearest to
// now: what is on or coming first, nearest first, then what has ended, most recent first.

namespace {

constexpr qint64 Now = 1'796'083'200;

QList<qint64> kept(qsizetype maximum, const QList<std::pair<qint64, qint64>> &occurrences, bool *dropped = nullptr)
{
    EdsObject<ICalComponent> event{i_cal_component_new_vevent()};
    EdsNearestOccurrences nearest(maximum, Now);
    for (const auto &[start, end] : occurrences) {
        EdsObject<ICalTime> time{
            i_cal_time_new_from_timet_with_zone(time_t(start), FALSE, i_cal_timezone_get_utc_timezone())};
        nearest.offer(event.get(), time.get(), time.get(), start, end);
    }
    if (dropped)
        *dropped = nearest.dropped();
    QList<qint64> starts;
    nearest.take([&](ICalComponent *component, const ICalTime *start, const ICalTime *, std::optional<qint64>) {
        EXPECT_EQ(component, event.get());
        starts.append(qint64(i_cal_time_as_timet(start)));
    });
    return starts;
}

} // namespace

TEST(EdsNearestOccurrencesTest, AFullCalendarKeepsWhatIsOnAndComingBeforeWhatHasEnded)
{
    // 50,000 short events over six weeks, 42,000 of them before now, listed as a store might
    // (the farthest first), and one meeting 30 minutes ahead listed last.
    QList<std::pair<qint64, qint64>> occurrences;
    for (qint64 i = 50'000; i > 0; --i)
        occurrences.append({Now - 35 * 86'400 + i * 72, Now - 35 * 86'400 + i * 72 + 60});
    occurrences.append({Now + 1800, Now + 3600});
    bool dropped = false;
    const QList<qint64> starts = kept(20'000, occurrences, &dropped);
    EXPECT_TRUE(dropped);
    ASSERT_EQ(starts.size(), 20'000);
    EXPECT_TRUE(starts.contains(Now + 1800));
    EXPECT_TRUE(std::is_sorted(starts.cbegin(), starts.cend()));
    // Everything from now on is kept, the rest from the past nearest to now: nothing that ended
    // long before is kept while a later one is dropped.
    const qint64 earliest = starts.front();
    EXPECT_LT(earliest, Now);
    const QSet<qint64> all(starts.cbegin(), starts.cend());
    qsizetype missing = 0;
    for (const auto &[start, end] : occurrences)
        missing += (end > Now || start >= earliest) && !all.contains(start) ? 1 : 0;
    EXPECT_EQ(missing, 0);
}

TEST(EdsNearestOccurrencesTest, WithinTheBoundEveryOccurrenceIsKeptInOrder)
{
    bool dropped = true;
    EXPECT_EQ(kept(3, {{Now + 60, Now + 120}, {Now - 600, Now - 300}, {Now - 60, Now + 60}}, &dropped),
              (QList<qint64>{Now - 600, Now - 60, Now + 60}));
    EXPECT_FALSE(dropped);
    // One over: the one that ended is left out before any that is on or coming.
    EXPECT_EQ(kept(2, {{Now + 60, Now + 120}, {Now - 600, Now - 300}, {Now - 60, Now + 60}}),
              (QList<qint64>{Now - 60, Now + 60}));
    EXPECT_TRUE(kept(0, {{Now, Now + 1}}).isEmpty());
}
