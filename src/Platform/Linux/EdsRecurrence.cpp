#include "Platform/Linux/EdsRecurrence.h"

#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/EdsWithinDayRule.h"

#include <QtCore/QDate>
#include <QtCore/QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr qint64 SecondsPerDay = 86'400;
// The deadline is looked at every so many steps of a rule, so that asking the clock costs little.
constexpr int StepsBetweenDeadlineChecks = 64;

// A time as the event states it, with the zone its TZID names resolved: UTC stays UTC, a date or
// a time without zone (or with one the calendar does not hold) stays floating.
struct Moment
{
    EdsObject<ICalTime> time;
    ICalTimezone *zone = nullptr;
};

Moment resolved(ICalTime *time, ICalProperty *property, const EdsRecurrence::ZoneLookup &lookup)
{
    Moment moment{EdsObject<ICalTime>(time), nullptr};
    if (!time || i_cal_time_is_null_time(time) || !i_cal_time_is_valid_time(time))
        return {};
    if (i_cal_time_is_utc(time)) {
        moment.zone = i_cal_timezone_get_utc_timezone();
        return moment;
    }
    // Not trusted: a zone set by libical may belong to another component.
    i_cal_time_set_timezone(time, nullptr);
    if (i_cal_time_is_date(time) || !property)
        return moment;
    gchar *tzid = i_cal_property_get_parameter_as_string(property, "TZID");
    if (tzid && *tzid)
        moment.zone = lookup(tzid);
    g_free(tzid);
    if (moment.zone)
        i_cal_time_set_timezone(time, moment.zone);
    return moment;
}

// Seconds since the epoch of a time in `zone`, or of a floating one in `local`.
qint64 secondsOf(const ICalTime *time, ICalTimezone *zone, ICalTimezone *local)
{
    if (zone == i_cal_timezone_get_utc_timezone())
        return qint64(i_cal_time_as_timet(time));
    return qint64(i_cal_time_as_timet_with_zone(time, zone ? zone : local));
}

Moment propertyTime(ICalComponent *event, ICalPropertyKind kind, const EdsRecurrence::ZoneLookup &lookup)
{
    EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, kind)};
    if (!property)
        return {};
    ICalTime *time = nullptr;
    switch (kind) {
    case I_CAL_DTSTART_PROPERTY:
        time = i_cal_property_get_dtstart(property.get());
        break;
    case I_CAL_DTEND_PROPERTY:
        time = i_cal_property_get_dtend(property.get());
        break;
    case I_CAL_RECURRENCEID_PROPERTY:
        time = i_cal_property_get_recurrenceid(property.get());
        break;
    default:
        return {};
    }
    return resolved(time, property.get(), lookup);
}

// Where an occurrence lies against the window.
enum class Placed { before, within, after };

// One expansion: the event's start and length, and what has been given so far.
class Expansion final
{
public:
    Expansion(const EdsRecurrence::Bounds &bounds, ICalTimezone *local, const QSet<qint64> &replaced,
              const EdsRecurrence::Occurrence &each)
        : m_bounds(bounds),
          m_local(local),
          m_replaced(replaced),
          m_each(each)
    {
    }

    bool begin(ICalComponent *event, const EdsRecurrence::ZoneLookup &lookup)
    {
        m_start = propertyTime(event, I_CAL_DTSTART_PROPERTY, lookup);
        if (!m_start.time)
            return false;
        const qint64 start = secondsOf(m_start.time.get(), m_start.zone, m_local);
        Moment end = propertyTime(event, I_CAL_DTEND_PROPERTY, lookup);
        if (end.time) {
            m_length = secondsOf(end.time.get(), end.zone, m_local) - start;
        } else if (EdsObject<ICalProperty> duration{
                       i_cal_component_get_first_property(event, I_CAL_DURATION_PROPERTY)}) {
            EdsObject<ICalDuration> value{i_cal_property_get_duration(duration.get())};
            m_length = value ? qint64(i_cal_duration_as_int(value.get())) : 0;
        } else if (i_cal_time_is_date(m_start.time.get())) {
            // A date without an end lasts that day.
            m_length = SecondsPerDay;
        }
        // Whole days for a date, whatever a change of offset made of them; both dates of the
        // same day mean that day, as calendar programs read it.
        if (i_cal_time_is_date(m_start.time.get()))
            m_length = std::max<qint64>(1, (m_length + SecondsPerDay / 2) / SecondsPerDay) * SecondsPerDay;
        m_length = std::max<qint64>(0, m_length);
        return true;
    }

    const Moment &start() const { return m_start; }
    qint64 length() const { return m_length; }
    ICalTimezone *local() const { return m_local; }
    // The zone of the event's wall time: its own, or the calendar's for a floating one.
    ICalTimezone *wallZone() const { return m_start.zone ? m_start.zone : m_local; }

    // Seconds of a time in the event's zone.
    qint64 secondsAt(const ICalTime *time) const { return secondsOf(time, m_start.zone, m_local); }

    Placed place(qint64 start) const
    {
        if (start >= m_bounds.windowEnd)
            return Placed::after;
        const bool overlaps = start + m_length > m_bounds.windowStart
            || (m_length == 0 && start >= m_bounds.windowStart);
        return overlaps ? Placed::within : Placed::before;
    }

    // Gives the occurrence starting at `time` (in the event's zone) when it overlaps the window,
    // and says where it lay.
    Placed offer(const ICalTime *time)
    {
        const qint64 start = secondsAt(time);
        const Placed placed = place(start);
        if (placed != Placed::within || m_given.contains(start) || m_replaced.contains(start)
            || m_excluded.contains(start))
            return placed;
        int &today = m_perDay[std::max<qint64>(0, (start - m_bounds.windowStart) / SecondsPerDay)];
        if (today >= m_bounds.maximumPerDay) {
            m_cut = true;
            return placed;
        }
        ++today;
        m_given.insert(start);
        EdsObject<ICalTime> first{i_cal_time_clone(time)};
        EdsObject<ICalTime> last{i_cal_time_clone(time)};
        if (m_start.zone)
            i_cal_time_set_timezone(first.get(), m_start.zone);
        if (m_start.zone)
            i_cal_time_set_timezone(last.get(), m_start.zone);
        i_cal_time_adjust(last.get(), int(m_length / SecondsPerDay), 0, 0, int(m_length % SecondsPerDay));
        m_each(first.get(), last.get());
        return placed;
    }

    void exclude(qint64 start) { m_excluded.insert(start); }

    // True, and the expansion cut, once the deadline has passed; asks the clock every few steps.
    bool pastDeadline()
    {
        if (++m_steps % StepsBetweenDeadlineChecks == 0 && SteadyClock::now() >= m_bounds.deadline)
            m_timedOut = true;
        m_cut = m_cut || m_timedOut;
        return m_timedOut;
    }

    void cut() { m_cut = true; }
    bool complete() const { return !m_cut; }

private:
    const EdsRecurrence::Bounds &m_bounds;
    ICalTimezone *m_local;
    const QSet<qint64> &m_replaced;
    const EdsRecurrence::Occurrence &m_each;
    Moment m_start;
    qint64 m_length = 0;
    QSet<qint64> m_given;
    QSet<qint64> m_excluded;
    QHash<qint64, int> m_perDay;
    int m_steps = 0;
    bool m_cut = false;
    bool m_timedOut = false;
};

// What an event says of its repetition, taken from it before any occurrence is given: whoever
// takes an occurrence may read the event's properties, which moves the one cursor libical keeps
// per component for all of its properties.
struct Repetition
{
    std::vector<EdsObject<ICalRecurrence>> rules;
    std::vector<EdsObject<ICalRecurrence>> exclusionRules;
    std::vector<Moment> extraDates;
    std::vector<Moment> exclusions;
};

// Each occurrence of a rule goes to a sink, which says where it lay.
using Sink = std::function<Placed(const ICalTime *time)>;

// The wall time `wall` (of the event's zone) as a time of that zone, a date for an event of dates.
EdsObject<ICalTime> wallTime(qint64 wall, const Expansion &expansion)
{
    const QDate date = QDate::fromJulianDay(wall / SecondsPerDay);
    const qint64 second = wall % SecondsPerDay;
    EdsObject<ICalTime> time{i_cal_time_new_null_time()};
    i_cal_time_set_date(time.get(), date.year(), date.month(), date.day());
    if (i_cal_time_is_date(expansion.start().time.get()))
        i_cal_time_set_is_date(time.get(), TRUE);
    else
        i_cal_time_set_time(time.get(), int(second / 3600), int((second / 60) % 60), int(second % 60));
    if (expansion.start().zone)
        i_cal_time_set_timezone(time.get(), expansion.start().zone);
    return time;
}

// Walks a rule of hours, minutes or seconds over the window, by days. False when it was cut.
bool walkWithinDays(ICalRecurrence *rule, Expansion &expansion, const EdsRecurrence::Bounds &bounds, int perDay,
                    const Sink &sink)
{
    const EdsWithinDayRule within(rule, expansion.start().time.get(), expansion.wallZone());
    const auto wallAt = [&](qint64 seconds) {
        const EdsObject<ICalTime> time{
            i_cal_time_new_from_timet_with_zone(time_t(seconds), FALSE, expansion.wallZone())};
        return EdsWithinDayRule::wallSeconds(time.get());
    };
    // An hour's margin each side for a wall time that a change of offset gives twice.
    const qint64 from = wallAt(bounds.windowStart - expansion.length()) - 3600;
    const qint64 to = wallAt(bounds.windowEnd) + 3600;
    const EdsWithinDayRule::Walk walked = within.walk(from, to, perDay, bounds.deadline, [&](qint64 wall) {
        return sink(wallTime(wall, expansion).get()) == Placed::within;
    });
    return walked == EdsWithinDayRule::Walk::complete;
}

// Walks any other rule with libical's iterator, which steps by days at the least. A rule without
// a count starts near the window and ends soon after it: from the event's start libical would
// walk every day of the years before (or, for a start long ago, give nothing), and a rule that
// never matches would be searched for centuries in one step. False when the deadline cut it, or
// libical could not take the rule.
bool walkByLibical(ICalRecurrence *rule, Expansion &expansion, const EdsRecurrence::Bounds &bounds, const Sink &sink)
{
    const Moment &start = expansion.start();
    const bool counted = i_cal_recurrence_get_count(rule) > 0;
    const bool date = i_cal_time_is_date(start.time.get());
    if (!counted) {
        // Two days' margin for any offset of a floating or zoned time.
        EdsObject<ICalTime> end{i_cal_time_new_from_timet_with_zone(time_t(bounds.windowEnd + 2 * SecondsPerDay), date,
                                                                    i_cal_timezone_get_utc_timezone())};
        EdsObject<ICalTime> until{i_cal_recurrence_get_until(rule)};
        if (!until || i_cal_time_is_null_time(until.get()) || i_cal_time_compare(until.get(), end.get()) > 0)
            i_cal_recurrence_set_until(rule, end.get());
    }
    EdsObject<ICalRecurIterator> iterator{i_cal_recur_iterator_new(rule, start.time.get())};
    if (!iterator)
        return false;
    // A day's margin for a change of offset.
    const qint64 near = bounds.windowStart - expansion.length() - SecondsPerDay;
    if (!counted && near > expansion.secondsAt(start.time.get())) {
        EdsObject<ICalTime> from{i_cal_time_new_from_timet_with_zone(time_t(near), date, expansion.wallZone())};
        if (!start.zone)
            i_cal_time_set_timezone(from.get(), nullptr);
        // Where libical cannot start there, it walks from the event's start after all.
        if (!i_cal_recur_iterator_set_start(iterator.get(), from.get()))
            iterator.reset(i_cal_recur_iterator_new(rule, start.time.get()));
        if (!iterator)
            return false;
    }
    // Wall times, which increase with every step whatever the year.
    qint64 previous = std::numeric_limits<qint64>::min();
    for (;;) {
        if (expansion.pastDeadline())
            return false;
        EdsObject<ICalTime> next{i_cal_recur_iterator_next(iterator.get())};
        if (!next || i_cal_time_is_null_time(next.get()))
            return true;
        if (start.zone)
            i_cal_time_set_timezone(next.get(), start.zone);
        // A rule that stops moving forward has ended.
        const qint64 wall = EdsWithinDayRule::wallSeconds(next.get());
        if (wall <= previous)
            return true;
        previous = wall;
        if (sink(next.get()) == Placed::after)
            return true;
    }
}

bool walkRule(ICalRecurrence *rule, Expansion &expansion, const EdsRecurrence::Bounds &bounds, int perDay,
              const Sink &sink)
{
    if (EdsWithinDayRule::handles(rule))
        return walkWithinDays(rule, expansion, bounds, perDay, sink);
    return walkByLibical(rule, expansion, bounds, sink);
}

// An extra or excluded date, as a property gives it: a time, or a period's start.
ICalTime *datePropertyTime(ICalProperty *property, ICalPropertyKind kind)
{
    if (kind == I_CAL_EXDATE_PROPERTY)
        return i_cal_property_get_exdate(property);
    EdsObject<ICalDatetimeperiod> date{i_cal_property_get_rdate(property)};
    if (!date)
        return nullptr;
    ICalTime *time = i_cal_datetimeperiod_get_time(date.get());
    if (time && !i_cal_time_is_null_time(time))
        return time;
    if (time)
        g_object_unref(time);
    EdsObject<ICalPeriod> period{i_cal_datetimeperiod_get_period(date.get())};
    return period ? i_cal_period_get_start(period.get()) : nullptr;
}

// Takes the event's rules and dates. False when the deadline passed before all were taken.
bool gather(ICalComponent *event, Expansion &expansion, const EdsRecurrence::ZoneLookup &lookup, Repetition &repetition)
{
    for (const ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_EXRULE_PROPERTY}) {
        auto &rules = kind == I_CAL_RRULE_PROPERTY ? repetition.rules : repetition.exclusionRules;
        for (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, kind)}; property;
             property.reset(i_cal_component_get_next_property(event, kind))) {
            if (expansion.pastDeadline())
                return false;
            EdsObject<ICalRecurrence> rule{kind == I_CAL_RRULE_PROPERTY ? i_cal_property_get_rrule(property.get())
                                                                        : i_cal_property_get_exrule(property.get())};
            if (rule)
                rules.push_back(std::move(rule));
        }
    }
    for (const ICalPropertyKind kind : {I_CAL_RDATE_PROPERTY, I_CAL_EXDATE_PROPERTY}) {
        auto &dates = kind == I_CAL_RDATE_PROPERTY ? repetition.extraDates : repetition.exclusions;
        for (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, kind)}; property;
             property.reset(i_cal_component_get_next_property(event, kind))) {
            if (expansion.pastDeadline())
                return false;
            Moment moment = resolved(datePropertyTime(property.get(), kind), property.get(), lookup);
            if (moment.time)
                dates.push_back(std::move(moment));
        }
    }
    return true;
}

} // namespace

bool EdsRecurrence::repeats(ICalComponent *event)
{
    for (const ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY}) {
        if (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, kind)})
            return true;
    }
    return false;
}

std::optional<qint64> EdsRecurrence::replacedStart(ICalComponent *event, ICalTimezone *local, const ZoneLookup &lookup)
{
    const Moment replaced = propertyTime(event, I_CAL_RECURRENCEID_PROPERTY, lookup);
    if (!replaced.time)
        return std::nullopt;
    return secondsOf(replaced.time.get(), replaced.zone, local);
}

bool EdsRecurrence::expand(ICalComponent *event, const Bounds &bounds, ICalTimezone *local, const ZoneLookup &lookup,
                           const QSet<qint64> &replaced, const Occurrence &each)
{
    Expansion expansion(bounds, local, replaced, each);
    if (!expansion.begin(event, lookup))
        return true;
    // A moved or changed occurrence is that one occurrence, whatever rules it repeats.
    const bool single = bool(
        EdsObject<ICalProperty>(i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY)));
    if (single || !repeats(event)) {
        expansion.offer(expansion.start().time.get());
        return expansion.complete();
    }

    Repetition repetition;
    if (!gather(event, expansion, lookup, repetition))
        return false;
    for (const Moment &excluded : repetition.exclusions)
        expansion.exclude(
            secondsOf(excluded.time.get(), excluded.zone ? excluded.zone : expansion.start().zone, local));
    // An exclusion rule that gives more of a day than this is read in part: the occurrences it
    // would take away may still show.
    constexpr int MaximumExclusionsPerDay = 1'440;
    for (const EdsObject<ICalRecurrence> &rule : repetition.exclusionRules) {
        const bool whole = walkRule(rule.get(), expansion, bounds, MaximumExclusionsPerDay, [&](const ICalTime *time) {
            const qint64 start = expansion.secondsAt(time);
            const Placed placed = expansion.place(start);
            if (placed == Placed::within)
                expansion.exclude(start);
            return placed;
        });
        if (!whole)
            expansion.cut();
    }

    // The event's own start is its first occurrence, whatever its rules say.
    expansion.offer(expansion.start().time.get());
    for (const EdsObject<ICalRecurrence> &rule : repetition.rules) {
        const bool whole = walkRule(rule.get(), expansion, bounds, bounds.maximumPerDay,
                                    [&](const ICalTime *time) { return expansion.offer(time); });
        if (!whole)
            expansion.cut();
        if (expansion.pastDeadline())
            return false;
    }

    for (const Moment &extra : repetition.extraDates) {
        if (expansion.pastDeadline())
            return false;
        // Given in the event's zone, as its other occurrences are.
        const qint64 seconds = secondsOf(extra.time.get(), extra.zone, local);
        EdsObject<ICalTime> there{i_cal_time_new_from_timet_with_zone(
            time_t(seconds), i_cal_time_is_date(extra.time.get()), expansion.wallZone())};
        if (!expansion.start().zone)
            i_cal_time_set_timezone(there.get(), nullptr);
        expansion.offer(there.get());
    }
    return expansion.complete();
}
