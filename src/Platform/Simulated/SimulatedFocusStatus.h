#pragma once

#include "Platform/FocusStatus.h"

class Scheduler;
class SimulationScenario;

// In-memory Focus status: the permission not determined and no Focus on to start with. Nothing
// announces a change; the system is asked again when it polls, as on the real system.
class SimulatedFocusStatus final : public FocusStatus
{
public:
    struct State
    {
        int authorization = 0;
        bool grantOnRequest = true; // how the simulated user answers the prompt
        bool shared = true;         // false: the user does not share Focus status with the application
        bool focused = false;
        bool operator==(const State &) const = default;
    };

    // The scheduler delivers request answers and must outlive this.
    explicit SimulatedFocusStatus(Scheduler &scheduler);

    int authorizationStatus() const override { return m_state.authorization; }
    void requestAuthorization(std::function<void(int status)> done) override;
    std::optional<bool> isFocused() const override;

    const State &state() const { return m_state; }
    void setState(const State &state) { m_state = state; }
    int requests() const { return m_requests; }

    // Registers the "focus" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    Scheduler &m_scheduler;
    State m_state;
    int m_requests = 0;
};
