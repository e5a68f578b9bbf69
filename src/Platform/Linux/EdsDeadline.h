#pragma once

#include "Platform/Linux/EdsGLib.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Cancels `cancellable` once the deadline passes, unless the scope ended first: a call to the
// store given it waits that long at most.
class EdsDeadline final
{
public:
    EdsDeadline(GCancellable *cancellable, int milliseconds)
        : m_thread([this, cancellable, milliseconds] {
              std::unique_lock lock(m_lock);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_finished; }))
                  g_cancellable_cancel(cancellable);
          })
    {
    }
    ~EdsDeadline()
    {
        {
            const std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    EdsDeadline(const EdsDeadline &) = delete;
    EdsDeadline &operator=(const EdsDeadline &) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
