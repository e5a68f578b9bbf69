/*
 * Runs submitted jobs one after another on a single pool thread. submit() puts a job into a
 * one-place slot and starts drain() unless one is already going; drain() empties the slot, gives
 * each job its own cancel flag and ends when the slot is empty. A single mutex guards the slot,
 * the flag and the counters.
 */
#include "Services/Media/LatestDecode.h"

#include <QtCore/QMutexLocker>
#include <QtCore/QThreadPool>

#include <utility>

LatestDecode::LatestDecode() : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    m_pool->setObjectName(QStringLiteral("Tessaryn.artwork-decode"));
}

LatestDecode::~LatestDecode()
{
    cancel();
    m_pool->waitForDone();
}

void LatestDecode::submit(Job job)
{
    const QMutexLocker lock(&m_mutex);
    if (m_waiting)
        ++m_dropped;
    m_waiting = std::move(job);
    if (m_running)
        m_running->store(true);
    // No wake-up is lost: drain() clears m_draining under the same lock that found the slot empty.
    if (m_draining)
        return;
    m_draining = true;
    m_pool->start([this] { drain(); });
}

void LatestDecode::cancel()
{
    const QMutexLocker lock(&m_mutex);
    if (m_waiting) {
        m_waiting = nullptr;
        ++m_dropped;
    }
    if (m_running)
        m_running->store(true);
}

void LatestDecode::drain()
{
    for (;;) {
        Job job;
        std::shared_ptr<std::atomic_bool> cancelled;
        {
            const QMutexLocker lock(&m_mutex);
            m_running.reset();
            if (!m_waiting) {
                m_draining = false;
                return;
            }
            job = std::exchange(m_waiting, nullptr);
            cancelled = std::make_shared<std::atomic_bool>(false);
            m_running = cancelled;
            ++m_started;
        }
        // Called without the lock, so submit() and cancel() can raise the flag meanwhile.
        job(*cancelled);
    }
}

quint64 LatestDecode::started() const
{
    const QMutexLocker lock(&m_mutex);
    return m_started;
}

quint64 LatestDecode::dropped() const
{
    const QMutexLocker lock(&m_mutex);
    return m_dropped;
}
