/*
 * Answers registry queries from an in-memory state and lets a scenario replace that state. A query
 * looks up its class name in the failing classes first and in the entries after that. The scenario
 * parser builds a complete new state on the side and hands back a function that installs it, so a
 * rejected scenario leaves the current answers as they were. The parser holds a plain pointer to
 * the registry, which must therefore still exist when the scenario is parsed and applied.
 */
#include "Platform/Simulated/SimulatedDeviceRegistry.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>

#include <cmath>

std::optional<QList<DeviceRegistry::Entry>> SimulatedDeviceRegistry::matchingServices(const QString &className) const
{
    // A failing class returns nullopt even if it has entries. An unknown class returns an empty
    // list instead, so callers can tell a failed query from one without matches.
    if (m_state.failingClasses.contains(className))
        return std::nullopt;
    return m_state.entries.value(className);
}

void SimulatedDeviceRegistry::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("accessories"), {QStringLiteral("entries"), QStringLiteral("failingClasses")},
        [this](const QJsonObject &object, QStringList *unknownKeys) {
            using Parsed = SimulationScenario::Parsed;
            // Starting from the current state lets a key that is absent keep its present value.
            State next = m_state;
            if (object.contains(QStringLiteral("failingClasses"))) {
                const QJsonValue list = object.value(QStringLiteral("failingClasses"));
                if (!list.isArray())
                    return Parsed::failure(QStringLiteral("\"failingClasses\" must be a list of texts"));
                next.failingClasses.clear();
                for (const QJsonValue &name : list.toArray()) {
                    if (!name.isString())
                        return Parsed::failure(QStringLiteral("\"failingClasses\" must be a list of texts"));
                    next.failingClasses.append(name.toString());
                }
            }
            if (object.contains(QStringLiteral("entries"))) {
                const QJsonValue list = object.value(QStringLiteral("entries"));
                if (!list.isArray())
                    return Parsed::failure(QStringLiteral("\"entries\" must be a list"));
                next.entries.clear();
                // The counter advances for every item, including those with their own ID, so a
                // default ID is the item's position counted from 1. Three items with no ID, 7 and
                // no ID get 1, 7 and 3.
                quint64 nextID = 1;
                for (const QJsonValue &item : list.toArray()) {
                    const QJsonObject entry = item.toObject();
                    if (!item.isObject())
                        return Parsed::failure(QStringLiteral("each of \"entries\" must be an object"));
                    SimulationScenario::collectUnknownKeys(
                        entry,
                        {QStringLiteral("class"), QStringLiteral("entryID"), QStringLiteral("addressKey"),
                         QStringLiteral("address"), QStringLiteral("addressBytes"), QStringLiteral("properties")},
                        QStringLiteral("entries[]."), unknownKeys);
                    Entry made;
                    const QJsonValue id = entry.value(QStringLiteral("entryID"));
                    // A negative or fractional number such as 3.5 fails this test and ends in the
                    // error below. An explicit null passes and leaves entryID as Entry initialises
                    // it.
                    if (id.isDouble() && id.toDouble() >= 0 && std::floor(id.toDouble()) == id.toDouble())
                        made.entryID = quint64(id.toDouble());
                    else if (id.isUndefined())
                        made.entryID = nextID;
                    else if (!id.isNull())
                        return Parsed::failure(QStringLiteral("\"entryID\" must be a whole number or null"));
                    ++nextID;
                    const QString addressKey =
                        entry.value(QStringLiteral("addressKey")).toString(QStringLiteral("BluetoothDeviceAddress"));
                    // The order of the inserts sets precedence, because a later insert under the
                    // same key replaces the earlier one: "addressBytes" wins over "address", and
                    // "properties" wins over both.
                    if (entry.value(QStringLiteral("address")).isString())
                        made.properties.insert(addressKey, entry.value(QStringLiteral("address")).toString());
                    // The address as raw bytes, given as hexadecimal text.
                    if (entry.value(QStringLiteral("addressBytes")).isString())
                        made.properties.insert(
                            addressKey,
                            QByteArray::fromHex(entry.value(QStringLiteral("addressBytes")).toString().toLatin1()));
                    // Further properties as given: numbers, texts and Booleans.
                    const QJsonObject properties = entry.value(QStringLiteral("properties")).toObject();
                    for (auto it = properties.begin(); it != properties.end(); ++it)
                        made.properties.insert(it.key(), it.value().toVariant());
                    // The list for a class is created on first use, and entries of one class keep
                    // their scenario order.
                    next.entries[entry.value(QStringLiteral("class"))
                                     .toString(QStringLiteral("AppleDeviceManagementHIDEventService"))]
                        .append(made);
                }
            }
            return Parsed::ok([this, next] { m_state = next; });
        });
}
