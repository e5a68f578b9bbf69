#include "Base/DetachedQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>

struct DetachedQueue::State
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::string name;
    bool started = false;
    bool left = false;
};

DetachedQueue::DetachedQueue(const char *threadName) : m_state(std::make_shared<State>())
{
    m_state->name = std::string(threadName).substr(0, 15);
}

DetachedQueue::~DetachedQueue()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(m_state->lock);
        m_state->left = true;
        dropped.swap(m_state->jobs);
    }
    m_state->wake.notify_all();
    // The dropped jobs' captures go here, on the owner's thread, as they would have had they run.
}

void DetachedQueue::post(std::function<void()> job)
{
    std::unique_lock lock(m_state->lock);
    m_state->jobs.push_back(std::move(job));
    if (m_state->started) {
        lock.unlock();
        m_state->wake.notify_one();
        return;
    }
    try {
        std::thread([state = m_state] { run(state); }).detach();
        m_state->started = true;
    } catch (const std::system_error &) {
        // No thread to be had now: the job waits, and the next post tries again.
    }
}

void DetachedQueue::run(const std::shared_ptr<State> &state)
{
    ::pthread_setname_np(::pthread_self(), state->name.c_str());
    std::unique_lock lock(state->lock);
    for (;;) {
        state->wake.wait(lock, [&] { return state->left || !state->jobs.empty(); });
        if (state->left)
            return;
        std::function<void()> job = std::move(state->jobs.front());
        state->jobs.pop_front();
        lock.unlock();
        job();
        // Its captures go before the lock is taken again: they may post or end other queues.
        job = nullptr;
        lock.lock();
    }
}
