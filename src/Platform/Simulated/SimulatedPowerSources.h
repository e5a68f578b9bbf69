#pragma once

#include "Platform/PowerSources.h"

class SimulationScenario;

// In-memory power sources: no battery and mains power to start with, like a desktop. A change
// announces itself (changed()) when notifications are on.
class SimulatedPowerSources final : public PowerSources
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedPowerSources)
public:
    struct State
    {
        bool readable = true; // false: the information cannot be read at all
        bool notifications = true;
        bool hasBattery = false;
        bool isCharging = false;
        bool isOnACPower = true;
        double currentCapacity = 100;
        std::optional<double> maxCapacity = 100.0; // none: not reported

        bool operator==(const State &) const = default;
    };

    explicit SimulatedPowerSources(QObject *parent = nullptr);

    std::optional<PowerStatus> status() const override;
    bool canNotify() const override { return m_state.notifications; }

    const State &state() const { return m_state; }
    // Replaces the state; announces a change while notifications are on.
    void setState(const State &state);

    // Registers the "battery" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    State m_state;
};
