#include "Platform/Linux/EdsZoneLookup.h"

#include "Platform/Linux/EdsCalendarEvents.h"

namespace {

// More changes of offset than a zone's whole history holds, with room.
constexpr int MaximumChanges = 1'000;
// A name longer than this names no zone.
constexpr qsizetype MaximumNameLength = 256;

} // namespace

EdsZoneLookup::EdsZoneLookup(ECalClient *client, GCancellable *cancellable,
                             std::chrono::steady_clock::time_point deadline, Clock clock)
    : m_client(client),
      m_cancellable(cancellable),
      m_deadline(deadline),
      m_clock(std::move(clock))
{
}

// The caller owns the zone returned. The cost stays small because observances are only listed, and
// their repeat rules are not expanded.
ICalTimezone *EdsZoneLookup::fixedStandIn(ICalTimezone *zone)
{
    EdsObject<ICalComponent> component{i_cal_timezone_get_component(zone)};
    if (!component)
        return nullptr;
    // The observance that starts last, among a bounded number.
    constexpr int MaximumObservances = 4 * MaximumChanges;
    int looked = 0;
    std::optional<int> offset;
    EdsObject<ICalTime> latest;
    for (const ICalComponentKind kind : {I_CAL_XSTANDARD_COMPONENT, I_CAL_XDAYLIGHT_COMPONENT}) {
        for (EdsObject<ICalComponent> observance{i_cal_component_get_first_component(component.get(), kind)};
             observance && looked < MaximumObservances;
             observance.reset(i_cal_component_get_next_component(component.get(), kind)), ++looked) {
            EdsObject<ICalTime> start{i_cal_component_get_dtstart(observance.get())};
            EdsObject<ICalProperty> to{i_cal_component_get_first_property(observance.get(), I_CAL_TZOFFSETTO_PROPERTY)};
            if (!start || !to || i_cal_time_is_null_time(start.get()))
                continue;
            // On equal starts the one seen first stays, which favours the standard observance, as
            // that kind is read first.
            if (latest && i_cal_time_compare(start.get(), latest.get()) <= 0)
                continue;
            latest = std::move(start);
            offset = i_cal_property_get_tzoffsetto(to.get());
        }
    }
    // Real offsets lie within a day.
    if (!offset || *offset <= -86'400 || *offset >= 86'400)
        return nullptr;
    // The sign is written apart from the digits, and odd seconds are dropped: -19,800 gives 330
    // minutes, hence -0530.
    const int minutes = std::abs(*offset) / 60;
    const QByteArray stated = (*offset < 0 ? "-" : "+") + QByteArray::number(minutes / 60).rightJustified(2, '0')
        + QByteArray::number(minutes % 60).rightJustified(2, '0');
    // With the same offset before and after, and one observance without a repeat rule, there is no
    // change for libical to work out.
    const QByteArray text = "BEGIN:VTIMEZONE\r\nTZID:Fixed\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                            "TZOFFSETFROM:"
        + stated + "\r\nTZOFFSETTO:" + stated + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    EdsObject<ICalComponent> fixed{i_cal_component_new_from_string(text.constData())};
    if (!fixed)
        return nullptr;
    ICalTimezone *made = i_cal_timezone_new();
    if (!i_cal_timezone_set_component(made, fixed.get())) {
        g_object_unref(made);
        return nullptr;
    }
    return made;
}

// Resolves the name first, since m_replaced is filled only by that; a name not yet known can
// therefore cost a store call. The name is cut at the same length as in zone(), so both use the
// same key.
bool EdsZoneLookup::replaced(const char *tzid)
{
    zone(tzid);
    return tzid && m_replaced.contains(QByteArray(tzid, qsizetype(qstrnlen(tzid, size_t(MaximumNameLength) + 1))));
}

// A zone without a component lists no changes and passes.
bool EdsZoneLookup::bounded(ICalTimezone *zone)
{
    EdsObject<ICalComponent> component{i_cal_timezone_get_component(zone)};
    if (!component)
        return true;
    int changes = 0;
    for (const ICalComponentKind kind : {I_CAL_XSTANDARD_COMPONENT, I_CAL_XDAYLIGHT_COMPONENT}) {
        for (EdsObject<ICalComponent> observance{i_cal_component_get_first_component(component.get(), kind)};
             observance; observance.reset(i_cal_component_get_next_component(component.get(), kind))) {
            // An observance counts as one change plus one for each of its RDATE properties, summed
            // over both kinds: 1,000 passes, 1,001 does not.
            changes += 1 + i_cal_component_count_properties(observance.get(), I_CAL_RDATE_PROPERTY);
            if (changes > MaximumChanges)
                return false;
            for (EdsObject<ICalProperty> property{
                     i_cal_component_get_first_property(observance.get(), I_CAL_RRULE_PROPERTY)};
                 property; property.reset(i_cal_component_get_next_property(observance.get(), I_CAL_RRULE_PROPERTY))) {
                EdsObject<ICalRecurrence> rule{i_cal_property_get_rrule(property.get())};
                if (rule && i_cal_recurrence_get_freq(rule.get()) != I_CAL_YEARLY_RECURRENCE)
                    return false;
            }
        }
    }
    return true;
}

ICalTimezone *EdsZoneLookup::zone(const char *tzid)
{
    if (!tzid || !*tzid)
        return nullptr;
    // Reads at most 257 bytes, enough to tell a name of 256, which is accepted, from a longer one.
    const QByteArray name(tzid, qsizetype(qstrnlen(tzid, size_t(MaximumNameLength) + 1)));
    if (name.size() > MaximumNameLength)
        return nullptr;
    // A null found here is an answer as well: the name was tried and is not asked of the store
    // again.
    if (const auto known = m_known.constFind(name); known != m_known.cend())
        return known.value();
    ICalTimezone *zone = i_cal_timezone_get_builtin_timezone_from_tzid(name.constData());
    if (!zone)
        zone = i_cal_timezone_get_builtin_timezone(name.constData());
    if (!zone) {
        // Returns without remembering the name, because it was never asked; the result is marked
        // incomplete instead.
        if (m_asked >= MaximumStoreLookups || m_clock() >= m_deadline) {
            m_complete = false;
            return nullptr;
        }
        ++m_asked;
        GError *error = nullptr;
        zone = e_cal_client_tzlookup_cb(name.constData(), m_client, m_cancellable, &error);
        // The error's text is not used. A lookup that yields no zone is remembered as null and
        // leaves m_complete alone, which speaks for the bounds only.
        g_clear_error(&error);
        if (zone && !bounded(zone)) {
            // The system's zone of that name, or the offset it states last.
            ICalTimezone *refused = zone;
            zone = nullptr;
            if (const std::optional<QString> system = EdsCalendarEvents::zoneName(name.constData()))
                zone = i_cal_timezone_get_builtin_timezone(system->toUtf8().constData());
            if (!zone) {
                zone = fixedStandIn(refused);
                // Keeps the new zone alive as long as this object, because m_known holds bare
                // pointers.
                if (zone)
                    m_made.emplace_back(zone);
            }
            if (zone)
                m_replaced.insert(name);
            else
                m_complete = false;
        }
    }
    m_known.insert(name, zone);
    return zone;
}
