/*
 * Builds the snapshot's list of connected Bluetooth devices from the paired devices and from those
 * announced by connect notifications. Each read also brings the registrations up to date: one for
 * connects in each run, and one for disconnects per connected device. Their callbacks only adjust
 * the announced devices and report a change; the list itself is rebuilt by the next read. Where a
 * registration fails, polling is asked for instead.
 */
#include "Services/System/SystemBluetoothDevices.h"

#include "Base/NaturalOrder.h"
#include "Services/System/SystemAccessoryBatteries.h"
#include "Services/System/SystemAudioEvidence.h"
#include "Services/System/SystemPropertyValues.h"

#include <algorithm>

namespace {

// The address identifies a device, with its name as the fallback. The key is empty when it has
// neither, and such a device is left out of the maps.
QString bluetoothDeviceKey(const BluetoothDevice &device)
{
    if (const std::optional<QString> address = device.addressString())
        return *address;
    return device.nameOrAddress().value_or(QString());
}

} // namespace

SystemBluetoothDevices::SystemBluetoothDevices(Bluetooth *bluetooth, SystemAudioEvidence &evidence,
                                               const SystemAccessoryBatteries &accessories, IsCurrent isCurrent,
                                               Changed changed)
    : m_bluetooth(bluetooth),
      m_evidence(evidence),
      m_accessories(accessories),
      m_isCurrent(std::move(isCurrent)),
      m_changed(std::move(changed)),
      m_alive(std::make_shared<SystemBluetoothDevices *>(this))
{
}

// The callbacks hold a share of this cell, not of the object, so one that outlives the object
// finds null and returns.
SystemBluetoothDevices::~SystemBluetoothDevices() { *m_alive = nullptr; }

QString SystemBluetoothDevices::bluetoothArea() { return QStringLiteral("bluetooth"); }

void SystemBluetoothDevices::stop()
{
    m_needsPolling = false;
    // Makes the next read register for connects again, under the generation of its own run.
    m_observerGeneration.reset();
}

void SystemBluetoothDevices::listOutput(SystemState &next)
{
    // Relies on the audio and Bluetooth parts of the snapshot being filled in already.
    const bool bluetoothOutput = next.audioOutputIsBluetooth && !next.outputDevice.isEmpty();
    // Without permission the active Bluetooth output is the only device that can be shown, and it
    // replaces the whole list. With permission it is added only if its name is missing, and the
    // list is sorted again.
    if (!next.bluetoothAvailable) {
        next.bluetoothDevices = bluetoothOutput ? QStringList{next.outputDevice} : QStringList();
    } else if (bluetoothOutput && !next.bluetoothDevices.contains(next.outputDevice)) {
        next.bluetoothDevices.append(next.outputDevice);
        std::stable_sort(next.bluetoothDevices.begin(), next.bluetoothDevices.end(), naturalLess);
    }
}

// Destroys the registrations and forgets the announced devices; the generation and the connected
// names are left to the caller.
void SystemBluetoothDevices::remove()
{
    m_connect.reset();
    m_disconnect.clear();
    m_announced.clear();
}

void SystemBluetoothDevices::read(SystemState &next, qint64 generation, bool privateAPIs)
{
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("bluetooth"));
    const int authorization = m_bluetooth ? m_bluetooth->authorization() : 0;
    next.bluetoothAuthorization = SystemPropertyValues::authorizationText(authorization);
    // When permission is missing or withdrawn, everything observed is dropped, so a later grant
    // starts with new registrations. Polling is switched off too.
    if (authorization != SystemPropertyValues::Authorized) {
        remove();
        m_observerGeneration.reset();
        m_connected.clear();
        m_needsPolling = false;
        next.bluetoothAvailable = false;
        next.accessoryBatteries.clear();
        next.capabilityMessages.insert(
            bluetoothArea(),
            QStringLiteral("Full device monitoring needs existing Bluetooth permission. Active "
                           "Bluetooth audio output is available without a permission prompt."));
        next.capabilityMessages.insert(
            SystemAccessoryBatteries::area(),
            QStringLiteral("Accessory battery reporting needs existing Bluetooth permission."));
        return;
    }

    // Registers once per run. A failed attempt is not repeated by later reads of that run; polling
    // stands in for it.
    if (!m_observerGeneration) {
        m_observerGeneration = generation;
        m_connect = m_bluetooth->registerForConnectNotifications(
            [alive = m_alive, generation](const BluetoothDeviceRef &device) {
                if (SystemBluetoothDevices *self = *alive)
                    self->changed(device, true, generation);
            });
    }
    m_needsPolling = !m_connect;

    // Keyed by device, so one that is both paired and announced appears once. A paired list that
    // cannot be read counts as empty.
    QMap<QString, BluetoothDeviceRef> connected;
    for (const BluetoothDeviceRef &device : m_bluetooth->pairedDevices().value_or(QList<BluetoothDeviceRef>())) {
        if (device && device->isConnected() && !bluetoothDeviceKey(*device).isEmpty())
            connected.insert(bluetoothDeviceKey(*device), device);
    }
    // Devices announced by the connect notification count while they say they are connected.
    for (auto it = m_announced.cbegin(); it != m_announced.cend(); ++it) {
        if (it.value()->isConnected())
            connected.insert(it.key(), it.value());
    }
    // Paired devices are remembered here as well, so one that drops out of the paired list still
    // counts for as long as it says it is connected.
    m_announced = connected;

    // Registrations of devices no longer connected are erased, so that a device coming back is
    // registered again below.
    for (auto it = m_disconnect.begin(); it != m_disconnect.end();) {
        if (connected.contains(it->first))
            ++it;
        else
            it = m_disconnect.erase(it);
    }
    m_connected.clear();
    for (auto it = connected.cbegin(); it != connected.cend(); ++it)
        m_connected.insert(it.key(), it.value()->nameOrAddress().value_or(QStringLiteral("Bluetooth device")));

    // The callbacks carry the generation the observation began with, the same one the connect
    // notification uses.
    const qint64 observed = *m_observerGeneration;
    for (auto it = connected.cbegin(); it != connected.cend(); ++it) {
        // A device that already has a registration keeps it; a second one would report the same
        // disconnect twice.
        if (m_disconnect.count(it.key()))
            continue;
        std::unique_ptr<BluetoothNotification> registration = m_bluetooth->registerForDisconnectNotification(
            it.value(), [alive = m_alive, observed](const BluetoothDeviceRef &device) {
                SystemBluetoothDevices *self = *alive;
                if (!self || !self->m_isCurrent(observed) || !device)
                    return;
                // Forgotten before the change is reported, so the read that follows does not take
                // the device from the announced ones.
                self->m_announced.remove(bluetoothDeviceKey(*device));
                self->m_changed();
            });
        // Without a registration this device's disconnect would go unnoticed, so polling has to
        // find it.
        if (registration)
            m_disconnect.emplace(it.key(), std::move(registration));
        else
            m_needsPolling = true;
    }

    // The names come out in key order and the sort is stable, so devices with equal names keep the
    // same order from read to read.
    QStringList names = m_connected.values();
    std::stable_sort(names.begin(), names.end(), naturalLess);
    next.bluetoothDevices = names;
    next.bluetoothAvailable = true;
    next.capabilityMessages.insert(
        bluetoothArea(),
        QStringLiteral(
            "Passive Classic Bluetooth connections; this service does not scan for arbitrary BLE peripherals."));
    m_accessories.read(connected, privateAPIs, next);
}

void SystemBluetoothDevices::changed(const BluetoothDeviceRef &device, bool connected, qint64 generation)
{
    // A notification from an earlier run, or one without a device, must not alter the announced
    // devices.
    if (!m_isCurrent(generation) || !device)
        return;
    const QString key = bluetoothDeviceKey(*device);
    // Only devices with a key are stored, which lets read() use the map's entries without checking
    // them again.
    if (!connected || key.isEmpty())
        m_announced.remove(key);
    else
        m_announced.insert(key, device);
    m_changed();
}
