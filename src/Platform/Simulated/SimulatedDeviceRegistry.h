#pragma once

#include "Platform/DeviceRegistry.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>

class SimulationScenario;

// An in-memory device registry holding the battery entries that accessory drivers publish;
// empty to start with.
class SimulatedDeviceRegistry final : public DeviceRegistry
{
public:
    struct State
    {
        // Entries by registry class.
        QMap<QString, QList<Entry>> entries;
        QStringList failingClasses; // queries of these classes fail
    };

    std::optional<QList<Entry>> matchingServices(const QString &className) const override;

    const State &state() const { return m_state; }
    void setState(const State &state) { m_state = state; }

    // Registers the "accessories" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    State m_state;
};
