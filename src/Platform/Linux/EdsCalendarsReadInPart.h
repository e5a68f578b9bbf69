#pragma once

#include "Platform/CalendarStore.h"

#include <QtCore/QStringList>

#include <mutex>

// The calendars the last whole read gave only in part, with those a read under way found so far,
// handed from the reader's thread to the store.
class EdsCalendarsReadInPart final
{
public:
    // A whole read's, in place of the last.
    void publish(const QList<CalendarStoreShortfall> &shortfalls);
    // Those known so far in a read, beside the last whole read's until the read is done: a
    // calendar that stalls at every read is not served in between.
    void add(const QList<CalendarStoreShortfall> &shortfalls);
    // Their titles, each once.
    QStringList calendars() const;

private:
    void addLocked(const QList<CalendarStoreShortfall> &shortfalls);

    mutable std::mutex m_lock;
    QStringList m_calendars;
};
