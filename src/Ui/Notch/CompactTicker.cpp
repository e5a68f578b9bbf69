#include "Ui/Notch/CompactTicker.h"

#include "Base/Clock.h"
#include "Store/Store.h"

#include <QtCore/QDateTime>

#include <utility>

CompactTicker::CompactTicker(Store &store, std::function<void()> refresh)
    : m_store(store),
      m_refresh(std::move(refresh))
{
}

std::chrono::milliseconds CompactTicker::untilNextMinute(const QDateTime &now)
{
    const qint64 intoMinute = ((now.toMSecsSinceEpoch() % 60'000) + 60'000) % 60'000;
    return std::chrono::milliseconds(60'000 - intoMinute);
}

void CompactTicker::stop()
{
    m_tick.cancel();
    m_tickSeconds = 0;
}

void CompactTicker::update(const std::optional<CompactMode> &shown)
{
    int seconds = 0;
    if (shown) {
        const CompactMode &mode = *shown;
        const CompactPresence &presence = m_store.compactPresence();
        const TimerState &timer = presence.timer;
        const bool timerShown = mode == CompactMode::forActivity(CompactActivity::timer)
            || (mode == CompactMode::forActivity(CompactActivity::media) && presence.isVisible(CompactActivity::timer));
        if (timerShown && timer.running) {
            // The countdown redraws every second while it runs.
            seconds = 1;
        } else if (mode == CompactMode::forActivity(CompactActivity::clock) && !presence.hidesWhenIdle) {
            seconds = 30;
        }
    }
    if (seconds == m_tickSeconds && (seconds == 0 || m_tick.isActive())) {
        return;
    }
    m_tickSeconds = seconds;
    m_tick.cancel();
    if (seconds <= 0) {
        return;
    }
    // Cancelling the task (here, or when this goes) guarantees none of these runs afterwards.
    const auto every = [this, seconds] {
        return m_store.scheduler().every(std::chrono::seconds(seconds), std::chrono::milliseconds(seconds * 100),
                                         [this] { m_refresh(); });
    };
    if (seconds != 30) {
        m_tick = every();
        return;
    }
    // The clock's first tick lands on the next minute, so it never shows the previous minute
    // for up to half a minute; from there it ticks every 30 s on the minute and the half.
    m_tick = m_store.scheduler().after(untilNextMinute(m_store.clock().now()), [this, every] {
        m_tick = every();
        m_refresh();
    });
}
