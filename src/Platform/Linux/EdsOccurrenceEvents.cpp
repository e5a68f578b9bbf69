/*
 * Builds each event in two steps: the component's fields, read once and kept under its pointer,
 * then the occurrence's times laid over them.
 */
#include "Platform/Linux/EdsOccurrenceEvents.h"

EdsOccurrenceEvents::EdsOccurrenceEvents(const CalendarStoreCalendar &calendar, const QSet<QString> &userAddresses)
    : m_calendar(calendar),
      m_userAddresses(userAddresses)
{
}

CalendarStoreEvent EdsOccurrenceEvents::event(ICalComponent *component, const ICalTime *start, const ICalTime *end,
                                              std::optional<qint64> replacedStart)
{
    auto found = m_fields.constFind(component);
    if (found == m_fields.cend())
        found = m_fields.insert(component, EdsCalendarEvents::fields(component, m_calendar, m_userAddresses));
    CalendarStoreEvent event = EdsCalendarEvents::occurrence(*found, start, end);
    // Tests for presence, not for zero: 0 is a valid start, midnight UTC on 1 January 1970.
    if (replacedStart)
        event.replacedStart = QDateTime::fromSecsSinceEpoch(*replacedStart, Qt::UTC);
    return event;
}
