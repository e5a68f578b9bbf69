#pragma once

#include "Platform/Workspace.h"

class SimulationScenario;

// In-memory workspace state. Starts awake, with motion not reduced and the application
// inactive. The setters post the matching notifications only when the state changes;
// one-off notifications are posted by emitting the signal directly.
class SimulatedWorkspace final : public Workspace
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedWorkspace)
public:
    explicit SimulatedWorkspace(QObject *parent = nullptr);

    bool shouldReduceMotion() const override { return m_reduceMotion; }
    // accessibilityDisplayOptionsDidChange on a change.
    void setReduceMotion(bool on);

    bool isSystemAsleep() const { return m_systemAsleep; }
    // willSleep when falling asleep, didWake when waking.
    void setSystemAsleep(bool asleep);

    bool areScreensAsleep() const { return m_screensAsleep; }
    // screensDidSleep / screensDidWake.
    void setScreensAsleep(bool asleep);

    bool isApplicationActive() const { return m_applicationActive; }
    // applicationDidBecomeActive when the application becomes active.
    void setApplicationActive(bool active);
    // Follows the real application's activation (this process's windows gaining focus).
    void followApplicationState();

    // Registers the "workspace" member: an object with "systemAsleep", "screensAsleep",
    // "reduceMotion" and "applicationActive" (each true or false; a key left out keeps its value).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    bool m_reduceMotion = false;
    bool m_systemAsleep = false;
    bool m_screensAsleep = false;
    bool m_applicationActive = false;
};
