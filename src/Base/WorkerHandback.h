#pragma once

#include <QtCore/QObject>

#include <mutex>
#include <utility>

// Where a job on a detached queue hands its result back to the object that posted it, on that
// object's thread. The owner closes it on its way out, under the lock every hand-back takes, so
// a job that outlives its owner never posts to an object being destroyed; a call posted earlier is
// dropped by Qt with its receiver. Jobs share it (std::shared_ptr) with the owner.
class WorkerHandback final
{
public:
    explicit WorkerHandback(QObject *receiver) : m_receiver(receiver) { }
    WorkerHandback(const WorkerHandback &) = delete;
    WorkerHandback &operator=(const WorkerHandback &) = delete;

    // Called by the owner before it goes; hand-backs from then on are dropped.
    void close()
    {
        const std::lock_guard lock(m_lock);
        m_receiver = nullptr;
    }

    // Queues `call` to run on the receiver's thread, unless the owner has closed the hand-back.
    template<class Call> void post(Call &&call)
    {
        const std::lock_guard lock(m_lock);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, std::forward<Call>(call), Qt::QueuedConnection);
    }

private:
    std::mutex m_lock;
    QObject *m_receiver;
};
