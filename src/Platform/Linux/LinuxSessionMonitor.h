#pragma once

#include "Base/Scheduler.h"
#include "Platform/SessionMonitor.h"

#include <optional>

class LogindSession;
class ScreenSaverWatch;

// The session and its lock from logind, with the desktop's screen saver as the fallback where
// logind has no session for this process. With neither the session counts as the user's, its
// lock unknown until a lock notice arrives. A change of the lock is announced at once; further
// changes within a short quiet time after it are announced together, as their newest state, when
// it ends: a session locked and unlocked hundreds of times a second costs a few announcements.
class LinuxSessionMonitor final : public SessionMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxSessionMonitor)
public:
    // All three must outlive the monitor.
    LinuxSessionMonitor(LogindSession &logind, ScreenSaverWatch &screenSaver, Scheduler &scheduler,
                        QObject *parent = nullptr);

    std::optional<SessionInfo> currentSession() const override;
    // False: an X11 desktop's screen locker grabs the keyboard and pointer and covers the
    // screen with a window of its own that no other program's window may rise above, and a
    // Wayland compositor shows nothing but its own lock surface.
    bool showsWindowsAboveLockScreen() const override { return false; }
    QString lockUnknownReason() const override;
    // "logind", "screensaver" or "none".
    QString backend() const;

    // The quiet time after an announcement.
    static constexpr Scheduler::Duration Quiet{100};

private:
    void announce(bool locked);
    void deliver();

    LogindSession &m_logind;
    ScreenSaverWatch &m_screenSaver;
    Scheduler &m_scheduler;
    // Runs while the quiet time lasts.
    ScheduledTask m_quiet;
    // The newest state not announced yet.
    std::optional<bool> m_pending;
};
