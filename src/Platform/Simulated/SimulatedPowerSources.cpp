/*
 * Holds a single state and derives a fresh power report from it on each status() call. New states
 * come in through setState(), either directly or from the "battery" scenario member, which
 * validates a copy first and hands back a function that applies it. Setting an equal state does
 * nothing.
 */
#include "Platform/Simulated/SimulatedPowerSources.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QPointer>

SimulatedPowerSources::SimulatedPowerSources(QObject *parent) : PowerSources(parent) { }

// Returns nothing when unreadable, a status with no source added when there is no battery, and
// otherwise one internal battery. Its percentage is relative to the maximum: 30 out of 60 gives 30
// * 100 / 60 = 50.
std::optional<PowerStatus> SimulatedPowerSources::status() const
{
    if (!m_state.readable)
        return std::nullopt;
    PowerStatus status;
    status.onExternalPower = m_state.isOnACPower;
    if (!m_state.hasBattery)
        return status;
    PowerSource battery;
    battery.kind = PowerSource::Kind::internalBattery;
    // The charging flag wins over the mains flag. Without it, mains power means notCharging and
    // its absence means discharging.
    if (m_state.isCharging)
        battery.state = PowerSource::State::charging;
    else
        battery.state = m_state.isOnACPower ? PowerSource::State::notCharging : PowerSource::State::discharging;
    battery.onExternalPower = m_state.isOnACPower;
    // A capacity out of no usable maximum is no charge at all.
    if (m_state.maxCapacity && *m_state.maxCapacity > 0)
        battery.percent = m_state.currentCapacity * 100 / *m_state.maxCapacity;
    status.sources.append(battery);
    return status;
}

void SimulatedPowerSources::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    // The new state's flag decides, so a change that also turns notifications off is silent, and
    // one that turns them on is announced.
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
            // Keys left out of the object keep their current values.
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
            // The initial -1 is never stored: the range check and the assignment run only when the
            // key is present.
            if (!SimulationScenario::readFiniteNumber(object, QStringLiteral("percent"), &percent, &error)
                || !SimulationScenario::readFiniteNumber(object, QStringLiteral("currentCapacity"),
                                                         &next.currentCapacity, &error))
                return Parsed::failure(error);
            if (object.contains(QStringLiteral("percent"))) {
                if (percent < 0 || percent > 100)
                    return Parsed::failure(QStringLiteral("\"percent\" must be from 0 to 100"));
                // Overrides a "currentCapacity" given in the same object.
                next.currentCapacity = percent;
                next.maxCapacity = 100;
            }
            // Handled after "percent" so that an explicit maximum replaces the implied 100:
            // "percent" 50 with "maxCapacity" 200 reports 25. Null removes the maximum, which
            // leaves the battery's percentage unset.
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
