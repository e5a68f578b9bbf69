#pragma once

#include "Base/Scheduler.h"
#include "Ui/Notch/PanelPresentation.h"

#include <chrono>
#include <functional>
#include <optional>

class Store;
class QDateTime;

// Wakes the collapsed panel for the rows that tell the time: every second while a running timer
// shows, on the minute and the half for the clock, not at all otherwise. Kept apart so the panel
// at rest wakes only for these.
//
// Main thread only. The store must outlive it; the refresh never runs once it is gone.
class CompactTicker final
{
public:
    CompactTicker(Store &store, std::function<void()> refresh);

    // mode: the compact mode on screen; none while the panel is hidden or expanded.
    void update(const std::optional<CompactMode> &mode);
    void stop();

    // When the clock row next redraws: the first tick on the next minute, then every 30 s.
    static std::chrono::milliseconds untilNextMinute(const QDateTime &now);

private:
    Store &m_store;
    std::function<void()> m_refresh;
    ScheduledTask m_tick;
    int m_tickSeconds = 0;
};
