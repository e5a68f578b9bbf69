#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QRectF>

#include <chrono>
#include <functional>

class Clock;

// Moves a frame from one rectangle to another over a duration along a timing curve, one step
// per display frame. Runs on the Scheduler, so virtual time drives it in tests. Starting a new
// animation replaces the running one, whose completion then never runs.
class PanelFrameAnimation final
{
public:
    using Apply = std::function<void(const QRectF &frame)>;

    // clock and scheduler must outlive the animation.
    PanelFrameAnimation(const Clock &clock, Scheduler &scheduler);
    ~PanelFrameAnimation() = default;
    PanelFrameAnimation(const PanelFrameAnimation &) = delete;
    PanelFrameAnimation &operator=(const PanelFrameAnimation &) = delete;

    // Applies `from` at once, then steps towards `to`; applies `to` exactly at the end and then
    // calls finished. A duration of 0 or less applies `to` at once and calls finished.
    void start(const QRectF &from, const QRectF &to, double seconds, const QEasingCurve &curve, Apply apply,
               std::function<void()> finished);
    // Stops where it is; finished is not called.
    void stop();
    bool isRunning() const { return m_ticker.isActive(); }

    // The frame at a progress from 0 to 1 of the curve's value (which may overshoot).
    static QRectF interpolated(const QRectF &from, const QRectF &to, double value);

    // Time between steps: one display frame (the scheduler's frame beat).
    static constexpr std::chrono::milliseconds StepInterval = Scheduler::FrameInterval;

private:
    void step();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    ScheduledTask m_ticker;
    QRectF m_from;
    QRectF m_to;
    std::chrono::nanoseconds m_startedAt{0};
    std::chrono::nanoseconds m_duration{0};
    QEasingCurve m_curve;
    Apply m_apply;
    std::function<void()> m_finished;
};
