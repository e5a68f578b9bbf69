/*
 * Mirrors BlueZ's D-Bus objects in a device table and answers questions about devices, adapters
 * and batteries from it. A full read fills the table, and signals then keep it current. Changes
 * are gathered for a moment before refreshConnections tells the listeners. The reach value records
 * whether BlueZ is live, missing or still being asked, and decides which signals count and when
 * waiting requests are answered. Each listener lives exactly as long as the handle its caller
 * holds.
 */
#include "Platform/Linux/BluezBluetooth.h"

#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/MprisValues.h"

#include <QtCore/QPointer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include <algorithm>

namespace {

// A call left unanswered this long ends as an error reply, which readObjects treats as BlueZ being
// missing.
constexpr int BluezCallTimeoutMs = 3000;
// Far more objects than any machine's Bluetooth has; the rest of a larger answer is ignored.
constexpr int BluezObjectLimit = 4096;
// Changes are worked out together at most this often: a burst of signals costs one refresh.
constexpr Scheduler::Duration BluezRefresh{50};
// The manager state a permission request reports once BlueZ answered.
constexpr int ManagerPoweredOn = 5;

QString objectManagerInterface() { return QStringLiteral("org.freedesktop.DBus.ObjectManager"); }

// An a{sa{sv}} of interfaces and their properties, as BlueZ sends them.
std::optional<QMap<QString, QVariantMap>> interfaceProperties(const QVariant &value)
{
    // QtDBus hands over nested containers still packed in a QDBusArgument. The signature is
    // compared before unpacking because the stream operator expects exactly this shape.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1StringView("a{sa{sv}}"))
        return std::nullopt;
    QMap<QString, QVariantMap> interfaces;
    argument >> interfaces;
    return interfaces;
}

} // namespace

// A registration or a permission request; ending it removes its listener.
class BluezBluetooth::Handle final : public BluetoothNotification, public BluetoothAccessRequest
{
public:
    Handle(BluezBluetooth &owner, quint64 id) : m_owner(&owner), m_id(id) { }
    ~Handle() override
    {
        // The guarded pointer is null once the owner is destroyed, so a caller may keep its handle
        // longer than the owner lives.
        if (m_owner)
            m_owner->removeListener(m_id);
    }

private:
    QPointer<BluezBluetooth> m_owner;
    quint64 m_id;
};

BluezBluetooth::BluezBluetooth(const QDBusConnection &bus, Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_bus(bus),
      m_scheduler(scheduler)
{
    // Without a bus there is nothing to follow, and the destructor makes the same test before it
    // unsubscribes.
    if (!m_bus.isConnected())
        return;
    m_watcher = LinuxBus::watchOwner(
        m_bus, serviceName(), this, [this] { vanish(); }, [this] { readObjects(); });
    // The incoming signal handlers compare each message's sender with this owner name.
    LinuxBus::followOwner(m_bus, serviceName(), this, [this](const QString &owner) { m_owner = owner; });
    // Subscribing comes before the read, so a change made just after BlueZ has put its answer
    // together is not missed.
    watchSignals(true);
    readObjects();
}

BluezBluetooth::~BluezBluetooth()
{
    if (m_bus.isConnected())
        watchSignals(false);
}

// Subscribes and unsubscribes through the same argument lists, since Qt drops a subscription only
// when the arguments match those it was made with.
void BluezBluetooth::watchSignals(bool on)
{
    // By path and interface (naming the service has Qt wait on the bus for its owner); the sender
    // is checked with LinuxBus::isFrom.
    const auto link = [this, on](const QString &path, const QString &interface, const QString &name, const char *slot) {
        if (on)
            m_bus.connect(QString(), path, interface, name, this, slot);
        else
            m_bus.disconnect(QString(), path, interface, name, this, slot);
    };
    link(QStringLiteral("/"), objectManagerInterface(), QStringLiteral("InterfacesAdded"),
         SLOT(onInterfacesAdded(QDBusMessage)));
    link(QStringLiteral("/"), objectManagerInterface(), QStringLiteral("InterfacesRemoved"),
         SLOT(onInterfacesRemoved(QDBusMessage)));
    // Every object of BlueZ's, whatever its path: the bus passes on only changes to the interfaces
    // the table reads, so other services' property changes never wake this program.
    for (const QString &interface : BluezDeviceTable::interfaces()) {
        // The empty path matches every object. The list holding the interface filters on the
        // signal's first argument, which in PropertiesChanged names the interface concerned.
        const QString path;
        const QString name = QStringLiteral("PropertiesChanged");
        if (on)
            m_bus.connect(QString(), path, LinuxBus::propertiesInterface(), name, {interface}, QString(), this,
                          SLOT(onPropertiesChanged(QDBusMessage)));
        else
            m_bus.disconnect(QString(), path, LinuxBus::propertiesInterface(), name, {interface}, QString(), this,
                             SLOT(onPropertiesChanged(QDBusMessage)));
    }
}

// Asks for all objects at once and returns without waiting. Until the answer comes the reach is
// unknown: requests wait, while incoming signals are already applied to the table.
void BluezBluetooth::readObjects()
{
    setReach(Reach::unknown);
    // Numbers this read so that an outdated answer can be recognised. If read 1 is pending when
    // BlueZ vanishes (2) and a new read starts (3), the answer to read 1 no longer matches and is
    // dropped.
    const quint64 generation = ++m_generation;
    LinuxBus::callAsync(m_bus,
                        QDBusMessage::createMethodCall(serviceName(), QStringLiteral("/"), objectManagerInterface(),
                                                       QStringLiteral("GetManagedObjects")),
                        BluezCallTimeoutMs, this, [this, generation](const QDBusMessage &reply) {
                            if (generation != m_generation)
                                return;
                            // An error, a timeout and an answer of another shape all count as
                            // missing. The signature must be right before the map below is
                            // unpacked.
                            if (reply.type() != QDBusMessage::ReplyMessage
                                || reply.signature() != QLatin1StringView("a{oa{sa{sv}}}")
                                || reply.arguments().size() != 1) {
                                setReach(Reach::missing);
                                return;
                            }
                            const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
                            int count = 0;
                            argument.beginMap();
                            // The count rises before it is compared, so exactly 4096 entries are
                            // taken and the next one ends the loop.
                            while (!argument.atEnd() && ++count <= BluezObjectLimit) {
                                QDBusObjectPath path;
                                QMap<QString, QVariantMap> interfaces;
                                argument.beginMapEntry();
                                argument >> path >> interfaces;
                                argument.endMapEntry();
                                m_table.apply(path.path(), interfaces);
                            }
                            // The order matters: refreshing before the reach turns live settles
                            // the table without telling anyone. The other way round, devices that
                            // were connected all along would be announced as new connections.
                            refreshConnections();
                            setReach(Reach::live);
                        });
}

void BluezBluetooth::vanish()
{
    // Makes the answer of a read still under way count as outdated, so it cannot refill the table.
    ++m_generation;
    // Devices the controller still holds say they are gone.
    m_table.clear();
    m_refresh.cancel();
    // Comes last, so whoever reacts to the change finds the table already empty. Disconnect
    // listeners are not called on this path.
    setReach(Reach::missing);
}

// Everything that depends on BlueZ coming or going starts here. Setting the same reach again does
// nothing.
void BluezBluetooth::setReach(Reach reach)
{
    if (reach == m_reach)
        return;
    // Moving between unknown and missing is a change of reach but not of being live, so
    // liveChanged stays silent for it.
    const bool wasLive = isLive();
    m_reach = reach;
    if (isLive() != wasLive)
        Q_EMIT liveChanged();
    // Unknown is no answer yet: authorization listeners and access requests hear only once the
    // read has succeeded or failed.
    if (reach == Reach::unknown)
        return;
    for (quint64 id : listenerIDs(Listener::Kind::authorization)) {
        // Looked up again for each call, because a listener called earlier in this loop may have
        // ended this registration.
        if (const auto found = m_listeners.find(id); found != m_listeners.end())
            found->second.changed();
    }
    answerRequests();
}

// `due` is what the table answers when a change is applied to it; false schedules nothing.
void BluezBluetooth::scheduleRefresh(bool due)
{
    // A running timer is left alone rather than restarted. Signals at 0, 20 and 40 ms therefore
    // share the refresh at 50 ms, and a steady stream of signals cannot put it off forever.
    if (due && !m_refresh.isActive())
        m_refresh = m_scheduler.after(BluezRefresh, [this] { refreshConnections(); });
}

void BluezBluetooth::refreshConnections()
{
    // readObjects also calls this directly, and a timer still pending would then repeat the work.
    m_refresh.cancel();
    // Settling happens even when nobody will be told, so that what is known now becomes the state
    // later changes are measured against.
    const auto [changes, batteries] = m_table.settle();
    // Until BlueZ's first answer is in, nobody has been told of any device.
    if (m_reach != Reach::live)
        return;
    // The connect listeners once for the whole burst: there are few, and many devices.
    const std::vector<quint64> connectIDs = changes.empty() ? std::vector<quint64>()
                                                            : listenerIDs(Listener::Kind::connect);
    for (const auto &[device, connected] : changes) {
        // Connect listeners hear of every device, disconnect listeners only of the one they
        // registered for, so their ids are looked up per device.
        const std::vector<quint64> ids = connected ? connectIDs : listenerIDs(Listener::Kind::disconnect, device.get());
        for (quint64 id : ids) {
            if (const auto found = m_listeners.find(id); found != m_listeners.end())
                found->second.deviceCall(device);
        }
    }
    // Sent after the connection calls, once for the whole burst however many levels changed.
    if (batteries)
        Q_EMIT batteriesChanged();
}

void BluezBluetooth::onInterfacesAdded(const QDBusMessage &message)
{
    // Signals count while a read is under way as well as when BlueZ is live. When it is missing
    // they are dropped, since the next read asks for everything anyway.
    if (m_reach == Reach::missing || !LinuxBus::isFrom(message, m_owner)
        || message.signature() != QLatin1StringView("oa{sa{sv}}"))
        return;
    const QList<QVariant> arguments = message.arguments();
    const std::optional<QString> path = MprisValues::path(arguments.value(0));
    const std::optional<QMap<QString, QVariantMap>> interfaces = interfaceProperties(arguments.value(1));
    if (!path || !interfaces)
        return;
    scheduleRefresh(m_table.apply(*path, *interfaces));
}

// The signal names the interfaces that went, not the whole object: a device can lose its battery
// interface and remain.
void BluezBluetooth::onInterfacesRemoved(const QDBusMessage &message)
{
    if (m_reach == Reach::missing || !LinuxBus::isFrom(message, m_owner)
        || message.signature() != QLatin1StringView("oas"))
        return;
    const QList<QVariant> arguments = message.arguments();
    const std::optional<QString> path = MprisValues::path(arguments.value(0));
    const std::optional<QStringList> interfaces = MprisValues::texts(arguments.value(1), 64);
    if (!path || !interfaces)
        return;
    scheduleRefresh(m_table.remove(*path, *interfaces));
}

void BluezBluetooth::onPropertiesChanged(const QDBusMessage &message)
{
    if (m_reach == Reach::missing || !LinuxBus::isFrom(message, m_owner)
        || message.signature() != QLatin1StringView("sa{sv}as"))
        return;
    const QString path = message.path();
    // Objects the table does not hold are dismissed before anything is unpacked. A new object
    // arrives through InterfacesAdded with its properties, so nothing needs keeping for it here.
    if (!m_table.knows(path))
        return;
    const QList<QVariant> arguments = message.arguments();
    const std::optional<QString> interface = MprisValues::text(arguments.value(0));
    const std::optional<QVariantMap> changed = MprisValues::dictionary(arguments.value(1));
    if (!interface || !changed)
        return;
    // Only the properties that changed are passed on, unlike InterfacesAdded, which brings an
    // interface's full set.
    scheduleRefresh(m_table.apply(path, {{*interface, *changed}}));
}

int BluezBluetooth::authorization() const { return isLive() ? 3 : 0; }

std::optional<QString> BluezBluetooth::missingService() const
{
    if (isLive())
        return std::nullopt;
    return QStringLiteral("BlueZ is not running");
}

// The callback may run more than once: the request stays registered until its handle is destroyed,
// and it hears every later known reach too. Dropping the handle before the queued call runs means
// it is never called.
std::unique_ptr<BluetoothAccessRequest> BluezBluetooth::requestAccess(std::function<void(int)> stateUpdated)
{
    auto handle = std::make_unique<Handle>(
        *this, addListener({Listener::Kind::request, nullptr, {}, {}, std::move(stateUpdated)}));
    // Answered after this returns: at once when BlueZ's reach is known, else once it is.
    QMetaObject::invokeMethod(
        this, [this] { answerRequests(); }, Qt::QueuedConnection);
    return handle;
}

// Tells every open request the current state, not only the newest, so callbacks must accept the
// same state twice.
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
    // The listener's fields go by position: kind, device, device call, change call, request call.
    // Each kind must fill the one its caller uses, since calling an empty function throws.
    return listen({Listener::Kind::authorization, nullptr, {}, std::move(changed), {}});
}

std::optional<QList<BluetoothDeviceRef>> BluezBluetooth::pairedDevices() const
{
    // No value means BlueZ cannot be asked; an empty list means it knows no devices.
    if (!isLive())
        return std::nullopt;
    QList<BluetoothDeviceRef> devices;
    for (const auto &[path, device] : m_table.devices())
        devices.append(device);
    return devices;
}

std::unique_ptr<BluetoothNotification>
BluezBluetooth::registerForConnectNotifications(std::function<void(const BluetoothDeviceRef &)> connected)
{
    // Registering reports nothing about devices that are already connected, only connections made
    // later.
    return listen({Listener::Kind::connect, nullptr, std::move(connected), {}, {}});
}

std::unique_ptr<BluetoothNotification>
BluezBluetooth::registerForDisconnectNotification(const BluetoothDeviceRef &device,
                                                  std::function<void(const BluetoothDeviceRef &)> disconnected)
{
    // Only a device of ours can be watched.
    const auto *own = dynamic_cast<const Device *>(device.get());
    // The cast also yields null for an empty reference, so that gets no registration either.
    if (!own)
        return nullptr;
    return listen({Listener::Kind::disconnect, own, std::move(disconnected), {}, {}});
}

quint64 BluezBluetooth::addListener(Listener listener)
{
    // Ids only rise, which lets listenerIDs restore the order of registration by sorting them.
    const quint64 id = m_nextID++;
    // Disconnect listeners are also indexed by device, so one lost connection does not mean
    // searching all listeners. The device pointer serves purely as a key and is not followed.
    if (listener.kind == Listener::Kind::disconnect)
        m_disconnectListeners.emplace(listener.device, id);
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void BluezBluetooth::removeListener(quint64 id)
{
    const auto found = m_listeners.find(id);
    if (found == m_listeners.end())
        return;
    if (found->second.kind == Listener::Kind::disconnect) {
        // One device may have several registrations, so the entry with this very id is sought.
        // Both containers must lose it, or the index would keep an id without a listener. The loop
        // stops at once because erasing invalidates the iterator.
        auto [first, last] = m_disconnectListeners.equal_range(found->second.device);
        for (auto it = first; it != last; ++it) {
            if (it->second == id) {
                m_disconnectListeners.erase(it);
                break;
            }
        }
    }
    m_listeners.erase(found);
}

std::unique_ptr<BluetoothNotification> BluezBluetooth::listen(Listener listener)
{
    return std::make_unique<Handle>(*this, addListener(std::move(listener)));
}

std::vector<quint64> BluezBluetooth::listenerIDs(Listener::Kind kind, const Device *device) const
{
    // Taken before any call, since a listener may end registrations.
    std::vector<quint64> ids;
    if (kind == Listener::Kind::disconnect) {
        auto [first, last] = m_disconnectListeners.equal_range(device);
        for (auto it = first; it != last; ++it)
            ids.push_back(it->second);
        // In the order they were registered in.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    for (const auto &[id, listener] : m_listeners) {
        if (listener.kind == kind && (kind != Listener::Kind::disconnect || listener.device == device))
            ids.push_back(id);
    }
    return ids;
}

QStringList BluezBluetooth::adapters() const
{
    QStringList names;
    // The name is the last part of the object path: /org/bluez/hci0 is listed as "hci0", or as
    // "hci0 (off)" when its value is false.
    for (auto it = m_table.adapters().cbegin(); it != m_table.adapters().cend(); ++it)
        names.append(it.key().section(QLatin1Char('/'), -1) + (it.value() ? QString() : QStringLiteral(" (off)")));
    return names;
}

QList<BluezBluetooth::Battery> BluezBluetooth::batteries() const
{
    QList<Battery> batteries;
    for (const auto &[path, device] : m_table.devices()) {
        // A level is listed only while its device is connected, so one remembered from an earlier
        // connection does not show. Devices without an address are left out, as users of this list
        // tell batteries apart by it.
        if (device->connected && device->battery && !device->address.isEmpty())
            batteries.append({device->entryID, device->address, *device->battery});
    }
    return batteries;
}
