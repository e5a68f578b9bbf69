/*
 * Forwards timer commands to the activity timer and repeats both of its signals separately, so
 * listeners can tell them apart. The length given to start() is passed on unchecked, which leaves
 * the handling of zero or negative seconds to the timer.
 */
#include "Store/StoreTimerPanel.h"

#include "Services/Activities/ActivityTimer.h"

StoreTimerPanel::StoreTimerPanel(ActivityTimer &timer, QObject *parent) : TimerPanel(parent), m_timer(timer)
{
    connect(&m_timer, &ActivityTimer::objectWillChange, this, &TimerPanel::objectWillChange);
    connect(&m_timer, &ActivityTimer::timerChanged, this, &TimerPanel::timerChanged);
}

const TimerState &StoreTimerPanel::state() const { return m_timer.state(); }

quint64 StoreTimerPanel::clockRevision() const { return m_timer.clockRevision(); }

void StoreTimerPanel::start(double seconds) { m_timer.start(seconds); }

void StoreTimerPanel::pause() { m_timer.pause(); }

void StoreTimerPanel::resume() { m_timer.resume(); }

void StoreTimerPanel::cancel() { m_timer.cancel(); }
