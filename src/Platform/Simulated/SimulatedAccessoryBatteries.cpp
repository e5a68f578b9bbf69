/*
 * Builds a battery report from registry-like entries held in m_state, grouped by class name. A
 * scenario fills that state through the "accessories" member: the parser works on a copy and hands
 * back a function that stores it, so malformed input changes nothing. report then walks three
 * classes in a fixed order, reads each identified entry once and collects its addresses and
 * levels. Values are checked only in report, so a scenario can supply levels of the wrong type or
 * range and see them left out.
 */
#include "Platform/Simulated/SimulatedAccessoryBatteries.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSet>

#include <cmath>

// Accepts only numeric variants, so the text "80" or a Boolean gives no value instead of being
// converted.
std::optional<int> SimulatedAccessoryBatteries::percentage(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Whole numbers from 0 to 100 pass: 85.0 becomes 85, while 85.5, -1 and 101 give nothing.
    // Values that are not finite are refused first, so the conversion to int stays in range.
    if (!std::isfinite(number) || number < 0 || number > 100 || std::floor(number) != number)
        return std::nullopt;
    return int(number);
}

AccessoryBatteryReport SimulatedAccessoryBatteries::report() const
{
    // The address keys drivers publish, the most specific first, and the level keys.
    static const QStringList addressKeys{QStringLiteral("BluetoothDeviceAddress"), QStringLiteral("DeviceAddress"),
                                         QStringLiteral("BD_ADDR"), QStringLiteral("SerialNumber")};
    using Level = std::optional<int> AccessoryBattery::*;
    // Pairs each level field with its property key, so one loop fills them all; a further level
    // needs only another row.
    static const std::pair<Level, QString> levels[] = {
        {&AccessoryBattery::percentage, QStringLiteral("BatteryPercent")},
        {&AccessoryBattery::leftPercentage, QStringLiteral("BatteryPercentLeft")},
        {&AccessoryBattery::rightPercentage, QStringLiteral("BatteryPercentRight")},
        {&AccessoryBattery::casePercentage, QStringLiteral("BatteryPercentCase")},
    };
    AccessoryBatteryReport report;
    QSet<quint64> examined;
    for (const char *className : {"AppleDeviceManagementHIDEventService", "IOBluetoothDevice", "IOHIDDevice"}) {
        const QString name = QLatin1StringView(className);
        // A failing class marks the report incomplete but does not end it; entries of the other
        // classes are still reported.
        if (m_state.failingClasses.contains(name)) {
            report.incomplete = true;
            continue;
        }
        for (const Entry &entry : m_state.entries.value(name)) {
            // The same entry can answer under several classes; it is read once, and one without
            // an identity not at all.
            if (!entry.entryID || examined.contains(*entry.entryID))
                continue;
            // The first class to list an ID decides what is reported. If entry 5 appears under the
            // first and the third class, the properties given under the third are ignored.
            examined.insert(*entry.entryID);
            AccessoryBattery battery;
            for (const QString &key : addressKeys) {
                // A missing key gives an invalid variant, which matches neither type and is
                // skipped. Raw bytes count only when there are exactly six, and become twelve
                // lowercase hexadecimal digits without separators, such as 0a1b2c3d4e5f.
                const QVariant value = entry.properties.value(key);
                if (value.typeId() == QMetaType::QString)
                    battery.addresses.append(value.toString());
                else if (value.typeId() == QMetaType::QByteArray && value.toByteArray().size() == 6)
                    battery.addresses.append(QString::fromLatin1(value.toByteArray().toHex()));
            }
            for (const auto &[level, key] : levels)
                battery.*level = percentage(entry.properties.value(key));
            // The entry is reported even when it has no address or level; whoever reads the report
            // has to expect empty fields.
            report.batteries.append(battery);
        }
    }
    return report;
}

void SimulatedAccessoryBatteries::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("accessories"), {QStringLiteral("entries"), QStringLiteral("failingClasses")},
        [this](const QJsonObject &object, QStringList *unknownKeys) {
            using Parsed = SimulationScenario::Parsed;
            // Starting from a copy of the current state means that a key the scenario leaves out
            // keeps its present value, and that a failure further down leaves m_state as it was.
            State next = m_state;
            if (object.contains(QStringLiteral("failingClasses"))) {
                const QJsonValue list = object.value(QStringLiteral("failingClasses"));
                if (!list.isArray())
                    return Parsed::failure(QStringLiteral("\"failingClasses\" must be a list of texts"));
                // A given list replaces the old one, so an empty list makes no class fail.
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
                    // A missing ID and a null one differ: a missing one gets a number from the
                    // entry's position, while null leaves the entry without identity, so report
                    // skips it. Text, negative numbers and fractions are rejected.
                    const QJsonValue id = entry.value(QStringLiteral("entryID"));
                    if (id.isDouble() && id.toDouble() >= 0 && std::floor(id.toDouble()) == id.toDouble())
                        made.entryID = quint64(id.toDouble());
                    else if (id.isUndefined())
                        made.entryID = nextID;
                    else if (!id.isNull())
                        return Parsed::failure(QStringLiteral("\"entryID\" must be a whole number or null"));
                    // Counts every entry, including those with an ID of their own: for three
                    // entries of which only the second gives an ID, 7, the result is 1, 7 and 3.
                    ++nextID;
                    // "address" and "addressBytes" share this one key, so when both are given the
                    // bytes, inserted later, take the place of the text.
                    const QString addressKey =
                        entry.value(QStringLiteral("addressKey")).toString(QStringLiteral("BluetoothDeviceAddress"));
                    if (entry.value(QStringLiteral("address")).isString())
                        made.properties.insert(addressKey, entry.value(QStringLiteral("address")).toString());
                    // The address as raw bytes, given as hexadecimal text.
                    if (entry.value(QStringLiteral("addressBytes")).isString())
                        made.properties.insert(
                            addressKey,
                            QByteArray::fromHex(entry.value(QStringLiteral("addressBytes")).toString().toLatin1()));
                    // Further properties as given: numbers, texts and Booleans.
                    const QJsonObject properties = entry.value(QStringLiteral("properties")).toObject();
                    // These come last, so a property named like the address key overrides the
                    // address above. JSON numbers turn into whole or floating variants, both of
                    // which percentage accepts.
                    for (auto it = properties.begin(); it != properties.end(); ++it)
                        made.properties.insert(it.key(), it.value().toVariant());
                    // An entry without a class goes to the class that report reads first. Entries
                    // of one class keep the order of the scenario.
                    next.entries[entry.value(QStringLiteral("class"))
                                     .toString(QStringLiteral("AppleDeviceManagementHIDEventService"))]
                        .append(made);
                }
            }
            // Nothing is stored until the returned function runs. It captures this object, which
            // must still exist at that time.
            return Parsed::ok([this, next] { m_state = next; });
        });
}
