#include "Platform/Linux/Recurrence/EdsRecurrence.h"

#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/Recurrence/EdsLibicalRule.h"
#include "Platform/Linux/Recurrence/EdsOccurrenceSet.h"
#include "Platform/Linux/Recurrence/EdsWithinDayRule.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Placed = EdsOccurrenceSet::Placed;
using Walked = EdsRuleWalk::Walked;

constexpr qint64 SecondsPerDay = EdsWallClock::SecondsPerDay;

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
    // libical takes a date of month or day 0 for a valid one; it names no day.
    if (!time || i_cal_time_is_null_time(time) || !i_cal_time_is_valid_time(time)
        || !QDate(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time)).isValid())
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

// Seconds since the epoch of a time in `zone`, or of a floating one in `local`, read as the rules'
// wall times are: one in a gap after it, one given twice its first pass (libical's reading differs
// in both, and gives -1 for a time in UTC before 1902).
qint64 secondsOf(const ICalTime *time, ICalTimezone *zone, ICalTimezone *local)
{
    return EdsWallClock(zone ? zone : local).moment(EdsWallClock::wallOf(time));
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

// An extra date: a time, or a period with its own end or length.
struct ExtraDate
{
    Moment start;
    Moment end;
    std::optional<qint64> length;
};

// What an event says of its repetition, taken from it before any occurrence is given: whoever
// takes an occurrence may read the event's properties, which moves the one cursor libical keeps
// per component for all of its properties.
struct Repetition
{
    std::vector<EdsObject<ICalRecurrence>> rules;
    std::vector<EdsObject<ICalRecurrence>> exclusionRules;
    std::vector<ExtraDate> extraDates;
    std::vector<Moment> exclusions;
    // An extra or excluded date named no day.
    bool unread = false;
};

// An extra date as its property gives it.
ExtraDate extraDate(ICalProperty *property, const EdsRecurrence::ZoneLookup &lookup)
{
    EdsObject<ICalDatetimeperiod> date{i_cal_property_get_rdate(property)};
    if (!date)
        return {};
    ICalTime *time = i_cal_datetimeperiod_get_time(date.get());
    if (time && !i_cal_time_is_null_time(time))
        return {resolved(time, property, lookup), {}, std::nullopt};
    if (time)
        g_object_unref(time);
    EdsObject<ICalPeriod> period{i_cal_datetimeperiod_get_period(date.get())};
    if (!period)
        return {};
    ExtraDate extra{resolved(i_cal_period_get_start(period.get()), property, lookup), {}, std::nullopt};
    if (!extra.start.time)
        return {};
    extra.end = resolved(i_cal_period_get_end(period.get()), property, lookup);
    if (!extra.end.time) {
        if (EdsObject<ICalDuration> duration{i_cal_period_get_duration(period.get())})
            extra.length = std::max<qint64>(0, i_cal_duration_as_int(duration.get()));
    }
    return extra;
}

// Whether libical refused one of the event's rules or dates as it read them: it leaves the
// property out and notes why in its place, with the property's name. The event would show without
// them, as if it had none: a rule whose interval libical's 16 bits cannot hold is one it refuses
// (but for those it wraps without a word, which no reader after it can tell).
bool repetitionRefused(ICalComponent *event)
{
    for (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, I_CAL_XLICERROR_PROPERTY)};
         property; property.reset(i_cal_component_get_next_property(event, I_CAL_XLICERROR_PROPERTY))) {
        const char *text = i_cal_property_get_xlicerror(property.get());
        if (!text)
            continue;
        // Bounded: the note quotes the refused value, which may be of any length.
        const QByteArray note(text, qsizetype(qstrnlen(text, 256)));
        for (const char *name : {" RRULE ", " EXRULE ", " RDATE ", " EXDATE "}) {
            if (note.contains(name))
                return true;
        }
    }
    return false;
}

// Dates between two looks at whether the expansion was abandoned: a look may take a lock.
constexpr int DatesBetweenLooks = 1024;

enum class Gathered { whole, tooManyDates, abandoned };

// Takes the event's rules and dates, at most `maximumDates` dates.
Gathered gather(ICalComponent *event, const EdsRecurrence::Bounds &bounds, const EdsRecurrence::ZoneLookup &lookup,
                Repetition &repetition)
{
    for (const ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_EXRULE_PROPERTY}) {
        auto &rules = kind == I_CAL_RRULE_PROPERTY ? repetition.rules : repetition.exclusionRules;
        for (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, kind)}; property;
             property.reset(i_cal_component_get_next_property(event, kind))) {
            EdsObject<ICalRecurrence> rule{kind == I_CAL_RRULE_PROPERTY ? i_cal_property_get_rrule(property.get())
                                                                        : i_cal_property_get_exrule(property.get())};
            if (rule)
                rules.push_back(std::move(rule));
        }
    }
    int dates = 0;
    for (const ICalPropertyKind kind : {I_CAL_EXDATE_PROPERTY, I_CAL_RDATE_PROPERTY}) {
        for (EdsObject<ICalProperty> property{i_cal_component_get_first_property(event, kind)}; property;
             property.reset(i_cal_component_get_next_property(event, kind))) {
            if (++dates > bounds.maximumDates)
                return Gathered::tooManyDates;
            if (dates % DatesBetweenLooks == 0 && bounds.abandoned())
                return Gathered::abandoned;
            if (kind == I_CAL_RDATE_PROPERTY) {
                ExtraDate extra = extraDate(property.get(), lookup);
                if (extra.start.time)
                    repetition.extraDates.push_back(std::move(extra));
                else
                    repetition.unread = true;
            } else if (Moment moment = resolved(i_cal_property_get_exdate(property.get()), property.get(), lookup);
                       moment.time) {
                repetition.exclusions.push_back(std::move(moment));
            } else {
                repetition.unread = true;
            }
        }
    }
    return Gathered::whole;
}

// The reason a walk gives for what it left out.
EdsRecurrence::Shortfall shortfallOf(Walked walked)
{
    switch (walked) {
    case Walked::complete:
        return std::nullopt;
    case Walked::notUnderstood:
        return CalendarShortfallReason::notUnderstood;
    case Walked::crowded:
    case Walked::timedOut:
        break;
    }
    return CalendarShortfallReason::tooOften;
}

qint64 lengthOf(ICalComponent *event, const Moment &start, ICalTimezone *local,
                const EdsRecurrence::ZoneLookup &lookup);

// One event's expansion: its start, its set of occurrences, and the walks of its rules.
class Expansion final
{
public:
    // `origin` is what an occurrence as the series gives it is read from.
    Expansion(const EdsRecurrence::Bounds &bounds, const Moment &start, ICalTimezone *local,
              const QSet<qint64> &replaced, const EdsRecurrence::Origin &origin, const EdsRecurrence::Occurrence &each)
        : m_bounds(bounds),
          m_start(start),
          m_date(i_cal_time_is_date(start.time.get())),
          m_each([origin, &each](const ICalTime *first, const ICalTime *last, const EdsOccurrenceSet::Later *later,
                                 qint64 moment) {
              if (later)
                  each(first, last, {later->event, moment});
              else
                  each(first, last, origin);
          }),
          m_set({bounds.windowStart, bounds.windowEnd, bounds.maximumPerDay}, m_date ? nullptr : start.zone, local,
                m_date, replaced, m_each),
          m_local(local)
    {
    }

    EdsOccurrenceSet &set() { return m_set; }
    qint64 startWall() const { return EdsWallClock::wallOf(m_start.time.get()); }

    // Whether a time names a moment of its own (in UTC or another zone than the event's) rather
    // than a wall time of the event.
    bool pinned(const Moment &moment) const { return moment.zone && moment.zone != m_start.zone; }
    // The moment of a time: a wall time of the event read as its rules are.
    qint64 momentOf(const Moment &moment) const
    {
        if (pinned(moment))
            return secondsOf(moment.time.get(), moment.zone, m_local);
        return m_set.clock().moment(EdsWallClock::wallOf(moment.time.get()));
    }
    // Gives an extra date: one that names a moment keeps it, whatever pass of a wall time given
    // twice it is. A period lasts to its end read the same way as its start.
    void offerExtra(const ExtraDate &extra)
    {
        qint64 length = extra.length.value_or(m_set.length());
        if (extra.end.time)
            length = std::max<qint64>(0, momentOf(extra.end) - momentOf(extra.start));
        if (m_date && (extra.end.time || extra.length)) {
            // An event of dates lasts whole days: a period's, those from the day it starts on to
            // the day it ends in, as its text says, whatever times it names.
            const qint64 first = EdsWallClock::wallOf(extra.start.time.get());
            const qint64 days = -EdsWallClock::dayOf(-(first + length)) - EdsWallClock::dayOf(first);
            length = std::max<qint64>(1, days) * SecondsPerDay;
        }
        if (pinned(extra.start) && !m_date && !i_cal_time_is_date(extra.start.time.get()))
            m_set.offerMoment(momentOf(extra.start), length);
        else
            m_set.offer(EdsWallClock::wallOf(extra.start.time.get()), length);
    }

    void note(const EdsRecurrence::Shortfall &shortfall)
    {
        if (!m_shortfall)
            m_shortfall = shortfall;
    }
    EdsRecurrence::Shortfall shortfall() const
    {
        if (!m_shortfall && m_set.crowded())
            return CalendarShortfallReason::tooOften;
        return m_shortfall;
    }

    Walked walk(ICalRecurrence *rule, int perDay, const EdsRuleWalk::Sink &sink,
                EdsWithinDayRule::StartCounts startCounts = EdsWithinDayRule::StartCounts::always)
    {
        const EdsWallClock &clock = m_set.clock();
        const EdsRuleWalk::Expired expired = [this] {
            return m_bounds.clock() >= m_bounds.deadline || m_bounds.abandoned();
        };
        // An hour's margin each side for a wall time that a change of offset gives twice, beyond
        // the farthest a later change moves an occurrence.
        const qint64 from = clock.wall(m_bounds.windowStart - m_set.length() - m_set.reach()) - 3600;
        const qint64 to = clock.wall(m_bounds.windowEnd + m_set.reach()) + 3600;
        if (!EdsWithinDayRule::handles(rule))
            return EdsLibicalRule::walk(rule, m_start.time.get(), clock, from, to, expired, sink);
        const EdsWithinDayRule within(rule, m_start.time.get(), clock, startCounts);
        return within.walk(from, to, perDay, expired, sink);
    }

    // Takes away what an exclusion rule gives: tested time by time where the rule allows it,
    // else walked over the window.
    void exclude(ICalRecurrence *rule)
    {
        // The event's start is taken away only where the rule gives it: libical's walk gives it
        // only then, and a rule tested time by time tests it as any other.
        if (EdsWithinDayRule::handles(rule)) {
            auto within = std::make_shared<EdsWithinDayRule>(rule, m_start.time.get(), m_set.clock(),
                                                             EdsWithinDayRule::StartCounts::whereGiven);
            if (within->testable()) {
                m_set.excludeBy([within](qint64 wall) { return within->gives(wall); });
                return;
            }
            // The walk gives what follows the start.
            if (within->givesItsStart())
                m_set.excludeMoment(m_set.clock().moment(startWall()));
        }
        // Every occurrence of a day may be taken away.
        constexpr int MaximumExclusionsPerDay = 86'400;
        const Walked walked = walk(
            rule, MaximumExclusionsPerDay,
            [this](qint64 wall, bool *taken) {
                const qint64 moment = m_set.clock().moment(wall);
                const Placed placed = m_set.place(moment, m_set.length());
                *taken = placed == Placed::within;
                if (*taken)
                    m_set.excludeMoment(moment);
                return placed;
            },
            EdsWithinDayRule::StartCounts::whereGiven);
        // What an exclusion rule could not give may still show: not a rule to read in part.
        if (walked != Walked::complete)
            note(CalendarShortfallReason::notUnderstood);
    }

    // The changes of occurrences from a start of the series on that `changes` make: each moves
    // them by as much as it moved its own (in wall time of the series) and lends them its length.
    void changeLater(const std::vector<ICalComponent *> &changes, const EdsRecurrence::ZoneLookup &lookup)
    {
        std::vector<EdsOccurrenceSet::Later> later;
        for (ICalComponent *change : changes) {
            const Moment replaced = propertyTime(change, I_CAL_RECURRENCEID_PROPERTY, lookup);
            const Moment moved = propertyTime(change, I_CAL_DTSTART_PROPERTY, lookup);
            if (!replaced.time || !moved.time)
                continue;
            EdsOccurrenceSet::Later each;
            each.event = change;
            each.from = secondsOf(replaced.time.get(), replaced.zone, m_local);
            if (m_date) {
                each.shift = (EdsWallClock::dayOf(EdsWallClock::wallOf(moved.time.get()))
                              - EdsWallClock::dayOf(EdsWallClock::wallOf(replaced.time.get())))
                    * SecondsPerDay;
            } else {
                each.shift = m_set.clock().wall(momentOf(moved)) - m_set.clock().wall(momentOf(replaced));
            }
            each.length = lengthOf(change, moved, m_local, lookup);
            later.push_back(each);
        }
        std::sort(later.begin(), later.end(),
                  [](const EdsOccurrenceSet::Later &a, const EdsOccurrenceSet::Later &b) { return a.from < b.from; });
        m_set.changeLater(std::move(later));
    }

private:
    const EdsRecurrence::Bounds &m_bounds;
    const Moment &m_start;
    bool m_date;
    EdsOccurrenceSet::Each m_each;
    EdsOccurrenceSet m_set;
    ICalTimezone *m_local;
    EdsRecurrence::Shortfall m_shortfall;
};

qint64 lengthOf(ICalComponent *event, const Moment &start, ICalTimezone *local, const EdsRecurrence::ZoneLookup &lookup)
{
    qint64 length = 0;
    const qint64 at = secondsOf(start.time.get(), start.zone, local);
    const Moment end = propertyTime(event, I_CAL_DTEND_PROPERTY, lookup);
    if (end.time) {
        length = secondsOf(end.time.get(), end.zone, local) - at;
    } else if (EdsObject<ICalProperty> duration{i_cal_component_get_first_property(event, I_CAL_DURATION_PROPERTY)}) {
        EdsObject<ICalDuration> value{i_cal_property_get_duration(duration.get())};
        length = value ? qint64(i_cal_duration_as_int(value.get())) : 0;
    } else if (i_cal_time_is_date(start.time.get())) {
        // A date without an end lasts that day.
        length = SecondsPerDay;
    }
    // Whole days for a date, whatever a change of offset made of them; both dates of the same
    // day mean that day, as calendar programs read it.
    if (i_cal_time_is_date(start.time.get()))
        length = std::max<qint64>(1, (length + SecondsPerDay / 2) / SecondsPerDay) * SecondsPerDay;
    return std::max<qint64>(0, length);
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

bool EdsRecurrence::replacesLater(ICalComponent *event)
{
    EdsObject<ICalProperty> replaced{i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY)};
    if (!replaced)
        return false;
    EdsObject<ICalParameter> range{i_cal_property_get_first_parameter(replaced.get(), I_CAL_RANGE_PARAMETER)};
    return range && i_cal_parameter_get_range(range.get()) == I_CAL_RANGE_THISANDFUTURE;
}

void EdsRecurrence::Replacements::note(ICalComponent *event, ICalTimezone *local, const ZoneLookup &lookup)
{
    const std::optional<qint64> at = replacedStart(event, local, lookup);
    if (!at)
        return;
    starts.insert(*at);
    if (replacesLater(event))
        fromThereOn.push_back(event);
}

std::optional<qint64> EdsRecurrence::replacedStart(ICalComponent *event, ICalTimezone *local, const ZoneLookup &lookup)
{
    const Moment replaced = propertyTime(event, I_CAL_RECURRENCEID_PROPERTY, lookup);
    if (!replaced.time)
        return std::nullopt;
    // A wall time is read as the series places its occurrences.
    return secondsOf(replaced.time.get(), replaced.zone, local);
}

EdsRecurrence::Shortfall EdsRecurrence::expand(ICalComponent *event, const Bounds &bounds, ICalTimezone *local,
                                               const ZoneLookup &lookup, const Replacements &replaced,
                                               const Occurrence &each)
{
    const Moment start = propertyTime(event, I_CAL_DTSTART_PROPERTY, lookup);
    if (!start.time) {
        // A start that names no day leaves the event out: said, where it has one.
        if (EdsObject<ICalProperty>(i_cal_component_get_first_property(event, I_CAL_DTSTART_PROPERTY)))
            return CalendarShortfallReason::notUnderstood;
        return std::nullopt;
    }
    // A moved or changed occurrence is that one occurrence, whatever rules it repeats; it is what
    // replaces, never what is replaced, though it starts where the occurrence it replaces did.
    const bool single = bool(
        EdsObject<ICalProperty>(i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY)));
    const QSet<qint64> none;
    Expansion expansion(bounds, start, local, single ? none : replaced.starts,
                        {event, single ? replacedStart(event, local, lookup) : std::nullopt}, each);
    EdsOccurrenceSet &set = expansion.set();
    set.setLength(lengthOf(event, start, local, lookup));
    if (!single && repetitionRefused(event))
        expansion.note(CalendarShortfallReason::notUnderstood);
    if (single || !repeats(event)) {
        set.offer(expansion.startWall());
        return expansion.shortfall();
    }
    // Before anything is walked: the walks reach as far as the changes move occurrences.
    expansion.changeLater(replaced.fromThereOn, lookup);

    Repetition repetition;
    switch (gather(event, bounds, lookup, repetition)) {
    case Gathered::whole:
        break;
    case Gathered::tooManyDates:
        expansion.note(CalendarShortfallReason::tooManyDates);
        break;
    case Gathered::abandoned:
        return CalendarShortfallReason::tooOften;
    }
    if (repetition.unread)
        expansion.note(CalendarShortfallReason::notUnderstood);
    for (const Moment &excluded : repetition.exclusions) {
        // A date takes its whole day away, from an event of times too.
        if (i_cal_time_is_date(excluded.time.get()))
            set.excludeDay(EdsWallClock::wallOf(excluded.time.get()) / SecondsPerDay);
        else
            set.excludeMoment(expansion.momentOf(excluded));
    }
    for (const EdsObject<ICalRecurrence> &rule : repetition.exclusionRules)
        expansion.exclude(rule.get());

    // The event's own start is its first occurrence, whatever its rules say.
    set.offer(expansion.startWall());
    for (const EdsObject<ICalRecurrence> &rule : repetition.rules) {
        const Walked walked = expansion.walk(rule.get(), bounds.maximumPerDay, [&set](qint64 wall, bool *taken) {
            return set.offer(wall, set.length(), taken);
        });
        expansion.note(shortfallOf(walked));
    }
    // Extra dates cost by their number, which is bounded: each is read whatever the deadline.
    for (std::size_t index = 0; index < repetition.extraDates.size(); ++index) {
        if ((index + 1) % DatesBetweenLooks == 0 && bounds.abandoned())
            return CalendarShortfallReason::tooOften;
        expansion.offerExtra(repetition.extraDates[index]);
    }
    return expansion.shortfall();
}
