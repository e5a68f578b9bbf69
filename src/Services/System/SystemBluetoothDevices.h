#pragma once

#include "Models/SystemState.h"
#include "Platform/Bluetooth.h"

#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class SystemAccessoryBatteries;
class SystemAudioEvidence;

// The connected Bluetooth devices, read with existing permission only: the paired devices that
// say they are connected plus those the connect notification announced, each watched for its
// disconnection. A notification that cannot be registered asks for polling instead.
class SystemBluetoothDevices final
{
public:
    // Whether a notification registered in the run `generation` may still act.
    using IsCurrent = std::function<bool(qint64 generation)>;
    // Told that a device connected or disconnected.
    using Changed = std::function<void()>;

    // The capability area these readings are explained under.
    static QString bluetoothArea();

    // `bluetooth` may be null; it, `evidence` and `accessories` must outlive the devices.
    SystemBluetoothDevices(Bluetooth *bluetooth, SystemAudioEvidence &evidence,
                           const SystemAccessoryBatteries &accessories, IsCurrent isCurrent, Changed changed);
    ~SystemBluetoothDevices();
    Q_DISABLE_COPY_MOVE(SystemBluetoothDevices)

    // Reads the devices and their accessory batteries into `next`, registering the notifications
    // of the run `generation` when there are none yet.
    void read(SystemState &next, qint64 generation, bool privateAPIs);
    // Lists a Bluetooth default output among the devices of `next`: it is known without any
    // Bluetooth permission.
    static void listOutput(SystemState &next);
    // Removes every notification and forgets the announced devices.
    void remove();
    // Monitoring stopped: the next read registers again and polling is not needed.
    void stop();
    void clearConnected() { m_connected.clear(); }

    // Connected devices, device key to display name.
    const QMap<QString, QString> &connected() const { return m_connected; }
    bool needsPolling() const { return m_needsPolling; }

private:
    void changed(const BluetoothDeviceRef &device, bool connected, qint64 generation);

    Bluetooth *m_bluetooth;
    SystemAudioEvidence &m_evidence;
    const SystemAccessoryBatteries &m_accessories;
    IsCurrent m_isCurrent;
    Changed m_changed;
    QMap<QString, QString> m_connected;
    bool m_needsPolling = false;
    // The run whose connect notification is registered; none without one.
    std::optional<qint64> m_observerGeneration;
    std::unique_ptr<BluetoothNotification> m_connect;
    std::map<QString, std::unique_ptr<BluetoothNotification>> m_disconnect;
    QMap<QString, BluetoothDeviceRef> m_announced;
    // Reached by the notifications' callbacks; cleared when the devices go.
    std::shared_ptr<SystemBluetoothDevices *> m_alive;
};
