#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

// One paired Bluetooth device as the system keeps it; its answers follow the device (a device
// that went away reports itself disconnected).
class BluetoothDevice
{
public:
    BluetoothDevice() = default;
    virtual ~BluetoothDevice() = default;
    BluetoothDevice(const BluetoothDevice &) = delete;
    BluetoothDevice &operator=(const BluetoothDevice &) = delete;

    virtual bool isConnected() const = 0;
    // The hardware address as text ("a4-83-e7-12-34-56"); none when unknown.
    virtual std::optional<QString> addressString() const = 0;
    // The name, else the address; none when the device reports neither.
    virtual std::optional<QString> nameOrAddress() const = 0;
};

using BluetoothDeviceRef = std::shared_ptr<const BluetoothDevice>;

// A registration for connect or disconnect notifications; destroying it unregisters.
class BluetoothNotification
{
public:
    BluetoothNotification() = default;
    virtual ~BluetoothNotification() = default;
    BluetoothNotification(const BluetoothNotification &) = delete;
    BluetoothNotification &operator=(const BluetoothNotification &) = delete;
};

// An open Bluetooth permission request; destroying it ends the request.
class BluetoothAccessRequest
{
public:
    BluetoothAccessRequest() = default;
    virtual ~BluetoothAccessRequest() = default;
    BluetoothAccessRequest(const BluetoothAccessRequest &) = delete;
    BluetoothAccessRequest &operator=(const BluetoothAccessRequest &) = delete;
};

// Paired Bluetooth devices and the application's Bluetooth permission (on Linux: BlueZ).
class Bluetooth
{
public:
    // Permission values: 0 not determined, 1 restricted, 2 denied, 3 allowed; others unknown.
    // Manager state 2: this machine cannot answer permission requests.
    static constexpr int ManagerUnsupported = 2;

    Bluetooth() = default;
    virtual ~Bluetooth() = default;
    Bluetooth(const Bluetooth &) = delete;
    Bluetooth &operator=(const Bluetooth &) = delete;

    // The application's permission, read without asking.
    virtual int authorization() const = 0;
    // Whether a request can change the permission; not where the system grants nothing to a
    // single application.
    virtual bool asksPermission() const { return true; }
    // Why the service behind the permission cannot be reached now, in the desktop's words; none
    // while it can.
    virtual std::optional<QString> missingService() const { return std::nullopt; }
    // Starts a permission request, which prompts while the permission is undecided.
    // `stateUpdated` is called on the main thread, after this returns, with the manager's
    // state, each time it reports one, for as long as the request lives.
    virtual std::unique_ptr<BluetoothAccessRequest>
    requestAccess(std::function<void(int managerState)> stateUpdated) = 0;

    // Calls `changed` on the main thread when the permission may have changed without a request
    // (the service behind it came, went or first answered); none when the system never says so.
    virtual std::unique_ptr<BluetoothNotification> registerForAuthorizationChanges(std::function<void()> changed)
    {
        Q_UNUSED(changed);
        return nullptr;
    }

    // The paired devices; none when the system gives no list.
    virtual std::optional<QList<BluetoothDeviceRef>> pairedDevices() const = 0;
    // Calls `connected` on the main thread whenever a device connects; none when refused.
    virtual std::unique_ptr<BluetoothNotification>
    registerForConnectNotifications(std::function<void(const BluetoothDeviceRef &)> connected) = 0;
    // Calls `disconnected` once the device disconnects; none when refused.
    virtual std::unique_ptr<BluetoothNotification>
    registerForDisconnectNotification(const BluetoothDeviceRef &device,
                                      std::function<void(const BluetoothDeviceRef &)> disconnected) = 0;
};
