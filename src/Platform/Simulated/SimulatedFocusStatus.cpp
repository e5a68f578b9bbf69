#include "Platform/Simulated/SimulatedFocusStatus.h"

#include "Platform/Simulated/SimulationScenario.h"
#include "Base/Scheduler.h"

SimulatedFocusStatus::SimulatedFocusStatus(Scheduler &scheduler) : m_scheduler(scheduler) { }

void SimulatedFocusStatus::requestAuthorization(std::function<void(int status)> done)
{
    ++m_requests;
    // The answer arrives later, as the user's answer to a prompt does.
    m_scheduler.post([this, done = std::move(done)] {
        if (m_state.authorization == 0)
            m_state.authorization = m_state.grantOnRequest ? 3 : 2;
        done(m_state.authorization);
    });
}

std::optional<bool> SimulatedFocusStatus::isFocused() const
{
    if (m_state.authorization != 3 || !m_state.shared)
        return std::nullopt;
    return m_state.focused;
}

void SimulatedFocusStatus::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addMember(QStringLiteral("focus"), [this](const QJsonValue &value, QStringList *unknownKeys) {
        using Parsed = SimulationScenario::Parsed;
        if (!value.isObject())
            return Parsed::failure(QStringLiteral("must be an object"));
        const QJsonObject object = value.toObject();
        SimulationScenario::collectUnknownKeys(object,
                                               {QStringLiteral("authorization"), QStringLiteral("requestAnswer"),
                                                QStringLiteral("shared"), QStringLiteral("focused")},
                                               {}, unknownKeys);
        State next = m_state;
        QString error;
        if (!SimulationScenario::readAuthorization(object, QStringLiteral("authorization"), &next.authorization,
                                                   &error))
            return Parsed::failure(error);
        if (object.contains(QStringLiteral("requestAnswer"))) {
            const QString answer = object.value(QStringLiteral("requestAnswer")).toString();
            if (answer != QStringLiteral("grant") && answer != QStringLiteral("deny"))
                return Parsed::failure(QStringLiteral("\"requestAnswer\" must be grant or deny"));
            next.grantOnRequest = answer == QStringLiteral("grant");
        }
        if (!SimulationScenario::readBool(object, QStringLiteral("shared"), &next.shared, &error)
            || !SimulationScenario::readBool(object, QStringLiteral("focused"), &next.focused, &error))
            return Parsed::failure(error);
        return Parsed::ok([this, next] { m_state = next; });
    });
}
