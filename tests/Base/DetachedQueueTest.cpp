/*
 * Checks a serial job queue that can be destroyed while a job is still running. The jobs and the
 * test meet in a shared Gate: its mutex guards the flags and the list of finished jobs, and its
 * condition variable is signalled after each change. A job can be held at the gate, which lets a
 * test destroy the queue at a known moment.
 */
#include "Base/DetachedQueue.h"

#include "TestSupport/LeavesWithoutWaiting.h"

#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A serial queue its owner leaves behind instead of waiting for.

namespace {

// A gate a job waits at until the test opens it.
struct Gate
{
    void open()
    {
        {
            // Set under the lock, so a thread between testing opened and going to sleep cannot
            // miss the wake-up.
            const std::lock_guard locked(lock);
            opened = true;
        }
        changed.notify_all();
    }
    void pass()
    {
        std::unique_lock locked(lock);
        changed.wait(locked, [this] { return opened; });
    }
    template<class Condition> bool waitFor(Condition condition)
    {
        // The condition runs with the lock held, so it may read ran and started directly but must
        // not lock again. After ten seconds the result is whatever the condition then gives, so a
        // hang becomes a failed test.
        std::unique_lock locked(lock);
        return changed.wait_for(locked, std::chrono::seconds(10), condition);
    }

    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
    std::vector<int> ran;
    bool started = false;
};

} // namespace

TEST(DetachedQueueTest, JobsRunInOrderOneAtATimeOffTheCallersThread)
{
    auto gate = std::make_shared<Gate>();
    DetachedQueue queue("queue-test");
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i) {
        queue.post([gate, i, caller] {
            EXPECT_NE(std::this_thread::get_id(), caller);
            {
                const std::lock_guard locked(gate->lock);
                gate->ran.push_back(i);
            }
            gate->changed.notify_all();
        });
    }
    ASSERT_TRUE(gate->waitFor([&] { return gate->ran.size() == 5; }));
    EXPECT_EQ(gate->ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(DetachedQueueTest, LeavingNeverWaitsForTheRunningJobAndDropsTheWaitingOnes)
{
    auto gate = std::make_shared<Gate>();
    auto waiting = std::make_shared<int>(0);
    std::weak_ptr<int> waitingCapture = waiting;
    auto queue = std::make_unique<DetachedQueue>("queue-test");
    queue->post([gate] {
        {
            const std::lock_guard locked(gate->lock);
            gate->started = true;
        }
        gate->changed.notify_all();
        // Stalled as on a peer that never answers.
        gate->pass();
        {
            const std::lock_guard locked(gate->lock);
            gate->ran.push_back(1);
        }
        gate->changed.notify_all();
    });
    // Moving waiting in leaves the queued job as its only owner, so the weak pointer expires
    // exactly when that job is destroyed.
    queue->post([gate, waiting = std::move(waiting)] {
        const std::lock_guard locked(gate->lock);
        gate->ran.push_back(2);
    });
    ASSERT_TRUE(gate->waitFor([&] { return gate->started; }));

    EXPECT_TRUE(leavesWithoutWaiting([&] { queue.reset(); }, [&] { gate->open(); }))
        << "leaving waited for the running job";
    EXPECT_TRUE(waitingCapture.expired()) << "the job that never started went with the queue";

    // The stalled job ends on its own, with what it owns, after its owner went.
    gate->open();
    ASSERT_TRUE(gate->waitFor([&] { return !gate->ran.empty(); }));
    EXPECT_EQ(gate->ran, std::vector<int>{1});
    // Its thread lets go of the job's state once it returns.
    const std::weak_ptr<Gate> watched = gate;
    // With the test's own reference gone, only the finished job can still hold the gate. Nothing
    // signals its release, so the loop polls for up to ten seconds.
    gate.reset();
    QElapsedTimer released;
    released.start();
    while (!watched.expired() && released.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(watched.expired());
}
