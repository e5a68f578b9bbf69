#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Whether `leave` (an owner going away, a server stopping) returns without waiting for work that
// is held until `release` is called. Leaving that waits would wait for ever, so no bound of time
// tells the two apart on a slow machine; a watchdog thread releases the work after far longer
// than leaving takes anywhere, so that an owner that waits fails the test instead of hanging it.
inline bool leavesWithoutWaiting(const std::function<void()> &leave, const std::function<void()> &release)
{
    std::mutex lock;
    std::condition_variable changed;
    bool left = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        if (changed.wait_for(held, std::chrono::seconds(30), [&] { return left; }))
            return;
        released = true;
        held.unlock();
        release();
    });
    leave();
    {
        const std::lock_guard held(lock);
        left = true;
    }
    changed.notify_all();
    watchdog.join();
    return !released;
}
