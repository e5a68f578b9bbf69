#pragma once

#include "Platform/LaunchAtLogin.h"

class SimulationScenario;

// In-memory login item. Starts not registered. Registering makes it enabled and
// unregistering makes it not registered, unless a failure was set for that call.
class SimulatedLaunchAtLogin final : public LaunchAtLogin
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedLaunchAtLogin)
public:
    explicit SimulatedLaunchAtLogin(QObject *parent = nullptr);

    LoginItemStatus status() const override { return m_status; }
    std::optional<CodedError> registerLoginItem() override;
    std::optional<CodedError> unregisterLoginItem() override;

    // A change made outside the application (statusChanged on a change).
    void setStatus(LoginItemStatus status);
    // The description of the error the next registrations (or unregistrations) fail with;
    // none lets them succeed.
    void setRegisterFailure(std::optional<QString> description) { m_registerFailure = std::move(description); }
    void setUnregisterFailure(std::optional<QString> description) { m_unregisterFailure = std::move(description); }

    int registerCount() const { return m_registerCount; }
    int unregisterCount() const { return m_unregisterCount; }

    // The code of simulated failures (domain SimulationScenario::errorDomain()).
    static constexpr int FailureCode = 1;

    // Registers the "loginItem" member: an object with "status" (a status name) and
    // "registerError" / "unregisterError" (the failure text, or null for success); a key left
    // out keeps its value.
    void registerScenarioMember(SimulationScenario &scenario);

private:
    LoginItemStatus m_status = LoginItemStatus::notRegistered;
    std::optional<QString> m_registerFailure;
    std::optional<QString> m_unregisterFailure;
    int m_registerCount = 0;
    int m_unregisterCount = 0;
};
