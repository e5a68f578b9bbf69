/*
 * Turns uptime deadlines into scheduler delays in whole milliseconds, measured from the clock at
 * the moment of the call.
 */
#include "Store/UptimeDeadlines.h"

#include "Base/Clock.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

UptimeDeadlines::UptimeDeadlines(const Clock &clock, Scheduler &scheduler) : m_clock(clock), m_scheduler(scheduler) { }

UptimeDeadlines::Instant UptimeDeadlines::now() const { return m_clock.uptime(); }

UptimeDeadlines::Instant UptimeDeadlines::seconds(double value) { return Instant(std::llround(value * 1e9)); }

double UptimeDeadlines::toSeconds(Instant value) { return std::chrono::duration<double>(value).count(); }

ScheduledTask UptimeDeadlines::wakeAt(Instant deadline, std::function<void()> fn) const
{
    // Rounded up: the work never runs before its deadline.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
    // With 1.2 ms left the wait is 2 ms. A deadline already past gives a negative wait, raised to
    // 0, so late work is still scheduled.
    return m_scheduler.after(std::max(wait, 0ms), std::move(fn));
}
