/*
 * Fills the lock fields of a snapshot, together with a message that explains an unknown state.
 * `read` derives them from the current session, while `confirm` and `invalidate` apply an event to
 * the same fields. `isLocked` counts only while `lockStateKnown` is set: the paths that lose the
 * state leave its old value in place.
 */
#include "Services/System/SystemLockState.h"

#include "Platform/SessionMonitor.h"
#include "Services/System/SystemAudioEvidence.h"

namespace {

const QString LockArea = QStringLiteral("lock");

} // namespace

bool SystemLockState::hasActiveLoginSession() const
{
    if (!m_session)
        return false;
    const std::optional<SessionInfo> session = m_session->currentSession();
    return session && session->isActiveConsoleSession();
}

void SystemLockState::read(SystemState &next, bool privateAPIs) const
{
    // Declared before the first check so that its scope spans each early return.
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("lock"));
    if (!privateAPIs) {
        next.lockStateKnown = false;
        next.capabilityMessages.insert(
            LockArea, QStringLiteral("Lock state monitoring requires the private integrations setting."));
        return;
    }
    // A null monitor yields no session and returns below, so `m_session` can be used without a
    // check after that.
    const std::optional<SessionInfo> session = m_session ? m_session->currentSession() : std::nullopt;
    if (!session || !session->isActiveConsoleSession()) {
        next.lockStateKnown = false;
        next.capabilityMessages.insert(LockArea,
                                       QStringLiteral("Lock state is unknown outside the active, logged-in session."));
        return;
    }
    // Tests whether the flag is present, not its value: a present false means known to be
    // unlocked.
    if (session->screenLocked) {
        next.isLocked = *session->screenLocked;
        next.lockStateKnown = true;
        next.capabilityMessages.remove(LockArea);
        return;
    }
    // Without a lock flag a state confirmed earlier stands; otherwise wait for an announcement,
    // saying why in the desktop's words where it gives them.
    if (!next.lockStateKnown) {
        const QString reason = m_session->lockUnknownReason();
        next.capabilityMessages.insert(
            LockArea,
            reason.isEmpty()
                ? QStringLiteral("Initial lock state is unknown; waiting for a screen lock/unlock notification.")
                : reason);
    }
}

void SystemLockState::confirm(SystemState &next, bool locked)
{
    next.isLocked = locked;
    next.lockStateKnown = true;
    next.capabilityMessages.remove(LockArea);
}

void SystemLockState::invalidate(SystemState &next)
{
    next.lockStateKnown = false;
    next.capabilityMessages.insert(LockArea,
                                   QStringLiteral("Lock state must be confirmed again after a session transition."));
}
