#include "Platform/Linux/Recurrence/EdsOccurrenceSet.h"

#include "Platform/Linux/EdsGLib.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr qint64 SecondsPerDay = EdsWallClock::SecondsPerDay;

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
    if (moment >= m_window.end + m_reach)
        return Placed::after;
    const qint64 start = m_window.start - m_reach;
    const bool overlaps = moment + length > start || (length == 0 && moment >= start);
    return overlaps ? Placed::within : Placed::before;
}

bool EdsOccurrenceSet::overlaps(qint64 moment, qint64 length) const
{
    if (moment >= m_window.end)
        return false;
    return moment + length > m_window.start || (length == 0 && moment >= m_window.start);
}

void EdsOccurrenceSet::changeLater(std::vector<Later> later)
{
    m_later = std::move(later);
    m_reach = 0;
    for (const Later &change : m_later)
        m_reach = std::max({m_reach, std::abs(change.shift) + change.length, std::abs(change.shift) + m_length});
}

EdsOccurrenceSet::Placed EdsOccurrenceSet::offer(qint64 wall, qint64 length, bool *given)
{
    if (given)
        *given = false;
    // An event of dates has one occurrence a day, whatever time an extra date names.
    if (m_date)
        wall = EdsWallClock::dayOf(wall) * SecondsPerDay;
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
    const qint64 day = EdsWallClock::dayOf(shown);
    if (m_excludedDays.contains(day)
        || (ruled && std::any_of(m_excludedBy.cbegin(), m_excludedBy.cend(), [wall = *ruled](const Excludes &rule) {
                return rule(wall);
            })))
        return placed;
    // A later change moves the occurrence the series gives; what excludes it, and the day it
    // counts on, are still those of the occurrence it moves.
    const auto change = std::upper_bound(m_later.cbegin(), m_later.cend(), moment,
                                         [](qint64 at, const Later &later) { return at < later.from; });
    const Later *later = change == m_later.cbegin() ? nullptr : &*std::prev(change);
    qint64 at = moment;
    qint64 wall = shown;
    if (later) {
        wall = shown + later->shift;
        at = m_clock.moment(wall);
        if (!m_date)
            wall = m_clock.wall(at);
        length = later->length;
    }
    if (!overlaps(at, length))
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
        const EdsObject<ICalTime> first{i_cal_time_new_from_timet_with_zone(time_t(at), FALSE, utc)};
        const EdsObject<ICalTime> last{i_cal_time_new_from_timet_with_zone(time_t(at + length), FALSE, utc)};
        m_each(first.get(), last.get(), later, moment);
        return placed;
    }
    // The end counted here, not by libical, which takes years before 1753 as Julian ones.
    const EdsObject<ICalTime> first{EdsWallClock::timeOf(wall, m_date)};
    const EdsObject<ICalTime> last{EdsWallClock::timeOf(wall + length, m_date)};
    m_each(first.get(), last.get(), later, moment);
    return placed;
}
