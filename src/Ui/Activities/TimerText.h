#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"

#include <QtWidgets/QLabel>

class Clock;

// A countdown: the timer's remaining time now in the duration form ("4:07"), redrawn every
// second while the timer runs and still while it is paused. Font and colour come from the
// caller.
class TimerText final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerText)

public:
    // The clock and scheduler must outlive the view.
    TimerText(const TimerState &timer, const Clock &clock, Scheduler &scheduler, QWidget *parent = nullptr);

    const TimerState &timer() const { return m_timer; }
    void setTimer(const TimerState &timer);

    static QString textFor(const TimerState &timer, const QDateTime &now);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void redraw();
    void followTicks();

    TimerState m_timer;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    ScheduledTask m_tick;
};
