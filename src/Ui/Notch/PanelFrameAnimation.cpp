/*
 * Interpolates a rectangle against the clock and hands each result to a callback. start() stores
 * the run and hooks step() to the scheduler's frame beat. Each step takes its progress from the
 * elapsed time, not from a count of ticks, so late frames do not lengthen the run. The last step
 * clears the run through stop() before making the closing calls.
 */
#include "Ui/Notch/PanelFrameAnimation.h"

#include "Base/Clock.h"

#include <algorithm>
#include <cmath>

PanelFrameAnimation::PanelFrameAnimation(const Clock &clock, Scheduler &scheduler)
    : m_clock(clock),
      m_scheduler(scheduler)
{
}

void PanelFrameAnimation::start(const QRectF &from, const QRectF &to, double seconds, const QEasingCurve &curve,
                                Apply apply, std::function<void()> finished)
{
    stop();
    // Written as a negation so that NaN lands here as well, along with zero, negative and infinite
    // durations.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        if (apply) {
            apply(to);
        }
        if (finished) {
            finished();
        }
        return;
    }
    m_from = from;
    m_to = to;
    m_curve = curve;
    m_apply = std::move(apply);
    m_finished = std::move(finished);
    m_startedAt = m_clock.uptime();
    m_duration = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    if (m_apply) {
        m_apply(from);
    }
    // On the beat of the content's fades, so a frame's new size and opacity are drawn at once.
    m_ticker = m_scheduler.everyFrame([this] { step(); });
}

void PanelFrameAnimation::stop()
{
    m_ticker.cancel();
    m_apply = nullptr;
    m_finished = nullptr;
}

QRectF PanelFrameAnimation::interpolated(const QRectF &from, const QRectF &to, double value)
{
    // From 100 to 200 a value of 0.5 gives 150 and 1.1 gives 210, past the target.
    const auto mix = [value](double a, double b) { return a + (b - a) * value; };
    return QRectF(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                  mix(from.height(), to.height()));
}

void PanelFrameAnimation::step()
{
    const auto elapsed = m_clock.uptime() - m_startedAt;
    const double progress = std::clamp(
        std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(m_duration), 0.0, 1.0);
    // Taken before calling out: either callback may start a new animation or destroy this one.
    Apply apply = m_apply;
    if (progress < 1) {
        if (apply) {
            apply(interpolated(m_from, m_to, m_curve.valueForProgress(progress)));
        }
        return;
    }
    // Moved out first because stop() clears both callbacks. Stopping before they are called means
    // a run started inside one of them is not cancelled here.
    std::function<void()> finished = std::move(m_finished);
    const QRectF to = m_to;
    stop();
    if (apply) {
        apply(to);
    }
    if (finished) {
        finished();
    }
}
