#pragma once

#include <QtCore/QObject>

struct Platform;
class SessionMonitor;
class SystemController;
class Workspace;

// Whether someone is at this login session, as one gate for the store and the panels: the
// session is the active console session (it owns the console and login is done), the screen's
// lock, and whether the displays sleep. It follows the workspace's notices of session switches
// and sleep and passes each on once its own state follows it, so every receiver reads the new
// state. Anything the system does not confirm counts as away: the safe side. Main thread only.
class SessionPresence final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionPresence)
public:
    // The session monitor, the workspace (either may be null) and `system` must outlive it.
    // Reads the session once.
    SessionPresence(const Platform &platform, const SystemController &system, QObject *parent = nullptr);
    ~SessionPresence() override;

    // The session was the active console session when last checked: by refresh() or by a
    // notice of the workspace.
    bool sessionActive() const { return m_sessionActive; }
    // Reads the session again: whether it is the active console session now.
    bool currentSessionIsActive() const;
    // The session's own lock flag, read now; it can tell of a lock before the system controller does.
    bool sessionReportsLocked() const;
    // Checks the session again and remembers the answer.
    void refresh();
    // The displays or the machine went to sleep and have not woken since.
    bool screensAsleep() const { return m_screensAsleep; }
    // The screen is locked, as the system controller last read it.
    bool isLocked() const;

    // The store's gate for private content and presentation: active as last checked, unlocked.
    bool isActiveAndUnlocked() const { return m_sessionActive && !isLocked(); }
    // The panels' gate: active as last checked and as read now, with the displays awake. Locking
    // is left to the caller: the notch panels leave on it, the lock-screen widgets come with it.
    bool isPresent() const { return m_sessionActive && !m_screensAsleep && currentSessionIsActive(); }

Q_SIGNALS:
    // Each notice of the workspace, passed on after the state above follows it.
    void sessionResigned();
    void sessionBecameActive();
    void screensSlept();
    void screensWoke();

private:
    const SessionMonitor *m_session;
    const SystemController &m_system;
    bool m_sessionActive = false;
    bool m_screensAsleep = false;
};
