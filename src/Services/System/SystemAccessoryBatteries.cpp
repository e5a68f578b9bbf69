#include "Services/System/SystemAccessoryBatteries.h"

#include "Base/MivoNaturalOrder.h"
#include "Platform/DeviceRegistry.h"
#include "Services/System/SystemAudioEvidence.h"
#include "Services/System/SystemPropertyValues.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

QString SystemAccessoryBatteries::area() { return QStringLiteral("accessoryBattery"); }

std::optional<QString> SystemAccessoryBatteries::normalizedBluetoothAddress(const QString &text)
{
    QString address = text.trimmed();
    address.remove(u':');
    address.remove(u'-');
    address = address.toLower();
    if (address.size() != 12)
        return std::nullopt;
    for (QChar c : std::as_const(address)) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
    }
    return address;
}

std::optional<int> SystemAccessoryBatteries::registryPercentage(const QVariant &value)
{
    const std::optional<double> number = SystemPropertyValues::number(value);
    if (!number || !std::isfinite(*number) || *number < 0 || *number > 100 || std::floor(*number) != *number)
        return std::nullopt;
    return int(*number);
}

void SystemAccessoryBatteries::read(const QMap<QString, BluetoothDeviceRef> &devices, bool privateAPIs,
                                    SystemState &next) const
{
    next.accessoryBatteries.clear();
    if (!privateAPIs) {
        next.capabilityMessages.insert(
            area(), QStringLiteral("Driver accessory battery reporting requires the private integrations setting."));
        return;
    }
    QMap<QString, QString> names;
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (const std::optional<QString> address = normalizedBluetoothAddress(it.key()))
            names.insert(*address, it.value()->nameOrAddress().value_or(QStringLiteral("Bluetooth accessory")));
    }
    if (names.isEmpty()) {
        next.capabilityMessages.insert(
            area(), QStringLiteral("No connected Bluetooth accessory is available for battery reporting."));
        return;
    }

    using Level = std::optional<int> MivoAccessoryBattery::*;
    const std::pair<Level, QString> levels[] = {
        {&MivoAccessoryBattery::percentage, QStringLiteral("BatteryPercent")},
        {&MivoAccessoryBattery::leftPercentage, QStringLiteral("BatteryPercentLeft")},
        {&MivoAccessoryBattery::rightPercentage, QStringLiteral("BatteryPercentRight")},
        {&MivoAccessoryBattery::casePercentage, QStringLiteral("BatteryPercentCase")},
    };
    QMap<QString, MivoAccessoryBattery> found;
    QSet<quint64> examined;
    bool queryFailed = false;
    for (const char *className : {"AppleDeviceManagementHIDEventService", "IOBluetoothDevice", "IOHIDDevice"}) {
        std::optional<QList<DeviceRegistry::Entry>> entries;
        {
            SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("bluetoothRegistry"));
            entries = m_registry ? m_registry->matchingServices(QLatin1StringView(className)) : std::nullopt;
        }
        if (!entries) {
            queryFailed = true;
            continue;
        }
        for (const DeviceRegistry::Entry &entry : std::as_const(*entries)) {
            // The same entry can answer under several classes; it is read once.
            if (!entry.entryID || examined.contains(*entry.entryID))
                continue;
            examined.insert(*entry.entryID);
            std::optional<QString> address;
            for (const char *key : {"BluetoothDeviceAddress", "DeviceAddress", "BD_ADDR", "SerialNumber"}) {
                const QVariant value = entry.properties.value(QLatin1StringView(key));
                std::optional<QString> candidate;
                if (value.typeId() == QMetaType::QString)
                    candidate = normalizedBluetoothAddress(value.toString());
                else if (value.typeId() == QMetaType::QByteArray && value.toByteArray().size() == 6)
                    candidate = QString::fromLatin1(value.toByteArray().toHex());
                if (candidate && names.contains(*candidate)) {
                    address = candidate;
                    break;
                }
            }
            if (!address)
                continue;
            MivoAccessoryBattery record = found.value(*address);
            record.id = *address;
            record.label = names.value(*address);
            // The first entry that reports a level wins.
            for (const auto &[level, key] : levels) {
                if (!(record.*level))
                    record.*level = registryPercentage(entry.properties.value(key));
            }
            if (record.percentage || record.leftPercentage || record.rightPercentage || record.casePercentage)
                found.insert(*address, record);
        }
    }
    QList<MivoAccessoryBattery> list = found.values();
    std::sort(list.begin(), list.end(), [](const MivoAccessoryBattery &a, const MivoAccessoryBattery &b) {
        const int order = naturalCompare(a.label, b.label);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    next.accessoryBatteries = list;
    if (!list.isEmpty())
        next.capabilityMessages.insert(area(),
                                       QStringLiteral("Driver-reported accessory batteries; missing components are "
                                                      "unavailable. Readings may be cached by the driver."));
    else if (queryFailed)
        next.capabilityMessages.insert(area(),
                                       QStringLiteral("Accessory battery registry services are unavailable "
                                                      "or did not report a connected battery."));
    else
        next.capabilityMessages.insert(
            area(),
            QStringLiteral("No connected accessory reports battery percentages through the available "
                           "registry services. Earbud component readings depend on the Bluetooth service."));
}
