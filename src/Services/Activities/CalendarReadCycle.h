#pragma once

#include "Base/Scheduler.h"
#include "Services/Calendar/CalendarReader.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>

class CalendarAuthorization;
class CalendarStore;

// The calendar's reads: each waits a moment first, so a burst of triggers (a storm of store
// notifications, a zone change then a clock change) costs one read, then runs on the reader's
// thread. A newer read or a cancellation drops the one before, also while it reads.
class CalendarReadCycle final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarReadCycle)
public:
    using Done = std::function<void(const CalendarReader::Snapshot &)>;

    // `store` and `authorization` may be null; they and `scheduler` must outlive the reads.
    CalendarReadCycle(Scheduler &scheduler, CalendarStore *store, CalendarAuthorization *authorization,
                      QObject *parent = nullptr);
    // A read under way ends before the reader goes; its result is then dropped.
    ~CalendarReadCycle() override;

    // Reads `request` (its cancellation is made here); `done` runs on this thread unless the
    // read was cancelled meanwhile, and so does `progress` (when given) with what a read that
    // takes a while has read so far.
    void schedule(CalendarReader::Request request, Done done, Done progress = {});
    // The result arrived and was taken: the read is no longer pending.
    void finish();
    // Drops the read waiting or under way; the one reading stops at its next check.
    void cancel();
    // A read went to the reader and its result was not taken yet: it may not see what changes
    // from now on. A read still waiting its moment is not reading.
    bool isReading() const { return m_task && m_task->reading; }

private:
    struct Task
    {
        bool cancelled = false;
        bool reading = false;
        ScheduledTask sleep;
    };

    Scheduler &m_scheduler;
    std::unique_ptr<CalendarReader> m_reader;
    std::shared_ptr<Task> m_task;
    std::shared_ptr<CalendarReadCancellation> m_cancellation;
};
