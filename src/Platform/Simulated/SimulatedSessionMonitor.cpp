#include "Platform/Simulated/SimulatedSessionMonitor.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QPointer>

SimulatedSessionMonitor::SimulatedSessionMonitor(QObject *parent)
    : SessionMonitor(parent),
      m_session(SessionInfo{true, true, false})
{
}

void SimulatedSessionMonitor::setSession(std::optional<SessionInfo> session)
{
    if (session == m_session)
        return;
    const bool wasActive = m_session && m_session->isActiveConsoleSession();
    const std::optional<bool> oldLock = m_session ? m_session->screenLocked : std::nullopt;
    m_session = session;

    const bool isActive = m_session && m_session->isActiveConsoleSession();
    const std::optional<bool> newLock = m_session ? m_session->screenLocked : std::nullopt;
    if (wasActive != isActive)
        Q_EMIT consoleSessionActiveChanged(isActive);
    if (newLock && newLock != oldLock)
        Q_EMIT screenLockAnnounced(*newLock);
}

void SimulatedSessionMonitor::setScreenLocked(std::optional<bool> locked)
{
    auto session = m_session.value_or(SessionInfo{});
    session.screenLocked = locked;
    setSession(session);
}

void SimulatedSessionMonitor::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedSessionMonitor> self(this);
    scenario.addMember(QStringLiteral("session"), [self](const QJsonValue &value, QStringList *unknownKeys) {
        using Parsed = SimulationScenario::Parsed;
        if (!self)
            return Parsed::ok({});
        if (value.isNull())
            return Parsed::ok([self] {
                if (self)
                    self->setSession(std::nullopt);
            });
        if (!value.isObject())
            return Parsed::failure(QStringLiteral("must be an object or null"));
        const auto object = value.toObject();
        SimulationScenario::collectUnknownKeys(
            object, {QStringLiteral("onConsole"), QStringLiteral("loginDone"), QStringLiteral("screenLocked")}, {},
            unknownKeys);
        // Keys left out keep the current value; from "no session information" they start absent.
        auto session = self->m_session.value_or(SessionInfo{});
        QString error;
        if (!SimulationScenario::readOptionalBool(object, QStringLiteral("onConsole"), &session.onConsole, &error)
            || !SimulationScenario::readOptionalBool(object, QStringLiteral("loginDone"), &session.loginDone, &error)
            || !SimulationScenario::readOptionalBool(object, QStringLiteral("screenLocked"), &session.screenLocked,
                                                     &error))
            return Parsed::failure(error);
        return Parsed::ok([self, session] {
            if (self)
                self->setSession(session);
        });
    });
}
