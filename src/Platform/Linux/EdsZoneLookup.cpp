#include "Platform/Linux/EdsZoneLookup.h"

#include "Platform/Linux/EdsGLib.h"

namespace {

// More changes of offset than a zone's whole history holds, with room.
constexpr int MaximumChanges = 1'000;
// A name longer than this names no zone.
constexpr qsizetype MaximumNameLength = 256;

} // namespace

EdsZoneLookup::EdsZoneLookup(ECalClient *client, GCancellable *cancellable,
                             std::chrono::steady_clock::time_point deadline)
    : m_client(client),
      m_cancellable(cancellable),
      m_deadline(deadline)
{
}

bool EdsZoneLookup::bounded(ICalTimezone *zone)
{
    EdsObject<ICalComponent> component{i_cal_timezone_get_component(zone)};
    if (!component)
        return true;
    int changes = 0;
    for (const ICalComponentKind kind : {I_CAL_XSTANDARD_COMPONENT, I_CAL_XDAYLIGHT_COMPONENT}) {
        for (EdsObject<ICalComponent> observance{i_cal_component_get_first_component(component.get(), kind)};
             observance; observance.reset(i_cal_component_get_next_component(component.get(), kind))) {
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
    const QByteArray name(tzid, qsizetype(qstrnlen(tzid, size_t(MaximumNameLength) + 1)));
    if (name.size() > MaximumNameLength)
        return nullptr;
    if (const auto known = m_known.constFind(name); known != m_known.cend())
        return known.value();
    ICalTimezone *zone = i_cal_timezone_get_builtin_timezone_from_tzid(name.constData());
    if (!zone)
        zone = i_cal_timezone_get_builtin_timezone(name.constData());
    if (!zone) {
        if (m_asked >= MaximumStoreLookups || std::chrono::steady_clock::now() >= m_deadline) {
            m_complete = false;
            return nullptr;
        }
        ++m_asked;
        GError *error = nullptr;
        zone = e_cal_client_tzlookup_cb(name.constData(), m_client, m_cancellable, &error);
        g_clear_error(&error);
        if (zone && !bounded(zone)) {
            m_complete = false;
            zone = nullptr;
        }
    }
    m_known.insert(name, zone);
    return zone;
}
