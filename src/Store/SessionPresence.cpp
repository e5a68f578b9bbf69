/*
 * Keeps a remembered view of the login session and of the displays' sleep, fed by workspace
 * notices and by reads of the session monitor. Without a workspace no notices arrive, so the
 * session flag then changes only through refresh(), and the sleep flag stays false.
 */
#include "Store/SessionPresence.h"

#include "Models/SystemState.h"
#include "Platform/Platform.h"
#include "Platform/SessionMonitor.h"
#include "Platform/Workspace.h"
#include "Services/System/SystemController.h"

#include <optional>

SessionPresence::SessionPresence(const Platform &platform, const SystemController &system, QObject *parent)
    : QObject(parent),
      m_session(platform.session),
      m_system(system)
{
    if (Workspace *workspace = platform.workspace) {
        connect(workspace, &Workspace::sessionDidResignActive, this, [this] {
            // Set without asking the monitor: the notice settles it, whereas becoming active is
            // confirmed by a read in refresh().
            m_sessionActive = false;
            Q_EMIT sessionResigned();
        });
        connect(workspace, &Workspace::sessionDidBecomeActive, this, [this] {
            refresh();
            Q_EMIT sessionBecameActive();
        });
        // Either sleep hides what is on the displays; a wake from either shows it again.
        const auto asleep = [this] {
            m_screensAsleep = true;
            Q_EMIT screensSlept();
        };
        const auto awake = [this] {
            m_screensAsleep = false;
            Q_EMIT screensWoke();
        };
        connect(workspace, &Workspace::screensDidSleep, this, asleep);
        connect(workspace, &Workspace::willSleep, this, asleep);
        connect(workspace, &Workspace::screensDidWake, this, awake);
        connect(workspace, &Workspace::didWake, this, awake);
    }
    // Without this first read the session would count as away until the next refresh.
    refresh();
}

SessionPresence::~SessionPresence() = default;

bool SessionPresence::currentSessionIsActive() const
{
    const std::optional<SessionInfo> session = m_session ? m_session->currentSession() : std::nullopt;
    // With no monitor or no session to report, the answer is false, which counts as away.
    return session && session->isActiveConsoleSession();
}

bool SessionPresence::sessionReportsLocked() const
{
    const std::optional<SessionInfo> session = m_session ? m_session->currentSession() : std::nullopt;
    return session && session->reportsLocked();
}

void SessionPresence::refresh() { m_sessionActive = currentSessionIsActive(); }

bool SessionPresence::isLocked() const { return m_system.state().isLocked; }
