/*
 * Fills a system snapshot with accessory battery levels by joining two sources on a normalized
 * hardware address: the connected devices passed in and the report from the platform's battery
 * reader. The connected devices decide which reports count and what label they get; a report that
 * matches none is dropped. Reports for one address are merged into a single record, then sorted
 * for display. Each path through the read also leaves one message for this capability area, so an
 * empty list comes with its reason.
 */
#include "Services/System/SystemAccessoryBatteries.h"

#include "Base/NaturalOrder.h"
#include "Platform/AccessoryBatteries.h"
#include "Services/System/SystemAudioEvidence.h"

#include <algorithm>

QString SystemAccessoryBatteries::area() { return QStringLiteral("accessoryBattery"); }

std::optional<QString> SystemAccessoryBatteries::normalizedBluetoothAddress(const QString &text)
{
    // Separators go before the length check, so six pairs joined by colons, 17 characters, shrink
    // to 12 and pass, and the bare 12-digit form passes too. Both sides of the later match go
    // through here, which makes differing spellings compare equal.
    QString address = text.trimmed();
    address.remove(u':');
    address.remove(u'-');
    address = address.toLower();
    if (address.size() != 12)
        return std::nullopt;
    // Length alone would let any 12-character text through; after lower-casing, just 0-9 and a-f
    // need testing.
    for (QChar c : std::as_const(address)) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return std::nullopt;
    }
    return address;
}

void SystemAccessoryBatteries::read(const QMap<QString, BluetoothDeviceRef> &devices, bool privateAPIs,
                                    SystemState &next) const
{
    // Old readings are cleared before any early return, so a disabled setting or an empty device
    // list can't leave stale levels in the snapshot.
    next.accessoryBatteries.clear();
    if (!privateAPIs) {
        next.capabilityMessages.insert(
            area(), QStringLiteral("Driver accessory battery reporting requires the private integrations setting."));
        return;
    }
    QMap<QString, QString> names;
    // Devices whose key is no hardware address are left out. If two keys normalize to the same
    // address, the later one in key order supplies the name.
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (const std::optional<QString> address = normalizedBluetoothAddress(it.key()))
            names.insert(*address, it.value()->nameOrAddress().value_or(QStringLiteral("Bluetooth accessory")));
    }
    if (names.isEmpty()) {
        next.capabilityMessages.insert(
            area(), QStringLiteral("No connected Bluetooth accessory is available for battery reporting."));
        return;
    }

    using Reading = std::optional<int> AccessoryBattery::*;
    using Level = std::optional<int> AccessoryBatteryState::*;
    // Pairs each field of the platform report with its field in the snapshot record, so one loop
    // applies the same range and precedence rules to all four levels.
    const std::pair<Reading, Level> levels[] = {
        {&AccessoryBattery::percentage, &AccessoryBatteryState::percentage},
        {&AccessoryBattery::leftPercentage, &AccessoryBatteryState::leftPercentage},
        {&AccessoryBattery::rightPercentage, &AccessoryBatteryState::rightPercentage},
        {&AccessoryBattery::casePercentage, &AccessoryBatteryState::casePercentage},
    };
    AccessoryBatteryReport report;
    {
        // The inner block ends the scope right after the query, so the recorded time covers the
        // reader and not the matching below. Without a reader the run is still counted, and the
        // report is marked incomplete.
        SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("bluetoothRegistry"));
        if (m_batteries)
            report = m_batteries->report();
        else
            report.incomplete = true;
    }
    const bool queryFailed = report.incomplete;
    QMap<QString, AccessoryBatteryState> found;
    for (const AccessoryBattery &battery : std::as_const(report.batteries)) {
        std::optional<QString> address;
        // A report may carry several addresses; the first that belongs to a connected device
        // identifies it.
        for (const QString &text : battery.addresses) {
            const std::optional<QString> candidate = normalizedBluetoothAddress(text);
            if (candidate && names.contains(*candidate)) {
                address = candidate;
                break;
            }
        }
        if (!address)
            continue;
        // Starts from what an earlier report for this address stored, or from an empty record, so
        // components spread over several reports end up together.
        AccessoryBatteryState record = found.value(*address);
        record.id = *address;
        record.label = names.value(*address);
        // The first report of a level wins; a level out of range is none.
        for (const auto &[reading, level] : levels) {
            // The check is for presence, not value, so 0 is a real reading that stays. With left
            // 80 in one report and left 75, right 60 in the next, the record holds left 80 and
            // right 60; 101 or -1 is skipped.
            const std::optional<int> value = battery.*reading;
            if (!(record.*level) && value && *value >= 0 && *value <= 100)
                record.*level = value;
        }
        // A record without one usable level is not stored, so an accessory is listed only when it
        // has something to show.
        if (record.percentage || record.leftPercentage || record.rightPercentage || record.casePercentage)
            found.insert(*address, record);
    }
    QList<AccessoryBatteryState> list = found.values();
    // The address breaks ties between equal labels, which keeps the order of two accessories with
    // the same name stable between reads.
    std::sort(list.begin(), list.end(), [](const AccessoryBatteryState &a, const AccessoryBatteryState &b) {
        const int order = naturalCompare(a.label, b.label);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    next.accessoryBatteries = list;
    // An incomplete query is mentioned only when nothing was found; any reading at all takes the
    // first message.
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
