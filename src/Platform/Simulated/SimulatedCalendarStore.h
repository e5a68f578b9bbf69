#pragma once

#include "Platform/CalendarStore.h"

#include <QtCore/QJsonValue>

#include <atomic>
#include <functional>
#include <memory>

class SimulationScenario;

// An in-memory calendar database. Starts with one empty calendar ("Calendar", on this
// computer). Events may repeat daily, weekly or monthly; a query expands them into occurrences
// that keep the event's identifiers and differ by their start, as the system's store does.
// Connections may be used on any thread; each sees the events as they were at its last reset.
class SimulatedCalendarStore final : public CalendarStore
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedCalendarStore)
public:
    struct Recurrence
    {
        enum class Frequency { daily, weekly, monthly };
        Frequency frequency = Frequency::daily;
        int interval = 1;
        // Occurrences in all, the first included; none for no limit.
        std::optional<int> count;
        // No occurrence starts after this instant.
        std::optional<QDateTime> until;

        bool operator==(const Recurrence &) const = default;
    };

    // An event as filed: its first occurrence, the calendar it belongs to (by identifier; none
    // for an event without a calendar) and how it repeats.
    struct Event
    {
        CalendarStoreEvent first;
        std::optional<QString> calendarIdentifier;
        std::optional<Recurrence> recurrence;

        bool operator==(const Event &) const = default;
    };

    // `now` resolves the relative dates of scenario files ("now+15m"); the system clock when empty.
    explicit SimulatedCalendarStore(std::function<QDateTime()> now = {}, QObject *parent = nullptr);
    ~SimulatedCalendarStore() override;

    std::unique_ptr<CalendarStoreConnection> openConnection() const override;

    QList<CalendarStoreCalendar> calendars() const;
    QList<Event> events() const;
    // Replace the database; changed() when it differs.
    void setCalendars(const QList<CalendarStoreCalendar> &calendars);
    void setEvents(const QList<Event> &events);

    // Resets of every connection so far: one per read of the calendar reader.
    int resetCount() const { return m_resets->load(); }

    // The occurrences of one event that overlap [start, end] (touching ends included), first to
    // last, with the calendar filled in from `calendars`.
    static QList<CalendarStoreEvent> occurrences(const Event &event, const QList<CalendarStoreCalendar> &calendars,
                                                 const QDateTime &start, const QDateTime &end);

    // Registers the "calendar" member: {"calendars": [...], "events": [...]}, each list replacing
    // the previous one when present. See docs/simulation.md.
    void registerScenarioMember(SimulationScenario &scenario);

private:
    struct Data;
    struct Shared;
    class Connection;

    void replace(const std::function<void(Data &)> &change);

    std::function<QDateTime()> m_now;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<std::atomic<int>> m_resets;
    // The member as last applied: the same text again changes nothing, so its relative dates
    // stay those of the first application.
    QJsonValue m_appliedMember;
};
