#include "Platform/Linux/EdsCalendarRead.h"

#include "Platform/Linux/EdsCalendarEvents.h"
#include "Platform/Linux/EdsDeadline.h"
#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/EdsRecurrence.h"
#include "Platform/Linux/EdsZoneLookup.h"

#include <QtCore/QHash>

#include <algorithm>
#include <vector>

namespace {

// Occurrences read per calendar and read: enough for any real six weeks, and a bound for a
// calendar that repeats an event every minute.
constexpr int MaximumOccurrences = 20'000;
// Occurrences of one event on one day: every half hour, half of what a day's list keeps, so one
// event that repeats without pause never crowds out the rest of the day.
constexpr int MaximumOccurrencesPerDay = 48;
// How long working out one event's occurrences, and all of one calendar's, may take: enough for
// a rule every minute over years, and a bound for one that repeats every second.
constexpr std::chrono::milliseconds EventBudget{1'000};
constexpr std::chrono::milliseconds CalendarBudget{4'000};

// A moment as the store's queries write it.
QByteArray queryTime(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QString uidOf(ICalComponent *component) { return EdsCalendarEvents::text(i_cal_component_get_uid(component), 1024); }

} // namespace

void EdsCalendarRead::events(ECalClient *client, GCancellable *cancellable, const CalendarStoreCalendar &calendar,
                             const QSet<QString> &userAddresses, const QDateTime &start, const QDateTime &end,
                             QList<CalendarStoreEvent> &events, const Shortfall &shortfall)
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
        shortfall(nullptr);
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

    const auto calendarDeadline = std::chrono::steady_clock::now() + CalendarBudget;
    ICalTimezone *local = e_cal_client_get_default_timezone(client);
    EdsZoneLookup zones(client, cancellable, calendarDeadline);
    const EdsRecurrence::ZoneLookup lookup = [&zones](const char *tzid) { return zones.zone(tzid); };
    // The occurrences that moved or changed, by event, which their rules no longer give.
    QHash<QString, QSet<qint64>> replaced;
    for (ICalComponent *component : components) {
        if (const std::optional<qint64> at = EdsRecurrence::replacedStart(component, local, lookup))
            replaced[uidOf(component)].insert(*at);
    }

    int count = 0;
    for (ICalComponent *component : components) {
        const auto now = std::chrono::steady_clock::now();
        if (count >= MaximumOccurrences || now >= calendarDeadline) {
            shortfall(component);
            continue;
        }
        const EdsRecurrence::Bounds bounds{start.toSecsSinceEpoch(), end.toSecsSinceEpoch(), MaximumOccurrencesPerDay,
                                           std::min(now + EventBudget, calendarDeadline)};
        const bool whole = EdsRecurrence::expand(
            component, bounds, local, lookup, replaced.value(uidOf(component)),
            [&](const ICalTime *first, const ICalTime *last) {
                if (count >= MaximumOccurrences)
                    return;
                events.append(EdsCalendarEvents::event(component, first, last, calendar, userAddresses));
                ++count;
            });
        if (!whole || count >= MaximumOccurrences)
            shortfall(component);
    }
    if (!zones.complete())
        shortfall(nullptr);
    g_slist_free_full(objects, g_object_unref);
}
