/*
 * Shows the time left on its own copy of the timer record, worked out anew from the clock at each
 * redraw rather than counted down. The repeating tick only triggers redraws. Whether it runs
 * depends on visibility and the running flag, so followTicks() must follow each change of either.
 */
#include "Ui/Activities/TimerText.h"

#include "Base/Clock.h"
#include "Ui/Common/NotchStyle.h"

#include <QtCore/QPointer>

#include <chrono>

TimerText::TimerText(const TimerState &timer, const Clock &clock, Scheduler &scheduler, QWidget *parent)
    : QLabel(parent),
      m_timer(timer),
      m_clock(clock),
      m_scheduler(scheduler)
{
    setTextFormat(Qt::PlainText);
    // No tick is started yet: the label is not visible, and showEvent() does that.
    redraw();
}

QString TimerText::textFor(const TimerState &timer, const QDateTime &now)
{
    return NotchStyle::duration(timer.remainingAt(now));
}

void TimerText::setTimer(const TimerState &timer)
{
    if (timer == m_timer) {
        return;
    }
    m_timer = timer;
    redraw();
    followTicks();
}

void TimerText::redraw()
{
    const QString text = textFor(m_timer, m_clock.now());
    // Skips the label update and the accessibility change when the formatted text is the same.
    if (text != this->text()) {
        setText(text);
        setAccessibleName(text + QStringLiteral(" remaining"));
    }
}

void TimerText::followTicks()
{
    // Only a running countdown on screen wakes the program.
    const bool ticks = isVisible() && m_timer.running;
    if (!ticks) {
        m_tick.cancel();
        return;
    }
    // A running task serves a new record too, since redraw() reads m_timer afresh.
    if (m_tick.isActive()) {
        return;
    }
    const QPointer<TimerText> self(this);
    m_tick = m_scheduler.every(std::chrono::seconds(1), std::chrono::milliseconds(100), [self] {
        if (self) {
            self->redraw();
        }
    });
}

void TimerText::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    redraw();
    followTicks();
}

void TimerText::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    followTicks();
}
