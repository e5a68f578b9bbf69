/*
 * Delays calendar reads and lets their results through only while they are still wanted.
 * schedule() starts a timer that hands the request to the reader, and the callbacks are wrapped so
 * that they check the task's flag first. The owner calls finish() once it took a result, or
 * cancel() to drop the read.
 */
#include "Services/Activities/CalendarReadCycle.h"

#include <QtCore/QPointer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto CalendarReadDelay = 120ms;

} // namespace

CalendarReadCycle::CalendarReadCycle(Scheduler &scheduler, CalendarStore *store, CalendarAuthorization *authorization,
                                     QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_reader(std::make_unique<CalendarReader>(store, authorization))
{
}

// Cancelling comes first, so a running read is told to stop before the reader is destroyed.
CalendarReadCycle::~CalendarReadCycle()
{
    cancel();
    m_reader.reset();
}

void CalendarReadCycle::schedule(CalendarReader::Request request, Done done, Done progress)
{
    m_cancellation = std::make_shared<CalendarReadCancellation>();
    request.cancellation = m_cancellation;
    auto task = std::make_shared<Task>();
    m_task = task;
    QPointer<CalendarReadCycle> self(this);
    // The timer belongs to the task, so its callback holds the task weakly; a strong pointer would
    // make the two keep each other alive.
    std::weak_ptr<Task> pending = task;
    task->sleep = m_scheduler.after(
        CalendarReadDelay, [self, pending, request, done = std::move(done), progress = std::move(progress)] {
            const std::shared_ptr<Task> task = pending.lock();
            if (!self || !task || task->cancelled)
                return;
            task->reading = true;
            // The wrapper shares ownership of the task, so the flag stays readable after the cycle
            // has let go of it. A missing callback stays empty rather than becoming a wrapper.
            const auto unlessCancelled = [task](const Done &to) -> std::function<void(CalendarReader::Snapshot)> {
                if (!to)
                    return {};
                return [task, to](CalendarReader::Snapshot snapshot) {
                    if (!task->cancelled)
                        to(snapshot);
                };
            };
            self->m_reader->read(request, self.data(), unlessCancelled(done), unlessCancelled(progress));
        });
}

void CalendarReadCycle::finish()
{
    m_task.reset();
    m_cancellation.reset();
}

void CalendarReadCycle::cancel()
{
    if (m_task) {
        m_task->cancelled = true;
        m_task->sleep.cancel();
        m_task.reset();
    }
    // The task's flag silences the callbacks, while this one reaches the reader through the
    // request.
    if (m_cancellation) {
        m_cancellation->cancel();
        m_cancellation.reset();
    }
}
