#pragma once

#include <QtCore/QMutex>
#include <QtCore/QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

// Artwork decodes run one at a time on a thread of their own, and only the newest is wanted: a
// request replaces the one still waiting, which then never starts, and cancels the one running,
// whose decoder sees the flag at its next read. A burst of changes therefore costs one decode in
// flight and one waiting, however long it lasts. Going away cancels the same way, so it waits
// only for the running decode to notice, never for a whole decode. Thread-safe.
class LatestDecode final
{
    Q_DISABLE_COPY_MOVE(LatestDecode)
public:
    // Runs on the decode thread. `cancelled` turns true once a newer job arrives or the runner
    // goes; the job then ends as soon as it can and reports nothing.
    using Job = std::function<void(const std::atomic_bool &cancelled)>;

    LatestDecode();
    ~LatestDecode();

    void submit(Job job);
    // Drops the waiting job and cancels the running one.
    void cancel();

    // Jobs that ran, and jobs replaced before they could start.
    quint64 started() const;
    quint64 dropped() const;

private:
    void drain();

    mutable QMutex m_mutex;
    Job m_waiting;
    std::shared_ptr<std::atomic_bool> m_running;
    bool m_draining = false;
    quint64 m_started = 0;
    quint64 m_dropped = 0;
    std::unique_ptr<QThreadPool> m_pool;
};
