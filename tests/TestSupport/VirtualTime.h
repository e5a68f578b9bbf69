#pragma once

#include "Base/Clock.h"
#include "Base/Scheduler.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <map>
#include <memory>

// A clock and scheduler on virtual time: nothing runs until the test advances it, then due
// work runs in deadline order (ties in scheduling order) with the clock set to each deadline.
class VirtualTime final : public Clock, public Scheduler
{
public:
    explicit VirtualTime(QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC));
    ~VirtualTime() override;
    Q_DISABLE_COPY_MOVE(VirtualTime)

    QDateTime now() const override;
    std::chrono::nanoseconds uptime() const override { return m_uptime; }

    ScheduledTask after(Duration delay, std::function<void()> fn) override;
    ScheduledTask every(Duration interval, Duration tolerance, std::function<void()> fn) override;
    void post(std::function<void()> fn) override;

    // Moves time forward, running everything that falls due on the way (including work the
    // running work schedules within the window).
    void advance(std::chrono::milliseconds by);
    void advanceSeconds(double seconds);
    // Runs work due now (posted work and zero delays) without moving time.
    void runPending() { advance(std::chrono::milliseconds(0)); }
    // Changes the wall clock alone, as when the user sets the time; uptime is unaffected.
    void setWallTime(const QDateTime &time);

    // Number of scheduled items that have not run or been cancelled.
    int pendingCount() const;

private:
    struct Item
    {
        std::shared_ptr<ScheduledTask::State> state;
        std::function<void()> fn;
        std::chrono::nanoseconds interval{0};
    };
    using Key = std::pair<std::chrono::nanoseconds, std::uint64_t>;

    ScheduledTask schedule(std::chrono::nanoseconds due, std::chrono::nanoseconds interval, std::function<void()> fn);

    std::chrono::nanoseconds m_uptime{std::chrono::hours(100)};
    qint64 m_wallOffsetMs = 0;
    std::uint64_t m_sequence = 0;
    std::map<Key, Item> m_queue;
};
