#include "Platform/Simulated/SimulatedPowerSources.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

SimulatedPowerSources::SimulatedPowerSources(QObject *parent) : PowerSources(parent) { }

std::optional<QVariantList> SimulatedPowerSources::sources() const
{
    if (!m_state.readable)
        return std::nullopt;
    if (!m_state.hasBattery)
        return QVariantList();
    QVariantMap battery{
        {TypeKey, InternalBattery},
        {IsPresentKey, true},
        {IsChargingKey, m_state.isCharging},
        {StateKey, m_state.isOnACPower ? ACPower : QStringLiteral("Battery Power")},
        {CurrentCapacityKey, m_state.currentCapacity},
    };
    if (m_state.maxCapacity)
        battery.insert(MaxCapacityKey, *m_state.maxCapacity);
    return QVariantList{battery};
}

std::optional<QString> SimulatedPowerSources::providingType() const
{
    if (!m_state.readable)
        return std::nullopt;
    return m_state.isOnACPower ? ACPower : QStringLiteral("Battery Power");
}

void SimulatedPowerSources::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (m_state.notifications)
        Q_EMIT changed();
}

void SimulatedPowerSources::registerScenarioMember(SimulationScenario &scenario)
{
    QPointer<SimulatedPowerSources> self(this);
    scenario.addObjectMember(
        QStringLiteral("battery"), this,
        {QStringLiteral("readable"), QStringLiteral("notifications"), QStringLiteral("hasBattery"),
         QStringLiteral("percent"), QStringLiteral("isCharging"), QStringLiteral("isOnACPower"),
         QStringLiteral("currentCapacity"), QStringLiteral("maxCapacity")},
        [self](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            State next = self->m_state;
            QString error;
            if (!SimulationScenario::readBool(object, QStringLiteral("readable"), &next.readable, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("notifications"), &next.notifications, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("hasBattery"), &next.hasBattery, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("isCharging"), &next.isCharging, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("isOnACPower"), &next.isOnACPower, &error))
                return Parsed::failure(error);
            // "percent" is shorthand for a capacity out of 100.
            double percent = -1;
            if (!SimulationScenario::readFiniteNumber(object, QStringLiteral("percent"), &percent, &error)
                || !SimulationScenario::readFiniteNumber(object, QStringLiteral("currentCapacity"),
                                                         &next.currentCapacity, &error))
                return Parsed::failure(error);
            if (object.contains(QStringLiteral("percent"))) {
                if (percent < 0 || percent > 100)
                    return Parsed::failure(QStringLiteral("\"percent\" must be from 0 to 100"));
                next.currentCapacity = percent;
                next.maxCapacity = 100;
            }
            const QJsonValue maximum = object.value(QStringLiteral("maxCapacity"));
            if (maximum.isNull()) {
                next.maxCapacity.reset();
            } else if (!maximum.isUndefined()) {
                double number = 0;
                if (!SimulationScenario::readFiniteNumber(object, QStringLiteral("maxCapacity"), &number, &error))
                    return Parsed::failure(error);
                next.maxCapacity = number;
            }
            return Parsed::ok([self, next] {
                if (self)
                    self->setState(next);
            });
        });
}
