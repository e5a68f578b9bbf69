#include "Platform/Linux/EdsCalendarRead.h"

#include "Platform/Linux/EdsCalendarEvents.h"
#include "Platform/Linux/EdsDeadline.h"
#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/EdsOccurrenceEvents.h"
#include "Platform/Linux/EdsZoneLookup.h"
#include "Platform/Linux/Recurrence/EdsNearestOccurrences.h"

#include <QtCore/QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A moment as the store's queries write it.
QByteArray queryTime(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QString uidOf(ICalComponent *component) { return EdsCalendarEvents::text(i_cal_component_get_uid(component), 1024); }

// Seconds since the epoch of an occurrence's time; a floating time or a date in `local`.
qint64 secondsOf(const ICalTime *time, ICalTimezone *local)
{
    ICalTimezone *zone = i_cal_time_get_timezone(time);
    return qint64(i_cal_time_as_timet_with_zone(time, zone ? zone : local));
}

// Whether the zone of the event's start was refused and another stands in for it.
bool zoneReplaced(ICalComponent *component, EdsZoneLookup &zones)
{
    EdsObject<ICalProperty> start{i_cal_component_get_first_property(component, I_CAL_DTSTART_PROPERTY)};
    if (!start)
        return false;
    gchar *tzid = i_cal_property_get_parameter_as_string(start.get(), "TZID");
    const bool replaced = tzid && zones.replaced(tzid);
    g_free(tzid);
    return replaced;
}

} // namespace

void EdsCalendarRead::events(ECalClient *client, GCancellable *cancellable, const CalendarStoreCalendar &calendar,
                             const QSet<QString> &userAddresses, const QDateTime &start, const QDateTime &end,
                             qint64 now, QList<CalendarStoreEvent> &events, const Shortfall &shortfall,
                             const Limits &limits)
{
    const EdsDeadline deadline(cancellable, CallDeadlineMs);
    // Repeating events whole, the others where they overlap the window: asked for the
    // occurrences, the store would expand every rule over all of its time first.
    const QByteArray query = "(or (has-recurrences?) (occur-in-time-range? (make-time \"" + queryTime(start)
        + "\") (make-time \"" + queryTime(end) + "\")))";
    GSList *objects = nullptr;
    GError *error = nullptr;
    if (!e_cal_client_get_object_list_sync(client, query.constData(), &objects, cancellable, &error)) {
        // Failed or timed out: none of the calendar's events are known.
        g_clear_error(&error);
        shortfall(nullptr, CalendarShortfallReason::tooOften);
        return;
    }
    std::vector<ICalComponent *> components;
    for (GSList *item = objects; item; item = item->next) {
        auto *component = static_cast<ICalComponent *>(item->data);
        if (component && i_cal_component_isa(component) == I_CAL_VEVENT_COMPONENT)
            components.push_back(component);
    }
    // Single events first: a calendar cut short for time keeps them.
    std::stable_partition(components.begin(), components.end(),
                          [](ICalComponent *component) { return !EdsRecurrence::repeats(component); });

    ICalTimezone *local = e_cal_client_get_default_timezone(client);
    EdsZoneLookup zones(client, cancellable, limits.clock() + limits.calendarBudget, limits.clock);
    const EdsRecurrence::ZoneLookup lookup = [&zones](const char *tzid) { return zones.zone(tzid); };
    // The occurrences that moved or changed, by event, which their rules no longer give.
    QHash<QString, EdsRecurrence::Replacements> replaced;
    for (ICalComponent *component : components) {
        if (EdsObject<ICalProperty>(i_cal_component_get_first_property(component, I_CAL_RECURRENCEID_PROPERTY)))
            replaced[uidOf(component)].note(component, local, lookup);
    }

    EdsNearestOccurrences kept(limits.maximumOccurrences, now);
    // The budget is for repeating events, which come last: a single event costs one occurrence,
    // bounded by the calendar's size, not by a clock a loaded machine misses.
    std::optional<std::chrono::steady_clock::time_point> repeatingDeadline;
    for (ICalComponent *component : components) {
        if (limits.abandoned())
            break;
        const auto started = limits.clock();
        const bool repeating = EdsRecurrence::repeats(component);
        if (repeating && !repeatingDeadline)
            repeatingDeadline = started + limits.calendarBudget;
        if (repeating && started >= *repeatingDeadline) {
            // The calendar's time is up: what was found stays, and the calendar is named.
            shortfall(nullptr, CalendarShortfallReason::tooOften);
            break;
        }
        EdsRecurrence::Bounds bounds;
        bounds.windowStart = start.toSecsSinceEpoch();
        bounds.windowEnd = end.toSecsSinceEpoch();
        bounds.maximumPerDay = limits.maximumPerDay;
        bounds.deadline = repeating ? std::min(started + limits.eventBudget, *repeatingDeadline) : started;
        bounds.clock = limits.clock;
        bounds.maximumDates = limits.maximumDates;
        bounds.abandoned = limits.abandoned;
        const EdsRecurrence::Shortfall cut = EdsRecurrence::expand(
            component, bounds, local, lookup, replaced.value(uidOf(component)),
            [&](const ICalTime *first, const ICalTime *last, const EdsRecurrence::Origin &origin) {
                kept.offer(origin.event, first, last, secondsOf(first, local), secondsOf(last, local),
                           origin.replacedStart);
            });
        if (cut)
            shortfall(component, *cut);
        else if (zoneReplaced(component, zones))
            shortfall(component, CalendarShortfallReason::zoneUnusable);
    }
    if (limits.abandoned()) {
        g_slist_free_full(objects, g_object_unref);
        return;
    }
    if (kept.dropped())
        shortfall(nullptr, CalendarShortfallReason::tooManyEvents);
    EdsOccurrenceEvents made(calendar, userAddresses);
    kept.take(
        [&](ICalComponent *component, const ICalTime *first, const ICalTime *last,
            std::optional<qint64> replacedStart) { events.append(made.event(component, first, last, replacedStart)); });
    if (!zones.complete())
        shortfall(nullptr, CalendarShortfallReason::tooOften);
    g_slist_free_full(objects, g_object_unref);
}
