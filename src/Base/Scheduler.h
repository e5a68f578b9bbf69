#pragma once

#include <QtCore/QObject>

#include <chrono>
#include <functional>
#include <memory>

class Clock;

// Handle to work scheduled on the main thread. Move-only; cancelling or destroying it
// guarantees the work will not run afterwards.
class [[nodiscard]] ScheduledTask final
{
public:
    struct State
    {
        bool active = true;
        std::function<void()> cancel;
    };

    ScheduledTask() = default;
    explicit ScheduledTask(std::shared_ptr<State> state) : m_state(std::move(state)) { }
    ScheduledTask(ScheduledTask &&other) noexcept : m_state(std::move(other.m_state)) { }
    ScheduledTask &operator=(ScheduledTask &&other) noexcept;
    ScheduledTask(const ScheduledTask &) = delete;
    ScheduledTask &operator=(const ScheduledTask &) = delete;
    ~ScheduledTask() { cancel(); }

    void cancel();
    // True until the one-shot work has run or the task was cancelled.
    bool isActive() const { return m_state && m_state->active; }

private:
    std::shared_ptr<State> m_state;
};

// Delays, repeating timers and "later on the main thread", injectable so tests advance
// virtual time instead of sleeping.
class Scheduler
{
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler() = default;
    // Runs fn once after delay (a negative delay counts as zero).
    virtual ScheduledTask after(Duration delay, std::function<void()> fn) = 0;
    // Runs fn every interval until cancelled; tolerance lets the system coalesce wake-ups.
    virtual ScheduledTask every(Duration interval, Duration tolerance, std::function<void()> fn) = 0;
    // Runs fn on the main thread after the current work returns.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once a display frame until cancelled, on the beat the views' own animations keep,
    // so that everything moving in one frame is drawn together. Here: every 16 ms.
    virtual ScheduledTask everyFrame(std::function<void()> fn);

    // The display frame the default beat assumes: 60 frames a second.
    static constexpr Duration FrameInterval{16};
};

// Production scheduler on Qt timers. Long delays are chained in shorter waits and checked
// against the continuous clock, because QTimer takes int milliseconds and stops during sleep.
class QtScheduler final : public QObject, public Scheduler
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtScheduler)
public:
    explicit QtScheduler(const Clock &clock, QObject *parent = nullptr);

    ScheduledTask after(Duration delay, std::function<void()> fn) override;
    ScheduledTask every(Duration interval, Duration tolerance, std::function<void()> fn) override;
    void post(std::function<void()> fn) override;
    // On Qt's animation timer, which drives every running animation in one pass.
    ScheduledTask everyFrame(std::function<void()> fn) override;

    // Longest single QTimer wait before re-checking the deadline.
    static constexpr Duration MaxSingleWait{std::chrono::hours(1)};

private:
    void armOneShot(const std::shared_ptr<ScheduledTask::State> &state, std::chrono::nanoseconds deadline,
                    std::shared_ptr<std::function<void()>> fn);

    const Clock &m_clock;
};
