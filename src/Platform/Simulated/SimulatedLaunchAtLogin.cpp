/*
 * Keeps a login item's state in memory and lets code or a scenario change it. Registering and
 * unregistering count the call, then either return the configured failure or move the status
 * silently, whereas setStatus() announces a change through statusChanged. The scenario member
 * parses into copies first and writes them back in a separate apply step that ends in setStatus(),
 * so a scenario edit is seen as an outside change.
 */
#include "Platform/Simulated/SimulatedLaunchAtLogin.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QPointer>

SimulatedLaunchAtLogin::SimulatedLaunchAtLogin(QObject *parent) : LaunchAtLogin(parent) { }

std::optional<CodedError> SimulatedLaunchAtLogin::registerLoginItem()
{
    // Counted before the failure check, so a refused attempt shows in registerCount() too.
    ++m_registerCount;
    if (m_registerFailure)
        return CodedError{SimulationScenario::errorDomain(), FailureCode, *m_registerFailure};
    // The application asked for this change, so it is not announced as an outside change.
    m_status = LoginItemStatus::enabled;
    return std::nullopt;
}

std::optional<CodedError> SimulatedLaunchAtLogin::unregisterLoginItem()
{
    ++m_unregisterCount;
    if (m_unregisterFailure)
        return CodedError{SimulationScenario::errorDomain(), FailureCode, *m_unregisterFailure};
    // Written directly, not through setStatus(), so the application's own request raises no
    // statusChanged.
    m_status = LoginItemStatus::notRegistered;
    return std::nullopt;
}

void SimulatedLaunchAtLogin::setStatus(LoginItemStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

namespace {

// An absent key leaves *out untouched and null clears it. Text is stored untrimmed; blank text or
// another type returns false with *error set.
bool readFailure(const QJsonObject &object, const QString &key, std::optional<QString> *out, QString *error)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return true;
    if (found->isNull()) {
        out->reset();
        return true;
    }
    if (!found->isString() || found->toString().trimmed().isEmpty()) {
        *error = QStringLiteral("\"%1\" must be a non-empty text or null").arg(key);
        return false;
    }
    *out = found->toString();
    return true;
}

} // namespace

void SimulatedLaunchAtLogin::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedLaunchAtLogin> self(this);
    scenario.addObjectMember(
        QStringLiteral("loginItem"), this,
        {QStringLiteral("status"), QStringLiteral("registerError"), QStringLiteral("unregisterError")},
        [self](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            // Starting from the current values is how a key that is left out keeps its setting.
            auto status = self->m_status;
            auto registerFailure = self->m_registerFailure;
            auto unregisterFailure = self->m_unregisterFailure;
            QString error;
            if (!SimulationScenario::readChoice(object, QStringLiteral("status"), LoginItemStatusTexts, &status, &error)
                || !readFailure(object, QStringLiteral("registerError"), &registerFailure, &error)
                || !readFailure(object, QStringLiteral("unregisterError"), &unregisterFailure, &error))
                return Parsed::failure(error);
            return Parsed::ok([self, status, registerFailure, unregisterFailure] {
                if (!self)
                    return;
                // The failures go in before the status, so a directly connected statusChanged
                // handler that registers again already meets the new ones.
                self->m_registerFailure = registerFailure;
                self->m_unregisterFailure = unregisterFailure;
                self->setStatus(status);
            });
        });
}
