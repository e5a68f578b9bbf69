#pragma once

#include "Platform/SessionMonitor.h"

class SimulationScenario;

// In-memory session information. Starts as an active, logged-in console session with the
// screen unlocked.
class SimulatedSessionMonitor final : public SessionMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedSessionMonitor)
public:
    explicit SimulatedSessionMonitor(QObject *parent = nullptr);

    std::optional<SessionInfo> currentSession() const override { return m_session; }
    // True unless set otherwise: the simulated desktop shows windows over its lock screen.
    bool showsWindowsAboveLockScreen() const override { return m_windowsAboveLockScreen; }
    // A desktop whose lock screen covers every window (tests); read afresh by every reader.
    void setShowsWindowsAboveLockScreen(bool shows) { m_windowsAboveLockScreen = shows; }

    // Replaces what the system reports (none: no session information at all) and announces
    // what changed, as the system would: consoleSessionActiveChanged when the session became
    // or stopped being the active console session, then screenLockAnnounced when the lock
    // flag is present and differs from before. Setting an equal value announces nothing.
    void setSession(std::optional<SessionInfo> session);
    // Changes the lock flag alone (none removes it).
    void setScreenLocked(std::optional<bool> locked);

    // Registers the "session" member: an object with "onConsole", "loginDone" and
    // "screenLocked" (each true, false or null for "not reported"; a key left out keeps its
    // value), or null for "no session information".
    void registerScenarioMember(SimulationScenario &scenario);

Q_SIGNALS:
    // The session became (true) or stopped being (false) the active console session. The
    // simulated host turns this into the workspace's session notifications.
    void consoleSessionActiveChanged(bool active);

private:
    std::optional<SessionInfo> m_session;
    bool m_windowsAboveLockScreen = true;
};
