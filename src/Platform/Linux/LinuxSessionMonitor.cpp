#include "Platform/Linux/LinuxSessionMonitor.h"

#include "Platform/Linux/LogindSession.h"
#include "Platform/Linux/ScreenSaverWatch.h"

#include <utility>

LinuxSessionMonitor::LinuxSessionMonitor(LogindSession &logind, ScreenSaverWatch &screenSaver, Scheduler &scheduler,
                                         QObject *parent)
    : SessionMonitor(parent),
      m_logind(logind),
      m_screenSaver(screenSaver),
      m_scheduler(scheduler)
{
    connect(&m_logind, &LogindSession::lockAnnounced, this, &LinuxSessionMonitor::announce);
    connect(&m_screenSaver, &ScreenSaverWatch::activeChanged, this, [this](bool active) {
        // logind's own lock state wins where it has one.
        if (!m_logind.isLive() || !m_logind.lockedHint())
            announce(active);
    });
}

void LinuxSessionMonitor::announce(bool locked)
{
    m_pending = locked;
    // Within the quiet time the newest state waits for its end.
    if (!m_quiet.isActive())
        deliver();
}

void LinuxSessionMonitor::deliver()
{
    if (!m_pending)
        return;
    const bool locked = *std::exchange(m_pending, std::nullopt);
    // The task is cancelled with the monitor, so it never runs after it.
    m_quiet = m_scheduler.after(Quiet, [this] { deliver(); });
    Q_EMIT screenLockAnnounced(locked);
}

std::optional<SessionInfo> LinuxSessionMonitor::currentSession() const
{
    SessionInfo info;
    if (m_logind.isLive()) {
        info.onConsole = m_logind.active();
        info.loginDone = true;
        info.screenLocked = m_logind.lockedHint();
        if (!info.screenLocked)
            info.screenLocked = m_screenSaver.active();
        return info;
    }
    if (m_screenSaver.isLive()) {
        // A screen saver answering on the session bus means a graphical session the user is in.
        info.onConsole = true;
        info.loginDone = true;
        info.screenLocked = m_screenSaver.active();
        return info;
    }
    // Neither answers (a desktop started without logind and without a screen saver): the
    // program runs on the user's display, so the session is theirs; only the lock is unknown
    // until a lock notice arrives. Hiding the panel for good there would help no one.
    info.onConsole = true;
    info.loginDone = true;
    return info;
}

QString LinuxSessionMonitor::lockUnknownReason() const
{
    if (m_logind.isLive() && m_logind.lockedHint())
        return {};
    if (m_screenSaver.isLive())
        return {};
    if (m_logind.isLive())
        return QStringLiteral("logind gives no lock hint for this session and no screen saver answers on the session "
                              "bus; the next lock or unlock will tell.");
    return QStringLiteral("Neither logind nor a screen saver answers on the bus.");
}

QString LinuxSessionMonitor::backend() const
{
    if (m_logind.isLive())
        return QStringLiteral("logind");
    if (m_screenSaver.isLive())
        return QStringLiteral("screensaver");
    return QStringLiteral("none");
}
