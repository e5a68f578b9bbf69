#pragma once

#include "Platform/CalendarStore.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <mutex>

struct EdsCalendarResult;

// What the reads gave only in part. Each read notes its calendars' results as they come in on the
// reader's thread; the store tells the titles of the calendars read in part, at once, so a
// calendar is named while others are still read, and in place of the last read's only once a read
// answered for every calendar: one that stalls at every read is not served in between.
class EdsReadShortfalls final
{
public:
    // A new read: what the last one noted is forgotten, its calendars' titles not yet.
    void begin();
    // One calendar's result.
    void note(const EdsCalendarResult &result);
    // The read ended. One given up, or ended while it still waited on a calendar, has not
    // answered for every calendar: what it noted stays beside the last whole read's.
    void end(bool whole);
    // Those noted since begin(), each once.
    QList<CalendarStoreShortfall> shortfalls() const;
    // The titles of the calendars the last whole read gave in part, with those of the read under
    // way, each once; asked from any thread.
    QStringList calendars() const;

    // Events named per read: a few name the problem, and a calendar of thousands of runaway
    // events needs no list of them. A calendar's own shortfall is always kept beyond them.
    static constexpr qsizetype MaximumEvents = 20;

private:
    void add(const CalendarStoreCalendar &calendar, const QString *uid, const QString &summary,
             CalendarShortfallReason reason);
    void addTitles();

    mutable std::mutex m_lock;
    QList<CalendarStoreShortfall> m_shortfalls;
    QSet<QString> m_keys;
    QStringList m_calendars;
};
