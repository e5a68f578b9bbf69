#pragma once

#include <functional>
#include <memory>

// A serial queue on a thread of its own that its owner leaves behind instead of waiting for: jobs
// run one at a time in the order posted; when the queue goes, the jobs not yet started are
// dropped and the one running finishes on its own, however long a peer keeps it. A job must
// therefore own or share everything it touches. The thread starts with the first job and ends
// once the queue is gone and its job has returned.
class DetachedQueue final
{
public:
    // `threadName` (at most 15 characters) names the thread for debuggers and the process list.
    explicit DetachedQueue(const char *threadName);
    ~DetachedQueue();
    DetachedQueue(const DetachedQueue &) = delete;
    DetachedQueue &operator=(const DetachedQueue &) = delete;

    void post(std::function<void()> job);

private:
    struct State;
    static void run(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
};
