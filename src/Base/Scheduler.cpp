/*
 * Runs callbacks on Qt's event loop: once after a delay, at an interval, per frame, or as soon as
 * the current work returns. Apart from posted work, each is tied to a shared State that the
 * returned ScheduledTask keeps alive. Timer and frame callbacks hold that State only weakly and
 * check `active` before calling out, so dropping the handle silences them. The State's cancel
 * function disposes of the Qt object, which is otherwise a child of the scheduler.
 */
#include "Base/Scheduler.h"

#include "Base/Clock.h"

#include <QtCore/QAbstractAnimation>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <limits>

ScheduledTask &ScheduledTask::operator=(ScheduledTask &&other) noexcept
{
    if (this != &other) {
        // The old work must be cancelled before its state is replaced, or its timer would keep
        // ticking with nothing to call.
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void ScheduledTask::cancel()
{
    if (!m_state)
        return;
    // Emptying the handle first makes a repeated or nested cancel() return at once.
    auto state = std::move(m_state);
    if (state->active) {
        state->active = false;
        if (state->cancel)
            std::exchange(state->cancel, nullptr)();
    }
}

namespace {

// An animation without end that calls out on every tick of Qt's animation timer.
class FrameBeat final : public QAbstractAnimation
{
public:
    FrameBeat(std::function<void()> fn, QObject *parent) : QAbstractAnimation(parent), m_fn(std::move(fn)) { }
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int time) override
    {
        // Time 0 is start() itself, before the first frame.
        if (time > 0 && m_fn)
            m_fn();
    }

private:
    std::function<void()> m_fn;
};

} // namespace

ScheduledTask Scheduler::everyFrame(std::function<void()> fn)
{
    return every(FrameInterval, Duration::zero(), std::move(fn));
}

QtScheduler::QtScheduler(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) { }

ScheduledTask QtScheduler::after(Duration delay, std::function<void()> fn)
{
    auto state = std::make_shared<ScheduledTask::State>();
    // The deadline is absolute, so chained waits do not add up their delays.
    const auto deadline = m_clock.uptime() + std::max(delay, Duration::zero());
    armOneShot(state, deadline, std::make_shared<std::function<void()>>(std::move(fn)));
    return ScheduledTask(state);
}

void QtScheduler::armOneShot(const std::shared_ptr<ScheduledTask::State> &state, std::chrono::nanoseconds deadline,
                             std::shared_ptr<std::function<void()>> fn)
{
    using namespace std::chrono;
    // Rounds up, so 1.2 ms left waits 2 ms instead of waking early. The clamp turns a passed
    // deadline into 0 and splits 150 minutes into waits of 60, 60 and 30.
    const auto left = duration_cast<milliseconds>(ceil<milliseconds>(deadline - m_clock.uptime()));
    const auto wait = std::clamp(left, Duration::zero(), MaxSingleWait);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QTimer> guard(timer);
    state->cancel = [guard] {
        if (guard)
            guard->deleteLater();
    };
    std::weak_ptr<ScheduledTask::State> weak = state;
    connect(timer, &QTimer::timeout, this, [this, weak, deadline, fn, timer] {
        timer->deleteLater();
        auto live = weak.lock();
        if (!live || !live->active)
            return;
        // Waking before the deadline starts another wait with a new timer, whose cancel function
        // replaces this one's in the same state.
        if (m_clock.uptime() < deadline) {
            armOneShot(live, deadline, fn);
            return;
        }
        // Marked finished before the call, so fn sees an inactive task and may drop or reassign
        // its own handle.
        live->active = false;
        live->cancel = nullptr;
        (*fn)();
    });
    timer->start(static_cast<int>(wait.count()));
}

ScheduledTask QtScheduler::every(Duration interval, Duration tolerance, std::function<void()> fn)
{
    auto state = std::make_shared<ScheduledTask::State>();
    auto *timer = new QTimer(this);
    // Coarse timers may fire up to 5% late, which is the tolerance Qt offers.
    timer->setTimerType(tolerance > Duration::zero() ? Qt::CoarseTimer : Qt::PreciseTimer);
    QPointer<QTimer> guard(timer);
    state->cancel = [guard] {
        if (guard)
            guard->deleteLater();
    };
    std::weak_ptr<ScheduledTask::State> weak = state;
    connect(timer, &QTimer::timeout, this, [weak, fn = std::move(fn)] {
        auto live = weak.lock();
        if (live && live->active)
            fn();
    });
    timer->start(
        static_cast<int>(std::clamp(interval, Duration(1), Duration(std::numeric_limits<int>::max())).count()));
    return ScheduledTask(state);
}

void QtScheduler::post(std::function<void()> fn)
{
    // Queued even when called on the scheduler's own thread, so fn does not run inside post().
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

ScheduledTask QtScheduler::everyFrame(std::function<void()> fn)
{
    auto state = std::make_shared<ScheduledTask::State>();
    std::weak_ptr<ScheduledTask::State> weak = state;
    auto *beat = new FrameBeat(
        [weak, fn = std::move(fn)] {
            auto live = weak.lock();
            if (live && live->active)
                fn();
        },
        this);
    QPointer<FrameBeat> guard(beat);
    state->cancel = [guard] {
        if (guard) {
            // Stops the ticks immediately but defers deletion, because fn may cancel from within
            // the animation's own tick.
            guard->stop();
            guard->deleteLater();
        }
    };
    beat->start();
    return ScheduledTask(state);
}
