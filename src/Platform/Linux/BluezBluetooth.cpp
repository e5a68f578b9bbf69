#include "Platform/Linux/BluezBluetooth.h"

#include "Base/MivoText.h"
#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/MprisValues.h"
#include "Platform/Linux/OutsideText.h"

#include <QtCore/QPointer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

namespace {

constexpr int BluezCallTimeoutMs = 3000;
// Far more objects than any machine's Bluetooth has; the rest of a larger answer is ignored.
constexpr int BluezObjectLimit = 4096;
// A device name over the air is at most 248 bytes.
constexpr qsizetype BluezNameLimit = 248;
// The manager state a permission request reports once BlueZ answered.
constexpr int ManagerPoweredOn = 5;

QString objectManagerInterface() { return QStringLiteral("org.freedesktop.DBus.ObjectManager"); }
QString adapterInterface() { return QStringLiteral("org.bluez.Adapter1"); }
QString deviceInterface() { return QStringLiteral("org.bluez.Device1"); }
QString batteryInterface() { return QStringLiteral("org.bluez.Battery1"); }

bool bluezPath(const QString &path) { return path.startsWith(QLatin1StringView("/org/bluez/")) && path.size() < 256; }

// An a{sa{sv}} of interfaces and their properties, as BlueZ sends them.
std::optional<QMap<QString, QVariantMap>> interfaceProperties(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1StringView("a{sa{sv}}"))
        return std::nullopt;
    QMap<QString, QVariantMap> interfaces;
    argument >> interfaces;
    return interfaces;
}

std::optional<QString> shownName(const QVariant &value)
{
    const std::optional<QString> text = MprisValues::text(value);
    if (!text)
        return std::nullopt;
    return MivoText::fromOutside(text->left(BluezNameLimit)).trimmed();
}

} // namespace

class BluezBluetooth::Device final : public BluetoothDevice
{
public:
    bool isConnected() const override { return connected; }
    std::optional<QString> addressString() const override
    {
        return address.isEmpty() ? std::nullopt : std::optional(address);
    }
    std::optional<QString> nameOrAddress() const override
    {
        if (!alias.isEmpty())
            return alias;
        if (!name.isEmpty())
            return name;
        return addressString();
    }

    quint64 entryID = 0;
    QString address;
    QString alias;
    QString name;
    QString adapter;
    bool linked = false;    // BlueZ's Connected
    bool connected = false; // linked, on a powered adapter
    std::optional<int> battery;
};

// A registration or a permission request; ending it removes its listener.
class BluezBluetooth::Handle final : public BluetoothNotification, public BluetoothAccessRequest
{
public:
    Handle(BluezBluetooth &owner, quint64 id) : m_owner(&owner), m_id(id) { }
    ~Handle() override
    {
        if (m_owner)
            m_owner->m_listeners.erase(m_id);
    }

private:
    QPointer<BluezBluetooth> m_owner;
    quint64 m_id;
};

BluezBluetooth::BluezBluetooth(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_watcher = LinuxBus::watchOwner(
        m_bus, serviceName(), this, [this] { vanish(); }, [this] { readObjects(); });
    watchSignals(true);
    readObjects();
}

BluezBluetooth::~BluezBluetooth()
{
    if (m_bus.isConnected())
        watchSignals(false);
}

void BluezBluetooth::watchSignals(bool on)
{
    const auto link = [this, on](const QString &path, const QString &interface, const QString &name, const char *slot) {
        if (on)
            m_bus.connect(serviceName(), path, interface, name, this, slot);
        else
            m_bus.disconnect(serviceName(), path, interface, name, this, slot);
    };
    link(QStringLiteral("/"), objectManagerInterface(), QStringLiteral("InterfacesAdded"),
         SLOT(onInterfacesAdded(QDBusMessage)));
    link(QStringLiteral("/"), objectManagerInterface(), QStringLiteral("InterfacesRemoved"),
         SLOT(onInterfacesRemoved(QDBusMessage)));
    // Every object of BlueZ's, whatever its path.
    link(QString(), LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"),
         SLOT(onPropertiesChanged(QDBusMessage)));
}

void BluezBluetooth::readObjects()
{
    setReach(Reach::unknown);
    const quint64 generation = ++m_generation;
    LinuxBus::callAsync(m_bus,
                        QDBusMessage::createMethodCall(serviceName(), QStringLiteral("/"), objectManagerInterface(),
                                                       QStringLiteral("GetManagedObjects")),
                        BluezCallTimeoutMs, this, [this, generation](const QDBusMessage &reply) {
                            if (generation != m_generation)
                                return;
                            if (reply.type() != QDBusMessage::ReplyMessage
                                || reply.signature() != QLatin1StringView("a{oa{sa{sv}}}")
                                || reply.arguments().size() != 1) {
                                setReach(Reach::missing);
                                return;
                            }
                            const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
                            int count = 0;
                            argument.beginMap();
                            while (!argument.atEnd() && ++count <= BluezObjectLimit) {
                                QDBusObjectPath path;
                                QMap<QString, QVariantMap> interfaces;
                                argument.beginMapEntry();
                                argument >> path >> interfaces;
                                argument.endMapEntry();
                                apply(path.path(), interfaces);
                            }
                            refreshConnections();
                            setReach(Reach::live);
                        });
}

void BluezBluetooth::vanish()
{
    ++m_generation;
    // Devices the controller still holds say they are gone.
    for (const auto &[path, device] : m_devices)
        device->connected = false;
    m_devices.clear();
    m_adapters.clear();
    setReach(Reach::missing);
}

void BluezBluetooth::setReach(Reach reach)
{
    if (reach == m_reach)
        return;
    const bool wasLive = isLive();
    m_reach = reach;
    if (isLive() != wasLive)
        Q_EMIT liveChanged();
    if (reach == Reach::unknown)
        return;
    for (quint64 id : listenerIDs(Listener::Kind::authorization)) {
        if (const auto found = m_listeners.find(id); found != m_listeners.end())
            found->second.changed();
    }
    answerRequests();
}

void BluezBluetooth::apply(const QString &path, const QMap<QString, QVariantMap> &interfaces)
{
    if (!bluezPath(path))
        return;
    if (interfaces.contains(adapterInterface())) {
        const QVariantMap &properties = interfaces[adapterInterface()];
        bool &powered = m_adapters[path];
        if (const auto value = MprisValues::boolean(properties.value(QStringLiteral("Powered"))))
            powered = *value;
    }
    std::shared_ptr<Device> device;
    if (const auto found = m_devices.find(path); found != m_devices.end())
        device = found->second;
    if (!device && interfaces.contains(deviceInterface())) {
        device = std::make_shared<Device>();
        device->entryID = m_nextID++;
        m_devices.emplace(path, device);
    }
    if (!device)
        return;
    if (interfaces.contains(deviceInterface()))
        applyDevice(*device, interfaces[deviceInterface()]);
    if (interfaces.contains(batteryInterface())) {
        const QVariantMap &properties = interfaces[batteryInterface()];
        if (properties.contains(QStringLiteral("Percentage"))) {
            const std::optional<qint64> percentage = MprisValues::integer(
                properties.value(QStringLiteral("Percentage")));
            device->battery = percentage && *percentage >= 0 && *percentage <= 100 ? std::optional(int(*percentage))
                                                                                   : std::nullopt;
        }
    }
}

void BluezBluetooth::applyDevice(Device &device, const QVariantMap &properties)
{
    if (const auto found = properties.constFind(QStringLiteral("Address")); found != properties.cend())
        device.address = OutsideText::identifier(MprisValues::text(found.value()).value_or(QString()), 64);
    if (const auto found = properties.constFind(QStringLiteral("Alias")); found != properties.cend())
        device.alias = shownName(found.value()).value_or(QString());
    if (const auto found = properties.constFind(QStringLiteral("Name")); found != properties.cend())
        device.name = shownName(found.value()).value_or(QString());
    if (const auto found = properties.constFind(QStringLiteral("Adapter")); found != properties.cend())
        device.adapter = MprisValues::path(found.value()).value_or(QString());
    if (const auto found = properties.constFind(QStringLiteral("Connected")); found != properties.cend())
        device.linked = MprisValues::boolean(found.value()).value_or(false);
}

void BluezBluetooth::refreshConnections()
{
    std::vector<std::pair<std::shared_ptr<Device>, bool>> changes;
    for (const auto &[path, device] : m_devices) {
        const bool connected = device->linked && m_adapters.value(device->adapter, false);
        if (connected != device->connected) {
            device->connected = connected;
            changes.emplace_back(device, connected);
        }
    }
    // Until BlueZ's first answer is in, nobody has been told of any device.
    if (m_reach != Reach::live)
        return;
    for (const auto &[device, connected] : changes) {
        const std::vector<quint64> ids = connected ? listenerIDs(Listener::Kind::connect)
                                                   : listenerIDs(Listener::Kind::disconnect, device.get());
        for (quint64 id : ids) {
            if (const auto found = m_listeners.find(id); found != m_listeners.end())
                found->second.deviceCall(device);
        }
    }
}

void BluezBluetooth::onInterfacesAdded(const QDBusMessage &message)
{
    if (m_reach == Reach::missing || message.signature() != QLatin1StringView("oa{sa{sv}}"))
        return;
    const QList<QVariant> arguments = message.arguments();
    const std::optional<QString> path = MprisValues::path(arguments.value(0));
    const std::optional<QMap<QString, QVariantMap>> interfaces = interfaceProperties(arguments.value(1));
    if (!path || !interfaces)
        return;
    apply(*path, *interfaces);
    refreshConnections();
}

void BluezBluetooth::onInterfacesRemoved(const QDBusMessage &message)
{
    if (m_reach == Reach::missing || message.signature() != QLatin1StringView("oas"))
        return;
    const QList<QVariant> arguments = message.arguments();
    const std::optional<QString> path = MprisValues::path(arguments.value(0));
    const std::optional<QStringList> interfaces = MprisValues::texts(arguments.value(1), 64);
    if (!path || !interfaces)
        return;
    if (interfaces->contains(adapterInterface()))
        m_adapters.remove(*path);
    if (const auto found = m_devices.find(*path); found != m_devices.end()) {
        if (interfaces->contains(deviceInterface())) {
            found->second->linked = false;
        } else if (interfaces->contains(batteryInterface())) {
            found->second->battery.reset();
        }
    }
    refreshConnections();
    // A device that went is forgotten once its disconnection is announced.
    if (interfaces->contains(deviceInterface()))
        m_devices.erase(*path);
}

void BluezBluetooth::onPropertiesChanged(const QDBusMessage &message)
{
    if (m_reach == Reach::missing || message.signature() != QLatin1StringView("sa{sv}as"))
        return;
    const QString path = message.path();
    if (!bluezPath(path) || (!m_adapters.contains(path) && !m_devices.count(path)))
        return;
    const QList<QVariant> arguments = message.arguments();
    const std::optional<QString> interface = MprisValues::text(arguments.value(0));
    const std::optional<QVariantMap> changed = MprisValues::dictionary(arguments.value(1));
    if (!interface || !changed)
        return;
    apply(path, {{*interface, *changed}});
    refreshConnections();
}

int BluezBluetooth::authorization() const { return isLive() ? 3 : 0; }

std::unique_ptr<BluetoothAccessRequest> BluezBluetooth::requestAccess(std::function<void(int)> stateUpdated)
{
    auto handle = std::make_unique<Handle>(
        *this, addListener({Listener::Kind::request, nullptr, {}, {}, std::move(stateUpdated)}));
    // Answered after this returns: at once when BlueZ's reach is known, else once it is.
    QMetaObject::invokeMethod(
        this, [this] { answerRequests(); }, Qt::QueuedConnection);
    return handle;
}

void BluezBluetooth::answerRequests()
{
    if (m_reach == Reach::unknown)
        return;
    const int state = isLive() ? ManagerPoweredOn : ManagerUnsupported;
    for (quint64 id : listenerIDs(Listener::Kind::request)) {
        if (const auto found = m_listeners.find(id); found != m_listeners.end())
            found->second.request(state);
    }
}

std::unique_ptr<BluetoothNotification> BluezBluetooth::registerForAuthorizationChanges(std::function<void()> changed)
{
    return listen({Listener::Kind::authorization, nullptr, {}, std::move(changed), {}});
}

std::optional<QList<BluetoothDeviceRef>> BluezBluetooth::pairedDevices() const
{
    if (!isLive())
        return std::nullopt;
    QList<BluetoothDeviceRef> devices;
    for (const auto &[path, device] : m_devices)
        devices.append(device);
    return devices;
}

std::unique_ptr<BluetoothNotification>
BluezBluetooth::registerForConnectNotifications(std::function<void(const BluetoothDeviceRef &)> connected)
{
    return listen({Listener::Kind::connect, nullptr, std::move(connected), {}, {}});
}

std::unique_ptr<BluetoothNotification>
BluezBluetooth::registerForDisconnectNotification(const BluetoothDeviceRef &device,
                                                  std::function<void(const BluetoothDeviceRef &)> disconnected)
{
    // Only a device of ours can be watched.
    const auto *own = dynamic_cast<const Device *>(device.get());
    if (!own)
        return nullptr;
    return listen({Listener::Kind::disconnect, own, std::move(disconnected), {}, {}});
}

quint64 BluezBluetooth::addListener(Listener listener)
{
    const quint64 id = m_nextID++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

std::unique_ptr<BluetoothNotification> BluezBluetooth::listen(Listener listener)
{
    return std::make_unique<Handle>(*this, addListener(std::move(listener)));
}

std::vector<quint64> BluezBluetooth::listenerIDs(Listener::Kind kind, const Device *device) const
{
    // Taken before any call, since a listener may end registrations.
    std::vector<quint64> ids;
    for (const auto &[id, listener] : m_listeners) {
        if (listener.kind == kind && (kind != Listener::Kind::disconnect || listener.device == device))
            ids.push_back(id);
    }
    return ids;
}

QStringList BluezBluetooth::adapters() const
{
    QStringList names;
    for (auto it = m_adapters.cbegin(); it != m_adapters.cend(); ++it)
        names.append(it.key().section(QLatin1Char('/'), -1) + (it.value() ? QString() : QStringLiteral(" (off)")));
    return names;
}

QList<BluezBluetooth::Battery> BluezBluetooth::batteries() const
{
    QList<Battery> batteries;
    for (const auto &[path, device] : m_devices) {
        if (device->connected && device->battery && !device->address.isEmpty())
            batteries.append({device->entryID, device->address, *device->battery});
    }
    return batteries;
}
