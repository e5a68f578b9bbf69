#pragma once

#include "Platform/SessionMonitor.h"

class LogindSession;
class ScreenSaverWatch;

// The session and its lock from logind, with the desktop's screen saver as the fallback where
// logind has no session for this process. With neither the session counts as the user's, its
// lock unknown until a lock notice arrives.
class LinuxSessionMonitor final : public SessionMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxSessionMonitor)
public:
    // Both must outlive the monitor.
    LinuxSessionMonitor(LogindSession &logind, ScreenSaverWatch &screenSaver, QObject *parent = nullptr);

    std::optional<SessionInfo> currentSession() const override;
    // False: an X11 desktop's screen locker grabs the keyboard and pointer and covers the
    // screen with a window of its own that no other program's window may rise above, and a
    // Wayland compositor shows nothing but its own lock surface.
    bool showsWindowsAboveLockScreen() const override { return false; }
    // "logind", "screensaver" or "none".
    QString backend() const;

private:
    LogindSession &m_logind;
    ScreenSaverWatch &m_screenSaver;
};
