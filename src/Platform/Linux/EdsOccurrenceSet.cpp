#include "Platform/Linux/EdsOccurrenceSet.h"

#include "Platform/Linux/EdsGLib.h"

#include <algorithm>

namespace {

constexpr qint64 SecondsPerDay = EdsWallClock::SecondsPerDay;

qint64 dayOf(qint64 wall) { return wall / SecondsPerDay - (wall % SecondsPerDay < 0 ? 1 : 0); }

} // namespace

EdsOccurrenceSet::EdsOccurrenceSet(const Window &window, ICalTimezone *zone, ICalTimezone *local, bool date,
                                   const QSet<qint64> &replaced, const Each &each)
    : m_window(window),
      m_clock(zone ? zone : local),
      m_zone(zone),
      m_date(date),
      m_replaced(replaced),
      m_each(each)
{
}

EdsOccurrenceSet::Placed EdsOccurrenceSet::place(qint64 moment, qint64 length) const
{
    if (moment >= m_window.end)
        return Placed::after;
    const bool overlaps = moment + length > m_window.start || (length == 0 && moment >= m_window.start);
    return overlaps ? Placed::within : Placed::before;
}

EdsOccurrenceSet::Placed EdsOccurrenceSet::offer(qint64 wall, qint64 length, bool *given)
{
    if (given)
        *given = false;
    // An event of dates has one occurrence a day, whatever time an extra date names.
    if (m_date)
        wall = dayOf(wall) * SecondsPerDay;
    const qint64 moment = m_clock.moment(wall);
    // A wall time in a gap is shown where it lands.
    return give(moment, m_date ? wall : m_clock.wall(moment), wall, length, given);
}

EdsOccurrenceSet::Placed EdsOccurrenceSet::offerMoment(qint64 moment, qint64 length)
{
    if (!m_zone || m_date)
        return offer(m_clock.wall(moment), length);
    const qint64 shown = m_clock.wall(moment);
    // A rule of wall times gives the first of a wall time given twice: the second is not its.
    const std::optional<qint64> ruled = m_clock.moment(shown) == moment ? std::optional(shown) : std::nullopt;
    return give(moment, shown, ruled, length, nullptr);
}

EdsOccurrenceSet::Placed EdsOccurrenceSet::give(qint64 moment, qint64 shown, std::optional<qint64> ruled, qint64 length,
                                                bool *given)
{
    const Placed placed = place(moment, length);
    if (placed != Placed::within || m_given.contains(moment) || m_replaced.contains(moment)
        || m_excluded.contains(moment))
        return placed;
    const qint64 day = dayOf(shown);
    if (m_excludedDays.contains(day)
        || (ruled && std::any_of(m_excludedBy.cbegin(), m_excludedBy.cend(), [wall = *ruled](const Excludes &rule) {
                return rule(wall);
            })))
        return placed;
    int &today = m_perDay[day];
    if (today >= m_window.maximumPerDay) {
        m_crowded = true;
        return placed;
    }
    ++today;
    m_given.insert(moment);
    if (given)
        *given = true;
    // A zoned time goes on as its moment in UTC: libical would read a wall time the autumn change
    // gives twice as its second moment, and one in a gap before it.
    if (m_zone && !m_date) {
        ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
        const EdsObject<ICalTime> first{i_cal_time_new_from_timet_with_zone(time_t(moment), FALSE, utc)};
        const EdsObject<ICalTime> last{i_cal_time_new_from_timet_with_zone(time_t(moment + length), FALSE, utc)};
        m_each(first.get(), last.get());
        return placed;
    }
    // The end counted here, not by libical, which takes years before 1753 as Julian ones.
    const EdsObject<ICalTime> first{EdsWallClock::timeOf(shown, m_date)};
    const EdsObject<ICalTime> last{EdsWallClock::timeOf(shown + length, m_date)};
    m_each(first.get(), last.get());
    return placed;
}
