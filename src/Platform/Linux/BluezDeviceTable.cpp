/*
 * Turns the interface maps BlueZ sends into adapter and device records, and puts off their
 * consequences. apply() and remove() store values and mark devices through touch(); settle() then
 * compares each marked device's connection, worked out afresh, with the one last settled and
 * returns the differences. Devices are held by shared pointers, so one already erased from the map
 * lives on in the touched list until its disconnection is reported.
 */
#include "Platform/Linux/BluezDeviceTable.h"

#include "Base/Text.h"
#include "Platform/Linux/MprisValues.h"
#include "Platform/Linux/OutsideText.h"

namespace {

// A device name over the air is at most 248 bytes.
constexpr qsizetype BluezNameLimit = 248;

QString bluezAdapterInterface() { return QStringLiteral("org.bluez.Adapter1"); }
QString bluezDeviceInterface() { return QStringLiteral("org.bluez.Device1"); }
QString bluezBatteryInterface() { return QStringLiteral("org.bluez.Battery1"); }

bool bluezPath(const QString &path) { return path.startsWith(QLatin1StringView("/org/bluez/")) && path.size() < 256; }

// Null when the value holds no text. The cut counts UTF-16 units, of which a UTF-8 name has no
// more than bytes, so a name within the limit is kept whole.
std::optional<QString> bluezShownName(const QVariant &value)
{
    const std::optional<QString> text = MprisValues::text(value);
    if (!text)
        return std::nullopt;
    return Text::fromOutside(text->left(BluezNameLimit)).trimmed();
}

} // namespace

std::optional<QString> BluezDeviceTable::Device::addressString() const
{
    return address.isEmpty() ? std::nullopt : std::optional(address);
}

std::optional<QString> BluezDeviceTable::Device::nameOrAddress() const
{
    if (!alias.isEmpty())
        return alias;
    if (!name.isEmpty())
        return name;
    return addressString();
}

QStringList BluezDeviceTable::interfaces()
{
    return {bluezAdapterInterface(), bluezDeviceInterface(), bluezBatteryInterface()};
}

bool BluezDeviceTable::apply(const QString &path, const QMap<QString, QVariantMap> &interfaces)
{
    // A path outside BlueZ's tree, or one of 256 characters or more, leaves the table as it was.
    if (!bluezPath(path))
        return false;
    if (const auto adapter = interfaces.constFind(bluezAdapterInterface()); adapter != interfaces.cend()) {
        const bool known = m_adapters.contains(path);
        // The limit refuses new adapters only; a known one is still updated when the table is
        // full. A new entry starts as false, so an adapter without a readable Powered counts as
        // off.
        if (known || m_adapters.size() < AdapterLimit) {
            bool &powered = m_adapters[path];
            const bool was = known && powered;
            if (const auto value = MprisValues::boolean(adapter->value(QStringLiteral("Powered"))))
                powered = *value;
            // Any device may sit on it.
            if (!known || powered != was)
                m_touchedAll = true;
        }
    }
    std::shared_ptr<Device> device;
    if (const auto found = m_devices.find(path); found != m_devices.end())
        device = found->second;
    // Only the device interface creates a record: a battery reported for an unknown path is
    // dropped, as is a device beyond the limit.
    if (!device && interfaces.contains(bluezDeviceInterface()) && m_devices.size() < size_t(DeviceLimit)) {
        device = std::make_shared<Device>();
        device->entryID = m_nextID++;
        m_devices.emplace(path, device);
    }
    if (device) {
        if (const auto properties = interfaces.constFind(bluezDeviceInterface()); properties != interfaces.cend()) {
            applyDevice(*device, *properties);
            touch(device);
        }
        if (const auto properties = interfaces.constFind(bluezBatteryInterface()); properties != interfaces.cend()) {
            if (const auto found = properties->constFind(QStringLiteral("Percentage")); found != properties->cend()) {
                const std::optional<qint64> percentage = MprisValues::integer(found.value());
                // The range is checked before narrowing to int: 100 is kept, while 101, -1 or a
                // value that is no integer counts as no battery.
                const std::optional<int> battery = percentage && *percentage >= 0 && *percentage <= 100
                    ? std::optional(int(*percentage))
                    : std::nullopt;
                if (battery != device->battery) {
                    device->battery = battery;
                    // `connected` is still the last settled state here. A battery that comes with
                    // a new device is therefore not counted yet; settle() counts it if the device
                    // turns out connected.
                    m_batteriesChanged = m_batteriesChanged || device->connected;
                    touch(device);
                }
            }
        }
    }
    return m_touchedAll || !m_touched.empty();
}

bool BluezDeviceTable::remove(const QString &path, const QStringList &interfaces)
{
    if (interfaces.contains(bluezAdapterInterface()) && m_adapters.remove(path) > 0)
        m_touchedAll = true;
    if (const auto found = m_devices.find(path); found != m_devices.end()) {
        // Keeps the device alive past the erase below, which destroys the map's own pointer.
        const std::shared_ptr<Device> device = found->second;
        if (interfaces.contains(bluezDeviceInterface())) {
            // `connected` is left as it was, so that settle() still sees the step from true to
            // false and reports it.
            device->linked = false;
            device->gone = true;
            m_devices.erase(found);
            touch(device);
        } else if (interfaces.contains(bluezBatteryInterface()) && device->battery) {
            device->battery.reset();
            m_batteriesChanged = m_batteriesChanged || device->connected;
            touch(device);
        }
    }
    return m_touchedAll || !m_touched.empty();
}

// The flag keeps the list free of duplicates without a search: ten changes to one device between
// two settles leave one entry.
void BluezDeviceTable::touch(const std::shared_ptr<Device> &device)
{
    if (!device->touched) {
        device->touched = true;
        m_touched.push_back(device);
    }
}

// A property that is absent keeps its old value, since a change signal names just what changed.
// One that is present but of the wrong type resets its field to empty or false.
void BluezDeviceTable::applyDevice(Device &device, const QVariantMap &properties)
{
    if (const auto found = properties.constFind(QStringLiteral("Address")); found != properties.cend())
        device.address = OutsideText::identifier(MprisValues::text(found.value()).value_or(QString()), 64);
    if (const auto found = properties.constFind(QStringLiteral("Alias")); found != properties.cend())
        device.alias = bluezShownName(found.value()).value_or(QString());
    if (const auto found = properties.constFind(QStringLiteral("Name")); found != properties.cend())
        device.name = bluezShownName(found.value()).value_or(QString());
    if (const auto found = properties.constFind(QStringLiteral("Adapter")); found != properties.cend())
        device.adapter = MprisValues::path(found.value()).value_or(QString());
    if (const auto found = properties.constFind(QStringLiteral("Connected")); found != properties.cend())
        device.linked = MprisValues::boolean(found.value()).value_or(false);
}

BluezDeviceTable::Settled BluezDeviceTable::settle()
{
    std::vector<std::shared_ptr<Device>> touched;
    touched.swap(m_touched);
    // Devices already in the list carry the flag and are skipped. Removed ones are no longer in
    // the map, but are in the list from remove().
    if (std::exchange(m_touchedAll, false)) {
        for (const auto &[path, device] : m_devices) {
            if (!device->touched) {
                device->touched = true;
                touched.push_back(device);
            }
        }
    }
    Settled settled;
    for (const std::shared_ptr<Device> &device : touched) {
        device->touched = false;
        // An adapter the table doesn't know counts as off. A device that arrives before its
        // adapter thus settles as disconnected, and is worked out again when the adapter's arrival
        // touches all.
        const bool connected = !device->gone && device->linked && m_adapters.value(device->adapter, false);
        if (connected != device->connected) {
            device->connected = connected;
            settled.changes.emplace_back(device, connected);
            m_batteriesChanged = m_batteriesChanged || device->battery.has_value();
        }
    }
    settled.batteries = std::exchange(m_batteriesChanged, false);
    return settled;
}

// Lowers `connected` on the devices themselves because others may still hold them. No changes are
// reported from here, and m_nextID keeps counting so that entry IDs are not reused.
void BluezDeviceTable::clear()
{
    for (const auto &[path, device] : m_devices)
        device->connected = false;
    m_devices.clear();
    m_adapters.clear();
    m_touched.clear();
    m_touchedAll = false;
    m_batteriesChanged = false;
}
