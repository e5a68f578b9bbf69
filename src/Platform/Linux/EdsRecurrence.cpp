#include "Platform/Linux/EdsRecurrence.h"

#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QHash>

#include <algorithm>
#include <limits>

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
    qint64 startSeconds() const { return secondsOf(m_start.time.get(), m_start.zone, m_local); }
    qint64 length() const { return m_length; }

    // Gives the occurrence starting at `time` (in the event's zone) when it overlaps the window.
    // False once the rest lies after the window.
    bool offer(const ICalTime *time)
    {
        const qint64 start = secondsOf(time, m_start.zone, m_local);
        if (start >= m_bounds.windowEnd)
            return false;
        const qint64 end = start + m_length;
        const bool overlaps = end > m_bounds.windowStart || (m_length == 0 && start >= m_bounds.windowStart);
        if (!overlaps || m_given.contains(start) || m_replaced.contains(start) || m_excluded.contains(start))
            return true;
        int &today = m_perDay[std::max<qint64>(0, (start - m_bounds.windowStart) / SecondsPerDay)];
        if (today >= m_bounds.maximumPerDay) {
            m_cut = true;
            return true;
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
        return true;
    }

    void exclude(qint64 start) { m_excluded.insert(start); }

    // True, and the expansion cut, once the deadline has passed; asks the clock every few steps.
    bool pastDeadline(int step)
    {
        if (step % StepsBetweenDeadlineChecks == 0 && SteadyClock::now() >= m_bounds.deadline)
            m_timedOut = true;
        m_cut = m_cut || m_timedOut;
        return m_timedOut;
    }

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
    bool m_cut = false;
    bool m_timedOut = false;
};

// Rules that repeat within a day start their steps near the window, where libical can: from
// the event's start they would walk every step of the years before it.
void skipAhead(ICalRecurIterator *iterator, ICalRecurrence *rule, const Expansion &expansion,
               const EdsRecurrence::Bounds &bounds, ICalTimezone *local)
{
    const ICalRecurrenceFrequency frequency = i_cal_recurrence_get_freq(rule);
    const bool withinDay = frequency == I_CAL_SECONDLY_RECURRENCE || frequency == I_CAL_MINUTELY_RECURRENCE
        || frequency == I_CAL_HOURLY_RECURRENCE;
    // A day's margin for a change of offset; a count must be walked from the start.
    const qint64 from = bounds.windowStart - expansion.length() - SecondsPerDay;
    if (!withinDay || i_cal_recurrence_get_count(rule) > 0 || from <= expansion.startSeconds())
        return;
    const Moment &start = expansion.start();
    EdsObject<ICalTime> near{i_cal_time_new_from_timet_with_zone(time_t(from), FALSE, start.zone ? start.zone : local)};
    if (!start.zone)
        i_cal_time_set_timezone(near.get(), nullptr);
    i_cal_recur_iterator_set_start(iterator, near.get());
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

    for (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, I_CAL_EXDATE_PROPERTY)}; property;
         property.reset(i_cal_component_get_next_property(event, I_CAL_EXDATE_PROPERTY))) {
        const Moment excluded = resolved(i_cal_property_get_exdate(property.get()), property.get(), lookup);
        if (excluded.time)
            expansion.exclude(
                secondsOf(excluded.time.get(), excluded.zone ? excluded.zone : expansion.start().zone, local));
    }

    // The event's own start is its first occurrence, whatever its rules say.
    expansion.offer(expansion.start().time.get());
    int step = 0;
    for (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, I_CAL_RRULE_PROPERTY)}; property;
         property.reset(i_cal_component_get_next_property(event, I_CAL_RRULE_PROPERTY))) {
        EdsObject<ICalRecurrence> rule{i_cal_property_get_rrule(property.get())};
        if (!rule)
            continue;
        EdsObject<ICalRecurIterator> iterator{i_cal_recur_iterator_new(rule.get(), expansion.start().time.get())};
        if (!iterator)
            continue;
        skipAhead(iterator.get(), rule.get(), expansion, bounds, local);
        qint64 previous = std::numeric_limits<qint64>::min();
        for (;;) {
            if (expansion.pastDeadline(++step))
                return false;
            EdsObject<ICalTime> next{i_cal_recur_iterator_next(iterator.get())};
            if (!next || i_cal_time_is_null_time(next.get()))
                break;
            if (expansion.start().zone)
                i_cal_time_set_timezone(next.get(), expansion.start().zone);
            // A rule that stops moving forward has ended.
            const qint64 seconds = secondsOf(next.get(), expansion.start().zone, local);
            if (seconds <= previous)
                break;
            previous = seconds;
            if (!expansion.offer(next.get()))
                break;
        }
    }

    for (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, I_CAL_RDATE_PROPERTY)}; property;
         property.reset(i_cal_component_get_next_property(event, I_CAL_RDATE_PROPERTY))) {
        if (expansion.pastDeadline(++step))
            return false;
        EdsObject<ICalDatetimeperiod> date{i_cal_property_get_rdate(property.get())};
        if (!date)
            continue;
        ICalTime *time = i_cal_datetimeperiod_get_time(date.get());
        if (!time || i_cal_time_is_null_time(time)) {
            if (time)
                g_object_unref(time);
            EdsObject<ICalPeriod> period{i_cal_datetimeperiod_get_period(date.get())};
            time = period ? i_cal_period_get_start(period.get()) : nullptr;
        }
        const Moment extra = resolved(time, property.get(), lookup);
        if (!extra.time)
            continue;
        // Given in the event's zone, as its other occurrences are.
        const qint64 seconds = secondsOf(extra.time.get(), extra.zone, local);
        const Moment &start = expansion.start();
        EdsObject<ICalTime> there{i_cal_time_new_from_timet_with_zone(
            time_t(seconds), i_cal_time_is_date(extra.time.get()), start.zone ? start.zone : local)};
        if (!start.zone)
            i_cal_time_set_timezone(there.get(), nullptr);
        expansion.offer(there.get());
    }
    return expansion.complete();
}
