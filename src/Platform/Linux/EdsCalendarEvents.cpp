/*
 * Turns libical's components and times into the store's events. fields() reads what all
 * occurrences of an event share, occurrence() copies that and adds the times, and event() chains
 * the two for a single occurrence. The texts they take over go through text(), which bounds and
 * filters them before anything else looks at them. `startNamesZone` carries over whether the start
 * named a zone, since an occurrence given in UTC no longer shows it.
 */
#include "Platform/Linux/EdsCalendarEvents.h"

#include "Models/TimeZones.h"
#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QTimeZone>

#include <algorithm>

namespace {

// A moment of an occurrence: a date is the local start of that day, a floating time the same wall
// time here, anything else the exact moment in its zone.
std::optional<QDateTime> edsMoment(const ICalTime *time)
{
    if (!time || i_cal_time_is_null_time(time) || !i_cal_time_is_valid_time(time))
        return std::nullopt;
    const QDate date(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
    if (!date.isValid())
        return std::nullopt;
    // Tested before the zones, so a date is never shifted through one onto a neighbouring day.
    if (i_cal_time_is_date(time))
        return QDateTime(date, QTime(0, 0));
    // With the zone: libical's reading without one gives -1 before 1902.
    if (i_cal_time_is_utc(time))
        return QDateTime::fromSecsSinceEpoch(
            qint64(i_cal_time_as_timet_with_zone(time, i_cal_timezone_get_utc_timezone())), Qt::UTC);
    // The result keeps the moment, not the zone: 09:00 in a zone two hours ahead of UTC comes back
    // as 07:00 UTC.
    if (ICalTimezone *zone = i_cal_time_get_timezone(time))
        return QDateTime::fromSecsSinceEpoch(qint64(i_cal_time_as_timet_with_zone(time, zone)), Qt::UTC);
    // QTime takes seconds up to 59 only, so a floating 23:59:60 gives no moment.
    const QTime clock(i_cal_time_get_hour(time), i_cal_time_get_minute(time), i_cal_time_get_second(time));
    if (!clock.isValid())
        return std::nullopt;
    return QDateTime(date, clock);
}

CalendarParticipantStatus edsParticipation(ICalParameterPartstat status)
{
    switch (status) {
    case I_CAL_PARTSTAT_NEEDSACTION:
        return CalendarParticipantStatus::pending;
    case I_CAL_PARTSTAT_ACCEPTED:
        return CalendarParticipantStatus::accepted;
    case I_CAL_PARTSTAT_DECLINED:
        return CalendarParticipantStatus::declined;
    case I_CAL_PARTSTAT_TENTATIVE:
        return CalendarParticipantStatus::tentative;
    case I_CAL_PARTSTAT_DELEGATED:
        return CalendarParticipantStatus::delegated;
    case I_CAL_PARTSTAT_COMPLETED:
        return CalendarParticipantStatus::completed;
    case I_CAL_PARTSTAT_INPROCESS:
        return CalendarParticipantStatus::inProcess;
    default:
        return CalendarParticipantStatus::unknown;
    }
}

QString edsAddress(const char *value)
{
    // Lowered before the prefix test, so "MAILTO:" is found too and the rest compares equal to the
    // lower case `userAddresses`.
    QString address = EdsCalendarEvents::text(value, 512).trimmed().toLower();
    if (address.startsWith(QLatin1StringView("mailto:")))
        address.remove(0, 7);
    return address;
}

std::optional<QString> edsOptionalText(const char *utf8)
{
    // Tested on the raw bytes: a text made only of characters that text() removes comes out empty,
    // not as none.
    if (!utf8 || !*utf8)
        return std::nullopt;
    return EdsCalendarEvents::text(utf8);
}

} // namespace

QString EdsCalendarEvents::text(const char *utf8, qsizetype maximum)
{
    if (!utf8)
        return {};
    // Bounded before decoding: a calendar may hold a text of any length.
    const qsizetype length = qsizetype(qstrnlen(utf8, size_t(maximum) * 4));
    QString decoded = QString::fromUtf8(utf8, length).left(maximum);
    QString kept;
    kept.reserve(decoded.size());
    for (const QChar c : std::as_const(decoded)) {
        // Line breaks and tabs survive in notes; the views flatten them where they show one line.
        if (c == u'\n' || c == u'\t' || (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format))
            kept.append(c);
    }
    return kept;
}

std::optional<QString> EdsCalendarEvents::zoneName(const char *tzid)
{
    QString name = text(tzid, 256);
    static const QLatin1StringView prefix("/freeassociation.sourceforge.net/");
    // The order matters, as one prefix may follow the other: with "Tzfile/Europe/Berlin" after the
    // first, both go and "Europe/Berlin" is looked up.
    if (name.startsWith(prefix))
        name.remove(0, prefix.size());
    if (name.startsWith(QLatin1StringView("Tzfile/")))
        name.remove(0, 7);
    if (!TimeZones::isListed(name))
        return std::nullopt;
    return name;
}

std::optional<QColor> EdsCalendarEvents::color(const char *text)
{
    // Checked by hand, with no pattern object: this runs on the calendar reader's thread, which
    // may still run while the process ends.
    const QString value = EdsCalendarEvents::text(text, 16);
    // The size is tested first, which keeps front() off an empty string.
    if ((value.size() != 4 && value.size() != 7) || value.front() != u'#')
        return std::nullopt;
    const bool hex = std::all_of(value.cbegin() + 1, value.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    if (!hex)
        return std::nullopt;
    return QColor::fromString(value);
}

EdsCalendarEvents::Fields EdsCalendarEvents::fields(ICalComponent *component, const CalendarStoreCalendar &calendar,
                                                    const QSet<QString> &userAddresses)
{
    Fields fields;
    CalendarStoreEvent &event = fields.event;
    const QString uid = text(i_cal_component_get_uid(component), 1024);
    // Both identifiers are the UID, so the occurrences of one event share them and differ only in
    // their times.
    event.eventIdentifier = uid;
    event.calendarItemIdentifier = uid;
    event.title = edsOptionalText(i_cal_component_get_summary(component));
    event.calendar = calendar;
    event.location = edsOptionalText(i_cal_component_get_location(component));
    event.notes = edsOptionalText(i_cal_component_get_description(component));
    switch (i_cal_component_get_status(component)) {
    case I_CAL_STATUS_CONFIRMED:
        event.status = CalendarEventStatus::confirmed;
        break;
    case I_CAL_STATUS_TENTATIVE:
        event.status = CalendarEventStatus::tentative;
        break;
    case I_CAL_STATUS_CANCELLED:
        event.status = CalendarEventStatus::canceled;
        break;
    default:
        break;
    }

    if (EdsObject<ICalProperty> url{i_cal_component_get_first_property(component, I_CAL_URL_PROPERTY)}) {
        const QString link = text(i_cal_property_get_url(url.get()), 2048);
        // Strict mode refuses a malformed link instead of repairing it. The scheme is asked for
        // because a bare host name parses as a valid relative URL.
        const QUrl parsed(link, QUrl::StrictMode);
        if (!link.isEmpty() && parsed.isValid() && !parsed.scheme().isEmpty())
            event.url = parsed;
    }

    // The zone the event names, though its occurrences come as moments in UTC.
    gchar *tzid = nullptr;
    // The string is a copy of its own: it outlives the property, which is released at the end of
    // this statement, and is freed below. It stays null when there is no start or no TZID.
    if (EdsObject<ICalProperty> dtstart{i_cal_component_get_first_property(component, I_CAL_DTSTART_PROPERTY)})
        tzid = i_cal_property_get_parameter_as_string(dtstart.get(), "TZID");
    if (tzid && *tzid) {
        // Set even when zoneName() finds nothing, so that occurrence() does not label an event
        // with an unusable zone as UTC.
        fields.startNamesZone = true;
        event.timeZoneIdentifier = zoneName(tzid);
    }
    g_free(tzid);

    // Bounded: a meeting may list thousands of attendees, and only the user's own answer matters.
    constexpr int MaximumAttendees = 500;
    int seen = 0;
    // First and next share one position kept inside the component, so no other property of it may
    // be asked for until this loop ends.
    ICalProperty *attendee = i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY);
    while (attendee) {
        // Releases the property at the end of each pass, also on the break, which comes before the
        // next one is fetched and so leaves none unowned.
        const EdsObject<ICalProperty> owned(attendee);
        CalendarStoreAttendee entry;
        entry.isCurrentUser = userAddresses.contains(edsAddress(i_cal_property_get_attendee(attendee)));
        // Without a PARTSTAT the entry keeps its default status.
        if (EdsObject<ICalParameter> status{i_cal_property_get_first_parameter(attendee, I_CAL_PARTSTAT_PARAMETER)})
            entry.participantStatus = edsParticipation(i_cal_parameter_get_partstat(status.get()));
        event.attendees.append(entry);
        if (++seen >= MaximumAttendees)
            break;
        attendee = i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY);
    }
    return fields;
}

CalendarStoreEvent EdsCalendarEvents::occurrence(const Fields &fields, const ICalTime *start, const ICalTime *end)
{
    CalendarStoreEvent event = fields.event;
    event.start = edsMoment(start);
    event.end = edsMoment(end);
    // A null start gives an event with no start that does not count as all-day.
    event.isAllDay = start && i_cal_time_is_date(start);
    // A day is the same date everywhere, so it carries no zone, even if the component named one.
    if (event.isAllDay)
        event.timeZoneIdentifier.reset();
    else if (!fields.startNamesZone && start && i_cal_time_is_utc(start))
        event.timeZoneIdentifier = QStringLiteral("UTC");
    return event;
}

CalendarStoreEvent EdsCalendarEvents::event(ICalComponent *component, const ICalTime *start, const ICalTime *end,
                                            const CalendarStoreCalendar &calendar, const QSet<QString> &userAddresses)
{
    return occurrence(fields(component, calendar, userAddresses), start, end);
}
