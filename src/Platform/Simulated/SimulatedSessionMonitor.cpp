/*
 * Holds an optional session record and turns differences between the old and new record into
 * signals. The lock setter and the "session" scenario member both go through setSession(), so the
 * comparison is made in one place. Signals go out after the new record is stored, console activity
 * before the lock.
 */
#include "Platform/Simulated/SimulatedSessionMonitor.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QPointer>

namespace {

// The lock flag as a session reports it; absent without session information or without the flag.
enum class LockReport { absent, unlocked, locked };

LockReport lockReport(const std::optional<SessionInfo> &session)
{
    if (!session || !session->screenLocked)
        return LockReport::absent;
    return *session->screenLocked ? LockReport::locked : LockReport::unlocked;
}

} // namespace

SimulatedSessionMonitor::SimulatedSessionMonitor(QObject *parent)
    : SessionMonitor(parent),
      m_session(SessionInfo{true, true, false})
{
}

// No session information counts as an inactive console session, so dropping an active one
// announces false.
void SimulatedSessionMonitor::setSession(std::optional<SessionInfo> session)
{
    if (session == m_session)
        return;
    // Both old values must be taken before the record is overwritten.
    const bool wasActive = m_session && m_session->isActiveConsoleSession();
    const LockReport oldLock = lockReport(m_session);
    m_session = session;

    const bool isActive = m_session && m_session->isActiveConsoleSession();
    const LockReport newLock = lockReport(m_session);
    if (wasActive != isActive)
        Q_EMIT consoleSessionActiveChanged(isActive);
    // A flag that disappears is not announced. Going from locked to absent and back to locked
    // therefore announces the lock a second time.
    if (newLock != LockReport::absent && newLock != oldLock)
        Q_EMIT screenLockAnnounced(newLock == LockReport::locked);
}

void SimulatedSessionMonitor::setScreenLocked(std::optional<bool> locked)
{
    // Without a session, this creates one whose other fields have their defaults.
    auto session = m_session.value_or(SessionInfo{});
    session.screenLocked = locked;
    setSession(session);
}

void SimulatedSessionMonitor::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedSessionMonitor> self(this);
    scenario.addObjectMember(
        QStringLiteral("session"), this,
        {QStringLiteral("onConsole"), QStringLiteral("loginDone"), QStringLiteral("screenLocked")},
        [self](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            // Keys left out keep the current value; from "no session information" they start absent.
            auto session = self->m_session.value_or(SessionInfo{});
            QString error;
            if (!SimulationScenario::readOptionalBool(object, QStringLiteral("onConsole"), &session.onConsole, &error)
                || !SimulationScenario::readOptionalBool(object, QStringLiteral("loginDone"), &session.loginDone,
                                                         &error)
                || !SimulationScenario::readOptionalBool(object, QStringLiteral("screenLocked"), &session.screenLocked,
                                                         &error))
                return Parsed::failure(error);
            // Applying is deferred until parsing has succeeded, and does nothing if the monitor is
            // gone by then.
            return Parsed::ok([self, session] {
                if (self)
                    self->setSession(session);
            });
        },
        [self] { self->setSession(std::nullopt); });
}
