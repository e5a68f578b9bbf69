#pragma once

#include "Platform/CalendarStore.h"

#include <QtCore/QSet>

#include <memory>

class EdsCalendarsReadInPart;
struct EdsCalendarResult;

// What one connection's read gave only in part, noted as each calendar's result comes in on the
// reader's thread and told to the store: at once, so a calendar is named while others are still
// read, and in place of the last read's only once the read answered for every calendar.
class EdsReadShortfalls final
{
public:
    explicit EdsReadShortfalls(std::shared_ptr<EdsCalendarsReadInPart> readInPart);

    // A new read: what the last one noted is forgotten.
    void begin();
    // One calendar's result.
    void note(const EdsCalendarResult &result);
    // The read ended. One given up, or ended while it still waited on a calendar, has not
    // answered for every calendar: what it noted stays beside the last whole read's.
    void end(bool whole);
    // Those noted since begin(), each once.
    const QList<CalendarStoreShortfall> &shortfalls() const { return m_shortfalls; }

    // Events named per read: a few name the problem, and a calendar of thousands of runaway
    // events needs no list of them. A calendar's own shortfall is always kept beyond them.
    static constexpr qsizetype MaximumEvents = 20;

private:
    void add(const CalendarStoreCalendar &calendar, const QString *uid, const QString &summary,
             CalendarShortfallReason reason);

    std::shared_ptr<EdsCalendarsReadInPart> m_readInPart;
    QList<CalendarStoreShortfall> m_shortfalls;
    QSet<QString> m_keys;
};
