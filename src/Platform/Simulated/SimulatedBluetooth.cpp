/*
 * Simulates a machine's Bluetooth: access requests, paired devices, and connect and disconnect
 * notifications. setState() brings m_devices in line with a new list of specs and posts a delivery
 * to the scheduler for each device whose connection changed. Requests and registrations enter
 * themselves in the owner's maps under an id and leave when destroyed. Posted work finds them by
 * that id, so a caller cancels by dropping the handle.
 */
#include "Platform/Simulated/SimulatedBluetooth.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>

// The accessors read spec at the time of the call and setState() overwrites it in place, so a
// reference handed out earlier shows the new name and connection.
class SimulatedBluetooth::Device final : public BluetoothDevice
{
public:
    explicit Device(DeviceSpec spec) : spec(std::move(spec)) { }
    bool isConnected() const override { return spec.connected; }
    std::optional<QString> addressString() const override { return spec.address; }
    std::optional<QString> nameOrAddress() const override { return spec.name ? spec.name : spec.address; }
    DeviceSpec spec;
};

// The handle's lifetime is the registration: the constructor stores a raw pointer to itself in the
// owner and the destructor removes it, so the owner must outlive the handle. device is only
// compared, never followed.
class SimulatedBluetooth::Registration final : public BluetoothNotification
{
public:
    Registration(SimulatedBluetooth &owner, const Device *device, std::function<void(const BluetoothDeviceRef &)> call)
        : owner(owner),
          device(device),
          call(std::move(call)),
          id(owner.m_next++)
    {
        owner.m_registrations.emplace(id, this);
    }
    ~Registration() override { owner.m_registrations.erase(id); }

    SimulatedBluetooth &owner;
    const Device *device; // none: every connection
    std::function<void(const BluetoothDeviceRef &)> call;
    quint64 id;
};

// Works like Registration, with ids from the same counter. Once the caller destroys it, the answer
// posted by requestAccess() finds no entry and is dropped.
class SimulatedBluetooth::Request final : public BluetoothAccessRequest
{
public:
    Request(SimulatedBluetooth &owner, std::function<void(int)> updated)
        : owner(owner),
          updated(std::move(updated)),
          id(owner.m_next++)
    {
        owner.m_requests.emplace(id, this);
    }
    ~Request() override { owner.m_requests.erase(id); }

    SimulatedBluetooth &owner;
    std::function<void(int)> updated;
    quint64 id;
};

SimulatedBluetooth::SimulatedBluetooth(Scheduler &scheduler) : m_scheduler(scheduler) { }

SimulatedBluetooth::~SimulatedBluetooth() = default;

int SimulatedBluetooth::registrations() const { return int(m_registrations.size()); }

std::unique_ptr<BluetoothAccessRequest> SimulatedBluetooth::requestAccess(std::function<void(int)> stateUpdated)
{
    auto request = std::make_unique<Request>(*this, std::move(stateUpdated));
    const quint64 id = request->id;
    // The manager first reports that it is powering up, then the user answers the prompt.
    m_scheduler.post([this, id] {
        const auto found = m_requests.find(id);
        if (found == m_requests.end())
            return;
        constexpr int PoweredOn = 5;
        // Only an authorization of 0 takes the configured answer. The result is stored, so later
        // requests repeat it while that authorization stands. A grant stores 3 and reports 5; a
        // denial stores 2 and reports 3. Unsupported stores nothing, so the next request consults
        // the answer again.
        if (m_state.authorization == 0) {
            if (m_state.answer == Answer::unsupported) {
                found->second->updated(ManagerUnsupported);
                return;
            }
            m_state.authorization = m_state.answer == Answer::grant ? 3 : 2;
        }
        found->second->updated(m_state.authorization == 3 ? PoweredOn : 3);
    });
    return request;
}

std::optional<QList<BluetoothDeviceRef>> SimulatedBluetooth::pairedDevices() const
{
    // None means that the list cannot be had, which differs from an empty list, a machine without
    // paired devices. Disconnected devices are listed too.
    if (!m_state.pairedListAvailable)
        return std::nullopt;
    QList<BluetoothDeviceRef> devices;
    for (const std::shared_ptr<Device> &device : m_devices)
        devices.append(device);
    return devices;
}

std::unique_ptr<BluetoothNotification>
SimulatedBluetooth::registerForConnectNotifications(std::function<void(const BluetoothDeviceRef &)> connected)
{
    if (!m_state.notifications)
        return nullptr;
    return std::make_unique<Registration>(*this, nullptr, std::move(connected));
}

std::unique_ptr<BluetoothNotification>
SimulatedBluetooth::registerForDisconnectNotification(const BluetoothDeviceRef &device,
                                                      std::function<void(const BluetoothDeviceRef &)> disconnected)
{
    if (!m_state.notifications || !device)
        return nullptr;
    return std::make_unique<Registration>(*this, static_cast<const Device *>(device.get()), std::move(disconnected));
}

void SimulatedBluetooth::setState(const State &state)
{
    // Devices keep their identity across states: the same address (else name) is the same device.
    const auto key = [](const DeviceSpec &spec) {
        return spec.address ? *spec.address : spec.name.value_or(QString());
    };
    QList<std::shared_ptr<Device>> devices;
    std::vector<std::pair<std::shared_ptr<Device>, bool>> announcements;
    // If A was connected and B was not, and the new list has A disconnected and C connected, A is
    // announced as disconnected and C as connected, while B drops out silently.
    for (const DeviceSpec &spec : state.devices) {
        std::shared_ptr<Device> device;
        for (const std::shared_ptr<Device> &existing : std::as_const(m_devices)) {
            // Each existing device can be taken once. Without the second test, two specs with the
            // same key would share one Device and the later would overwrite the earlier.
            if (key(existing->spec) == key(spec) && !devices.contains(existing))
                device = existing;
        }
        // Has to be read before spec is overwritten below. A new device counts as not connected
        // until now, so it is announced if it starts out connected.
        const bool wasConnected = device && device->spec.connected;
        if (!device)
            device = std::make_shared<Device>(spec);
        device->spec = spec;
        if (spec.connected != wasConnected)
            announcements.emplace_back(device, spec.connected);
        devices.append(device);
    }
    // A device no longer listed goes away disconnected.
    for (const std::shared_ptr<Device> &existing : std::as_const(m_devices)) {
        if (!devices.contains(existing) && existing->spec.connected) {
            existing->spec.connected = false;
            announcements.emplace_back(existing, false);
        }
    }
    m_devices = devices;
    m_state = state;

    for (const auto &[device, connected] : announcements) {
        // The captured pointer keeps a removed device alive until its callbacks have run.
        // connected belongs to this change, whereas the device itself may show a later state by
        // then.
        m_scheduler.post([this, device = device, connected = connected] {
            // The ids are collected first because a callback may add or drop registrations, which
            // would disturb a loop over the map. Each is looked up again before its call, so one
            // dropped by an earlier callback is skipped. Connections go to registrations without a
            // device, disconnections to those for this very device.
            std::vector<quint64> ids;
            for (const auto &[id, registration] : m_registrations) {
                if ((connected && !registration->device) || (!connected && registration->device == device.get()))
                    ids.push_back(id);
            }
            for (quint64 id : ids) {
                const auto found = m_registrations.find(id);
                if (found != m_registrations.end())
                    found->second->call(device);
            }
        });
    }
}

void SimulatedBluetooth::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("bluetooth"),
        {QStringLiteral("authorization"), QStringLiteral("requestAnswer"), QStringLiteral("notifications"),
         QStringLiteral("devices")},
        [this](const QJsonObject &object, QStringList *unknownKeys) {
            using Parsed = SimulationScenario::Parsed;
            // Keys left out keep their present values. Without "devices" the same specs go back
            // into setState(), where devices with distinct keys match themselves and cause no
            // announcement.
            State next = m_state;
            QString error;
            if (!SimulationScenario::readAuthorization(object, QStringLiteral("authorization"), &next.authorization,
                                                       &error)
                || !SimulationScenario::readChoice(object, QStringLiteral("requestAnswer"),
                                                   {std::pair(QStringView(u"grant"), Answer::grant),
                                                    std::pair(QStringView(u"deny"), Answer::deny),
                                                    std::pair(QStringView(u"unsupported"), Answer::unsupported)},
                                                   &next.answer, &error, SimulationScenario::Listing::bare)
                || !SimulationScenario::readBool(object, QStringLiteral("notifications"), &next.notifications, &error))
                return Parsed::failure(error);
            if (object.contains(QStringLiteral("devices"))) {
                const QJsonValue list = object.value(QStringLiteral("devices"));
                if (!list.isArray())
                    return Parsed::failure(QStringLiteral("\"devices\" must be a list"));
                next.devices.clear();
                for (const QJsonValue &entry : list.toArray()) {
                    if (!entry.isObject())
                        return Parsed::failure(QStringLiteral("each of \"devices\" must be an object"));
                    const QJsonObject device = entry.toObject();
                    SimulationScenario::collectUnknownKeys(
                        device, {QStringLiteral("address"), QStringLiteral("name"), QStringLiteral("connected")},
                        QStringLiteral("devices[]."), unknownKeys);
                    DeviceSpec spec;
                    if (!SimulationScenario::readOptionalText(device, QStringLiteral("address"), &spec.address, &error)
                        || !SimulationScenario::readOptionalText(device, QStringLiteral("name"), &spec.name, &error)
                        || !SimulationScenario::readBool(device, QStringLiteral("connected"), &spec.connected, &error))
                        return Parsed::failure(error);
                    next.devices.append(spec);
                }
            }
            return Parsed::ok([this, next] { setState(next); });
        });
}
