/*
 * Shows a timer's remaining time as label text and rewrites it once a second while the timer runs
 * and the label is visible. Text and ticking both derive from m_timer, the clock and visibility,
 * so setTimer(), showEvent() and hideEvent() each end in followTicks(). A paused or hidden label
 * holds no repeating task, and showing it redraws first to replace stale text.
 */
#include "Ui/Activities/MivoTimerText.h"

#include "Base/Clock.h"
#include "Ui/Common/MivoNotchStyle.h"

#include <QtCore/QPointer>

#include <chrono>

MivoTimerText::MivoTimerText(const MivoTimerState &timer, const Clock &clock, Scheduler &scheduler, QWidget *parent)
    : QLabel(parent),
      m_timer(timer),
      m_clock(clock),
      m_scheduler(scheduler)
{
    setTextFormat(Qt::PlainText);
    redraw();
}

QString MivoTimerText::textFor(const MivoTimerState &timer, const QDateTime &now)
{
    return MivoNotchStyle::duration(timer.remainingAt(now));
}

void MivoTimerText::setTimer(const MivoTimerState &timer)
{
    if (timer == m_timer) {
        return;
    }
    m_timer = timer;
    redraw();
    followTicks();
}

void MivoTimerText::redraw()
{
    const QString text = textFor(m_timer, m_clock.now());
    if (text != this->text()) {
        setText(text);
        setAccessibleName(text + QStringLiteral(" remaining"));
    }
}

void MivoTimerText::followTicks()
{
    // Only a running countdown on screen wakes the program.
    const bool ticks = isVisible() && m_timer.running;
    if (!ticks) {
        m_tick.cancel();
        return;
    }
    // The running task reads m_timer at each tick, so a changed timer needs no new task.
    if (m_tick.isActive()) {
        return;
    }
    const QPointer<MivoTimerText> self(this);
    m_tick = m_scheduler.every(std::chrono::seconds(1), std::chrono::milliseconds(100), [self] {
        if (self) {
            self->redraw();
        }
    });
}

void MivoTimerText::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    redraw();
    followTicks();
}

void MivoTimerText::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    followTicks();
}
