#pragma once

#include "Platform/AccessoryBatteries.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

class SimulationScenario;

// Accessory batteries as the simulated system's drivers publish them: entries of a device
// registry, looked up by registry class, each with an identity and its properties (text as
// QString, raw bytes as QByteArray, numbers, Booleans as bool). The report reads the classes
// accessory drivers publish under and turns their entries into the program's record. Empty to
// start with; changes are not announced, so readers poll.
class SimulatedAccessoryBatteries final : public AccessoryBatteries
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedAccessoryBatteries)
public:
    // One registry entry.
    struct Entry
    {
        std::optional<quint64> entryID; // none when it cannot be read
        QVariantMap properties;
    };
    struct State
    {
        // Entries by registry class.
        QMap<QString, QList<Entry>> entries;
        QStringList failingClasses; // queries of these classes fail
    };

    explicit SimulatedAccessoryBatteries(QObject *parent = nullptr) : AccessoryBatteries(parent) { }

    AccessoryBatteryReport report() const override;
    bool canNotify() const override { return false; }

    // A battery level a driver published: a whole number from 0 to 100 (no Boolean).
    static std::optional<int> percentage(const QVariant &value);

    const State &state() const { return m_state; }
    void setState(const State &state) { m_state = state; }

    // Registers the "accessories" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    State m_state;
};
