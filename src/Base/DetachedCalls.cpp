/*
 * Runs each call on a detached thread and counts those still out. The thread shares the state with
 * the owner, so the count and the name stay valid after the owner is gone.
 */
#include "Base/DetachedCalls.h"

#include <atomic>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>

struct DetachedCalls::State
{
    std::string name;
    int limit = 1;
    std::atomic<int> running{0};
};

DetachedCalls::DetachedCalls(const char *threadName, int limit) : m_state(std::make_shared<State>())
{
    // Linux allows 15 characters plus the terminating null; pthread_setname_np rejects a longer
    // name.
    m_state->name = std::string(threadName).substr(0, 15);
    m_state->limit = limit < 1 ? 1 : limit;
}

bool DetachedCalls::start(std::function<void()> call)
{
    // fetch_add returns the count before the addition: with a limit of 2 and two calls out it
    // gives 2, so the start is refused and the addition undone.
    if (m_state->running.fetch_add(1) >= m_state->limit) {
        m_state->running.fetch_sub(1);
        return false;
    }
    try {
        std::thread([state = m_state, call = std::move(call)]() mutable {
            ::pthread_setname_np(::pthread_self(), state->name.c_str());
            call();
            // Its captures go before the call counts as done.
            call = nullptr;
            state->running.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &) {
        // No thread exists to give the slot back, so it is released here.
        m_state->running.fetch_sub(1);
        return false;
    }
    return true;
}

int DetachedCalls::running() const { return m_state->running.load(); }
