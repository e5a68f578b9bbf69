/*
 * Keeps the Focus permission, the sharing setting and the Focus flag in one State value, which a
 * committed scenario replaces whole. A request is counted at once, but its answer is worked out in
 * a task posted to the scheduler, so it follows the state as it is when that task runs.
 */
#include "Platform/Simulated/SimulatedFocusStatus.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

SimulatedFocusStatus::SimulatedFocusStatus(Scheduler &scheduler) : m_scheduler(scheduler) { }

void SimulatedFocusStatus::requestAuthorization(std::function<void(int status)> done)
{
    ++m_requests;
    // The answer arrives later, as the user's answer to a prompt does.
    m_scheduler.post([this, done = std::move(done)] {
        // Only an undetermined status (0) is decided here. A status set earlier is reported as it
        // stands, so asking again cannot turn a 2 into a 3.
        if (m_state.authorization == 0)
            m_state.authorization = m_state.grantOnRequest ? 3 : 2;
        done(m_state.authorization);
    });
}

std::optional<bool> SimulatedFocusStatus::isFocused() const
{
    // Without permission or sharing the answer is unknown, which callers must keep apart from
    // false.
    if (m_state.authorization != 3 || !m_state.shared)
        return std::nullopt;
    return m_state.focused;
}

void SimulatedFocusStatus::registerScenarioMember(SimulationScenario &scenario)
{
    using Scenario = SimulationScenario;
    scenario.addObjectMember(
        QStringLiteral("focus"),
        {QStringLiteral("authorization"), QStringLiteral("requestAnswer"), QStringLiteral("shared"),
         QStringLiteral("focused")},
        [this](const QJsonObject &object, QStringList *) {
            // Parsing fills a copy, so a bad member leaves the live state alone.
            State next = m_state;
            QString error;
            if (!Scenario::readAuthorization(object, QStringLiteral("authorization"), &next.authorization, &error)
                || !Scenario::readChoice(
                    object, QStringLiteral("requestAnswer"),
                    {std::pair(QStringView(u"grant"), true), std::pair(QStringView(u"deny"), false)},
                    &next.grantOnRequest, &error, Scenario::Listing::bare)
                || !Scenario::readBool(object, QStringLiteral("shared"), &next.shared, &error)
                || !Scenario::readBool(object, QStringLiteral("focused"), &next.focused, &error))
                return Scenario::Parsed::failure(error);
            return Scenario::Parsed::ok([this, next] { m_state = next; });
        });
}
