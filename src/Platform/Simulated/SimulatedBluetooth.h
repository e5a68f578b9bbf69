#pragma once

#include "Platform/Bluetooth.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <map>
#include <memory>

class Scheduler;
class SimulationScenario;

// In-memory paired devices and Bluetooth permission, starting with no devices and the
// permission not determined. Connections and disconnections are announced to the registered
// notifications after the call that made them returns.
class SimulatedBluetooth final : public Bluetooth
{
public:
    // How the simulated user answers the permission prompt.
    enum class Answer { grant, deny, unsupported };

    struct DeviceSpec
    {
        std::optional<QString> address;
        std::optional<QString> name;
        bool connected = true;
        bool operator==(const DeviceSpec &) const = default;
    };

    struct State
    {
        int authorization = 0;
        Answer answer = Answer::grant;
        bool notifications = true; // false: registrations are refused
        bool pairedListAvailable = true;
        QList<DeviceSpec> devices;
        bool operator==(const State &) const = default;
    };

    // The scheduler delivers announcements and answers, and must outlive this.
    explicit SimulatedBluetooth(Scheduler &scheduler);
    ~SimulatedBluetooth() override;

    int authorization() const override { return m_state.authorization; }
    std::unique_ptr<BluetoothAccessRequest> requestAccess(std::function<void(int managerState)> stateUpdated) override;
    std::optional<QList<BluetoothDeviceRef>> pairedDevices() const override;
    std::unique_ptr<BluetoothNotification>
    registerForConnectNotifications(std::function<void(const BluetoothDeviceRef &)> connected) override;
    std::unique_ptr<BluetoothNotification>
    registerForDisconnectNotification(const BluetoothDeviceRef &device,
                                      std::function<void(const BluetoothDeviceRef &)> disconnected) override;

    const State &state() const { return m_state; }
    // Replaces the state: devices are matched by address (else name) and keep their identity;
    // connections and disconnections are announced.
    void setState(const State &state);
    int openRequests() const { return int(m_requests.size()); }
    int registrations() const;

    // Registers the "bluetooth" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    class Device;
    class Request;
    class Registration;
    friend class Request;
    friend class Registration;

    Scheduler &m_scheduler;
    State m_state;
    QList<std::shared_ptr<Device>> m_devices;
    std::map<quint64, Registration *> m_registrations;
    std::map<quint64, Request *> m_requests;
    quint64 m_next = 1;
};
