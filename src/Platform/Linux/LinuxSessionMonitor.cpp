#include "Platform/Linux/LinuxSessionMonitor.h"

#include "Platform/Linux/LogindSession.h"
#include "Platform/Linux/ScreenSaverWatch.h"

LinuxSessionMonitor::LinuxSessionMonitor(LogindSession &logind, ScreenSaverWatch &screenSaver, QObject *parent)
    : SessionMonitor(parent),
      m_logind(logind),
      m_screenSaver(screenSaver)
{
    connect(&m_logind, &LogindSession::lockAnnounced, this, &SessionMonitor::screenLockAnnounced);
    connect(&m_screenSaver, &ScreenSaverWatch::activeChanged, this, [this](bool active) {
        // logind's own lock state wins where it has one.
        if (!m_logind.isLive() || !m_logind.lockedHint())
            Q_EMIT screenLockAnnounced(active);
    });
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

QString LinuxSessionMonitor::backend() const
{
    if (m_logind.isLive())
        return QStringLiteral("logind");
    if (m_screenSaver.isLive())
        return QStringLiteral("screensaver");
    return QStringLiteral("none");
}
