/*
 * Reads desktop entries on threads grouped in lanes by key, so that a read that hangs holds up its
 * own lane and not the others. read() queues the entries, starts the lanes that are missing and
 * waits while they fill a shared EntryReading. The waiting caller also watches for stalls: it
 * marks lanes held past their deadline and moves their queues to fresh ones. Results that come
 * after a reading has ended go to its late callback. State::lock guards all of this and is
 * released around each read and late call.
 */
#include "Platform/Linux/DesktopEntryReads.h"

#include "Base/DetachedCalls.h"

#include <QtCore/QSet>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace {

using LaneClock = std::chrono::steady_clock;

// One reading: its answers so far, filled by the lanes until it ends.
struct EntryReading
{
    std::vector<DesktopEntryAnswer> answers;
    qsizetype remaining = 0;
    std::chrono::milliseconds deadline{0};
    // The reading has ended; what answers now answers late.
    bool over = false;
    DesktopEntryReads::LateAnswer answeredLate;
};

struct EntryItem
{
    std::shared_ptr<EntryReading> reading;
    qsizetype index = 0;
    DesktopEntryReads::Entry entry;
};

struct EntryLane
{
    QString key;
    std::deque<EntryItem> queue;
    // The reading of the entry being read now, null while none is.
    std::shared_ptr<EntryReading> current;
    LaneClock::time_point since;
    std::chrono::milliseconds deadline{0};
    bool stalled = false;
    // Its queue went to a fresh lane: it ends after the read it is held in.
    bool replaced = false;
};

} // namespace

struct DesktopEntryReads::State
{
    std::mutex lock;
    std::condition_variable progress;
    Read read;
    // The lanes taking entries, by key; replaced lanes are out of it.
    std::map<QString, std::shared_ptr<EntryLane>> lanes;
    int stalled = 0;
    // Sized for the keyed lanes, the common lane that takes the overflow, and the replaced lanes
    // still held in a read.
    DetachedCalls threads{"entry-reads", MaximumLanes + MaximumStalled + 1};
};

namespace {

using EntryReadsState = DesktopEntryReads::State;

void runEntryLane(const std::shared_ptr<EntryReadsState> &state, const std::shared_ptr<EntryLane> &lane)
{
    std::unique_lock lock(state->lock);
    while (!lane->replaced && !lane->queue.empty()) {
        EntryItem item = std::move(lane->queue.front());
        lane->queue.pop_front();
        lane->current = item.reading;
        // Set before the lock is released, because the stall check in read() measures from here
        // how long the entry has been held.
        lane->since = LaneClock::now();
        lane->deadline = item.reading->deadline;
        lock.unlock();
        // Runs without the lock and on several lanes at once, so the Read function must bear
        // concurrent calls.
        std::optional<DesktopApplication> application = state->read(item.entry);
        lock.lock();
        lane->current.reset();
        // The held read came back after all, which frees a place in the stalled count for another
        // lane's replacement.
        if (lane->stalled) {
            lane->stalled = false;
            --state->stalled;
        }
        EntryReading &reading = *item.reading;
        // An answer from a stalled lane still counts while the reading is waiting for others.
        if (!reading.over) {
            reading.answers[size_t(item.index)] = {true, std::move(application)};
            // The reading is woken when it is complete or a lane runs dry, not for each answer.
            if (--reading.remaining == 0)
                state->progress.notify_all();
        } else if (reading.answeredLate) {
            const DesktopEntryReads::LateAnswer late = reading.answeredLate;
            // A slow callback delays the later entries of this lane but blocks no other.
            lock.unlock();
            late(item.index, application);
            lock.lock();
        }
    }
    // The lock is held from the last look at the queue to this removal, so no entry can be queued
    // on a lane that is ending. A replaced lane may find its successor under the key and must
    // leave it there.
    const auto found = state->lanes.find(lane->key);
    if (found != state->lanes.end() && found->second == lane)
        state->lanes.erase(found);
    state->progress.notify_all();
}

// Starts a thread for `lane`, under the lock; false when none could be had.
bool startEntryLane(const std::shared_ptr<EntryReadsState> &state, const std::shared_ptr<EntryLane> &lane)
{
    return state->threads.start([state, lane] { runEntryLane(state, lane); });
}

bool laneHolds(const EntryLane &lane, const EntryReading *reading)
{
    return lane.current.get() == reading
        || std::any_of(lane.queue.cbegin(), lane.queue.cend(),
                       [reading](const EntryItem &item) { return item.reading.get() == reading; });
}

} // namespace

DesktopEntryReads::DesktopEntryReads(Read read) : m_state(std::make_shared<EntryReadsState>())
{
    m_state->read = std::move(read);
}

// Drops only this object's share of the state; a lane still running holds its own and works
// through its queue.
DesktopEntryReads::~DesktopEntryReads() = default;

QList<DesktopEntryAnswer> DesktopEntryReads::read(const QList<Entry> &entries, std::chrono::milliseconds deadline,
                                                  LateAnswer answeredLate)
{
    if (entries.isEmpty())
        return {};
    const std::shared_ptr<EntryReadsState> &state = m_state;
    auto reading = std::make_shared<EntryReading>();
    reading->answers.resize(size_t(entries.size()));
    reading->remaining = entries.size();
    reading->deadline = deadline;
    reading->answeredLate = std::move(answeredLate);

    std::unique_lock lock(state->lock);
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const Entry &entry = entries.at(index);
        // Once MaximumLanes lanes exist, entries with a new key share one common lane, so the map
        // holds at most MaximumLanes + 1.
        const QString key = state->lanes.contains(entry.lane) || int(state->lanes.size()) < MaximumLanes ? entry.lane
                                                                                                         : QString();
        std::shared_ptr<EntryLane> &lane = state->lanes[key];
        const bool fresh = !lane;
        if (fresh) {
            lane = std::make_shared<EntryLane>();
            lane->key = key;
        }
        lane->queue.push_back({reading, index, entry});
        // A lane found in the map still has its thread, since it takes itself out under this lock;
        // only a fresh one needs starting.
        if (fresh && !startEntryLane(state, lane)) {
            // No thread to be had: what it would have read stays unanswered.
            lane->queue.clear();
            state->lanes.erase(key);
        }
    }

    // Keys of the lanes that stalled during this reading: what waits on them answers late.
    QSet<QString> stalledKeys;
    while (reading->remaining > 0) {
        const LaneClock::time_point now = LaneClock::now();
        // Wakes at the earliest moment a lane could stall: with deadlines of 500 ms and a read
        // begun 200 ms ago, in 300 ms.
        LaneClock::time_point next = now + deadline;
        bool waitsOnAnswering = false;
        // A copy: a replacement changes the map.
        const std::map<QString, std::shared_ptr<EntryLane>> lanes = state->lanes;
        for (const auto &[key, lane] : lanes) {
            if (lane->current && !lane->stalled) {
                if (now - lane->since >= lane->deadline) {
                    lane->stalled = true;
                    ++state->stalled;
                } else {
                    next = std::min(next, lane->since + lane->deadline);
                }
            }
            // The count includes this lane. Beyond the limit the queue stays where it is, and goes
            // on if the held read returns.
            if (lane->stalled && !lane->queue.empty() && state->stalled <= MaximumStalled) {
                auto fresh = std::make_shared<EntryLane>();
                fresh->key = key;
                fresh->queue = std::move(lane->queue);
                lane->queue.clear();
                lane->replaced = true;
                state->lanes[key] = fresh;
                if (!startEntryLane(state, fresh)) {
                    // Without a thread the queue goes back behind the held read, and the next pass
                    // tries again.
                    lane->queue = std::move(fresh->queue);
                    lane->replaced = false;
                    state->lanes[key] = lane;
                }
            }
            if (lane->stalled)
                stalledKeys.insert(key);
        }
        // Entries under a stalled key don't prolong the wait, even when a fresh lane has taken
        // them over.
        for (const auto &[key, lane] : state->lanes) {
            if (!stalledKeys.contains(key) && laneHolds(*lane, reading.get()))
                waitsOnAnswering = true;
        }
        if (!waitsOnAnswering)
            break;
        state->progress.wait_until(lock, next);
    }
    // Set under the lock, so each answer either is in the list returned or comes late, not both.
    reading->over = true;

    QList<DesktopEntryAnswer> answers;
    answers.reserve(entries.size());
    for (const DesktopEntryAnswer &answer : reading->answers)
        answers.append(answer);
    return answers;
}

int DesktopEntryReads::lanes() const { return m_state->threads.running(); }

int DesktopEntryReads::stalledLanes() const
{
    const std::lock_guard lock(m_state->lock);
    return m_state->stalled;
}
