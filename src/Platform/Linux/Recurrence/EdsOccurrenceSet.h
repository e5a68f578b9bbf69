#pragma once

#include "Platform/CalendarStore.h"
#include "Platform/Linux/Recurrence/EdsWallClock.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <functional>
#include <optional>
#include <vector>

typedef struct _ICalComponent ICalComponent;
typedef struct _ICalTime ICalTime;
typedef struct _ICalTimezone ICalTimezone;

// The occurrences of one event in a window as its rules and dates are walked: each start once,
// those excluded left out, at most so many on one day of the event's zone, each handed on as it
// is found with its end.
class EdsOccurrenceSet final
{
public:
    // Where an occurrence lies against the window.
    enum class Placed { before, within, after };
    // Occurrences from a start of the series on, moved and changed as one (a moved occurrence that
    // stands for every later one too): each moved by `shift` seconds of wall time, lasting
    // `length`, and read from `event`.
    struct Later
    {
        qint64 from = 0;
        qint64 shift = 0;
        qint64 length = 0;
        ICalComponent *event = nullptr;
    };
    // One occurrence; `later` the change it took, null for one as the series gives it, and
    // `moment` the start the series gave it.
    using Each = std::function<void(const ICalTime *start, const ICalTime *end, const Later *later, qint64 moment)>;
    // Whether a wall time is taken away by a rule tested occurrence by occurrence.
    using Excludes = std::function<bool(qint64 wall)>;

    struct Window
    {
        qint64 start = 0;
        qint64 end = 0;
        int maximumPerDay = 0;
    };

    // `zone` is the zone of the event's wall times, null for a floating or dated event, read in
    // `local`; `date` whether its occurrences are dates.
    EdsOccurrenceSet(const Window &window, ICalTimezone *zone, ICalTimezone *local, bool date,
                     const QSet<qint64> &replaced, const Each &each);

    const EdsWallClock &clock() const { return m_clock; }
    // Where an occurrence of the series lies against the window widened by the farthest a later
    // change moves one: before it, a walk goes on; after it, it ends.
    Placed place(qint64 moment, qint64 length) const;
    // How far a later change may move an occurrence into the window, or make it last into it.
    qint64 reach() const { return m_reach; }

    // Gives the occurrence at wall time `wall` lasting `length` when it overlaps the window and
    // nothing left it out; says where it lay and whether it was given.
    Placed offer(qint64 wall, qint64 length, bool *given = nullptr);
    Placed offer(qint64 wall) { return offer(wall, m_length); }
    // The same for an occurrence given as a moment (a date in UTC or another zone), which keeps
    // that moment though its wall time is one the autumn change gives twice.
    Placed offerMoment(qint64 moment, qint64 length);

    void setLength(qint64 length) { m_length = length; }
    qint64 length() const { return m_length; }
    void excludeMoment(qint64 moment) { m_excluded.insert(moment); }
    void excludeDay(qint64 julianDay) { m_excludedDays.insert(julianDay); }
    void excludeBy(Excludes rule) { m_excludedBy.push_back(std::move(rule)); }
    // The later changes, in the order of their `from`.
    void changeLater(std::vector<Later> later);

    // True once a day held more than its bound.
    bool crowded() const { return m_crowded; }

private:
    // Gives the occurrence at `moment`, shown at wall time `shown`; `ruled` is the wall time rules
    // tested time by time read it as, none when no such rule can give it.
    Placed give(qint64 moment, qint64 shown, std::optional<qint64> ruled, qint64 length, bool *given);
    // Whether an occurrence overlaps the window itself.
    bool overlaps(qint64 moment, qint64 length) const;

    Window m_window;
    EdsWallClock m_clock;
    ICalTimezone *m_zone;
    bool m_date;
    const QSet<qint64> &m_replaced;
    const Each &m_each;
    qint64 m_length = 0;
    QSet<qint64> m_given;
    QSet<qint64> m_excluded;
    QSet<qint64> m_excludedDays;
    std::vector<Excludes> m_excludedBy;
    std::vector<Later> m_later;
    qint64 m_reach = 0;
    QHash<qint64, int> m_perDay;
    bool m_crowded = false;
};
