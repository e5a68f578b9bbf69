#pragma once

#include <functional>
#include <memory>

// Calls that may wait on a peer for as long as it likes (a read from a share whose server went
// away), each on a thread of its own that nobody waits for: one that hangs holds up no other,
// and quitting leaves it behind. A call must therefore own or share everything it touches. At
// most `limit` run at once, so calls into a share that stopped answering cannot pile up threads.
class DetachedCalls final
{
public:
    // `threadName` (at most 15 characters) names the threads for debuggers and the process list.
    DetachedCalls(const char *threadName, int limit);
    DetachedCalls(const DetachedCalls &) = delete;
    DetachedCalls &operator=(const DetachedCalls &) = delete;

    // Starts `call`; false (and nothing runs) while `limit` calls are still out, or when no
    // thread could be had.
    bool start(std::function<void()> call);
    int running() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
