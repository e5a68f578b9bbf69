#include "Platform/Linux/DesktopEntryReads.h"

#include "Base/DetachedCalls.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using LaneClock = std::chrono::steady_clock;
constexpr qsizetype LaneIdle = -1;

struct EntryLane
{
    qsizetype current = LaneIdle;
    LaneClock::time_point since;
    // Left behind: it reads no further entry.
    bool left = false;
};

struct EntryReadsShared
{
    std::mutex lock;
    std::condition_variable progress;
    QList<DesktopEntryReads::Entry> entries;
    DesktopEntryReads::Read read;
    std::vector<std::optional<DesktopApplication>> found;
    std::vector<bool> answered;
    qsizetype next = 0;
    // The reading has ended; what answers now answers late.
    bool over = false;
    std::function<void(const DesktopApplication &)> answeredLate;
};

void runEntryLane(const std::shared_ptr<EntryReadsShared> &shared, const std::shared_ptr<EntryLane> &lane)
{
    std::unique_lock lock(shared->lock);
    while (!lane->left && shared->next < shared->entries.size()) {
        const qsizetype index = shared->next++;
        lane->current = index;
        lane->since = LaneClock::now();
        const DesktopEntryReads::Entry entry = shared->entries.at(index);
        lock.unlock();
        std::optional<DesktopApplication> application = shared->read(entry);
        lock.lock();
        lane->current = LaneIdle;
        if (shared->over) {
            const auto late = shared->answeredLate;
            lock.unlock();
            if (late && application)
                late(*application);
            return;
        }
        shared->found[size_t(index)] = std::move(application);
        shared->answered[size_t(index)] = true;
        shared->progress.notify_all();
    }
    shared->progress.notify_all();
}

} // namespace

DesktopEntryReads::Outcome DesktopEntryReads::read(const QList<Entry> &entries, Read reader,
                                                   std::chrono::milliseconds deadline,
                                                   std::function<void(const DesktopApplication &)> answeredLate)
{
    if (entries.isEmpty())
        return {};
    auto shared = std::make_shared<EntryReadsShared>();
    shared->entries = entries;
    shared->read = std::move(reader);
    shared->found.resize(size_t(entries.size()));
    shared->answered.resize(size_t(entries.size()), false);
    shared->answeredLate = std::move(answeredLate);
    DetachedCalls lanes("entry-reads", MaximumStalled);
    const auto startLane = [&] {
        auto lane = std::make_shared<EntryLane>();
        return lanes.start([shared, lane] { runEntryLane(shared, lane); }) ? lane : nullptr;
    };

    std::unique_lock lock(shared->lock);
    std::shared_ptr<EntryLane> lane = startLane();
    int stalled = 0;
    while (lane) {
        const bool allHandedOut = shared->next >= shared->entries.size();
        if (allHandedOut && lane->current == LaneIdle)
            break;
        if (lane->current != LaneIdle && LaneClock::now() - lane->since >= deadline) {
            lane->left = true;
            lane = ++stalled < MaximumStalled && !allHandedOut ? startLane() : nullptr;
            continue;
        }
        const LaneClock::time_point until = lane->current != LaneIdle ? lane->since + deadline
                                                                      : LaneClock::now() + deadline;
        shared->progress.wait_until(lock, until);
    }
    shared->over = true;

    Outcome outcome;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!shared->answered[size_t(i)])
            outcome.unanswered.append(entries.at(i).path);
        else if (shared->found[size_t(i)])
            outcome.applications.append(*shared->found[size_t(i)]);
    }
    return outcome;
}
