/*
 * Keeps work in a map ordered by due uptime and then by sequence number, and moves time only in
 * advance(), which takes entries from the front and sets the uptime to each deadline before
 * running it. Wall time is the uptime plus an offset, so both move together unless setWallTime()
 * changes the offset. Each handle shares its state with the queue entry, and the cancel function
 * in that state erases the entry by key.
 */
#include "TestSupport/VirtualTime.h"

#include <QtCore/QTimeZone>

#include <algorithm>

VirtualTime::VirtualTime(QDateTime start)
{
    m_wallOffsetMs = start.toMSecsSinceEpoch()
        - std::chrono::duration_cast<std::chrono::milliseconds>(m_uptime).count();
}

VirtualTime::~VirtualTime()
{
    // Handles may outlive us; make their cancel a no-op.
    for (auto &entry : m_queue) {
        entry.second.state->active = false;
        entry.second.state->cancel = nullptr;
    }
}

QDateTime VirtualTime::now() const
{
    const qint64 ms = m_wallOffsetMs + std::chrono::duration_cast<std::chrono::milliseconds>(m_uptime).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void VirtualTime::setWallTime(const QDateTime &time)
{
    m_wallOffsetMs = time.toMSecsSinceEpoch() - std::chrono::duration_cast<std::chrono::milliseconds>(m_uptime).count();
}

ScheduledTask VirtualTime::schedule(std::chrono::nanoseconds due, std::chrono::nanoseconds interval,
                                    std::function<void()> fn)
{
    auto state = std::make_shared<ScheduledTask::State>();
    const Key key{due, m_sequence++};
    m_queue.emplace(key, Item{state, std::move(fn), interval});
    state->cancel = [this, key] { m_queue.erase(key); };
    return ScheduledTask(state);
}

ScheduledTask VirtualTime::after(Duration delay, std::function<void()> fn)
{
    return schedule(m_uptime + std::max(delay, Duration::zero()), std::chrono::nanoseconds(0), std::move(fn));
}

ScheduledTask VirtualTime::every(Duration interval, Duration, std::function<void()> fn)
{
    // At least one tick: with a zero interval the work would fall due again at the same moment and
    // advance() would never finish.
    const auto step = std::chrono::nanoseconds(std::max(interval, Duration(1)));
    return schedule(m_uptime + step, step, std::move(fn));
}

void VirtualTime::post(std::function<void()> fn)
{
    // Posted work cannot be cancelled, so nobody holds its handle; keep the state alive in the queue.
    auto state = std::make_shared<ScheduledTask::State>();
    m_queue.emplace(Key{m_uptime, m_sequence++}, Item{state, std::move(fn), std::chrono::nanoseconds(0)});
}

void VirtualTime::advance(std::chrono::milliseconds by)
{
    const auto target = m_uptime + std::chrono::nanoseconds(std::max(by, std::chrono::milliseconds(0)));
    while (!m_queue.empty()) {
        auto it = m_queue.begin();
        if (it->first.first > target)
            break;
        // The entry leaves the queue before it runs, because the work may itself add or erase
        // entries.
        Item item = std::move(it->second);
        const auto due = it->first.first;
        m_queue.erase(it);
        m_uptime = std::max(m_uptime, due);
        if (!item.state->active)
            continue;
        if (item.interval.count() > 0) {
            // Re-queue before running so the work may cancel itself.
            const Key next{due + item.interval, m_sequence++};
            auto state = item.state;
            state->cancel = [this, next] { m_queue.erase(next); };
            // A copy, since the queued function is destroyed if the work cancels itself while
            // running.
            auto fn = item.fn;
            m_queue.emplace(next, std::move(item));
            fn();
        } else {
            item.state->active = false;
            item.state->cancel = nullptr;
            item.fn();
        }
    }
    m_uptime = target;
}

void VirtualTime::advanceSeconds(double seconds)
{
    // Rounds to the nearest millisecond: 1.2346 s gives 1234.6 + 0.5, cut to 1235.
    advance(std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5))));
}

int VirtualTime::pendingCount() const
{
    return static_cast<int>(
        std::count_if(m_queue.begin(), m_queue.end(), [](const auto &entry) { return entry.second.state->active; }));
}
