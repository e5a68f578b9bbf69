#include "Platform/Linux/UPowerPowerSources.h"

#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/MprisValues.h"

#include <QtCore/QVariantMap>
#include <QtDBus/QDBusMessage>

namespace {

constexpr int UPowerCallTimeoutMs = 3000;

QString daemonPath() { return QStringLiteral("/org/freedesktop/UPower"); }
QString daemonInterface() { return QStringLiteral("org.freedesktop.UPower"); }
QString displayDevicePath() { return QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"); }
QString deviceInterface() { return QStringLiteral("org.freedesktop.UPower.Device"); }

// UPower's device kinds and states that matter here.
constexpr quint32 KindBattery = 2;
constexpr quint32 StateCharging = 1;
constexpr quint32 StateDischarging = 2;
constexpr quint32 StatePendingDischarge = 6;

std::optional<quint32> smallNumber(const QVariant &value)
{
    const std::optional<qint64> number = MprisValues::integer(value);
    if (!number || *number < 0 || *number > 0xffff)
        return std::nullopt;
    return quint32(*number);
}

} // namespace

UPowerPowerSources::UPowerPowerSources(const QDBusConnection &bus, QObject *parent) : PowerSources(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_watcher = LinuxBus::watchOwner(
        m_bus, serviceName(), this, [this] { vanish(); }, [this] { appear(); });
    watchSignals(true);
    appear();
}

UPowerPowerSources::~UPowerPowerSources()
{
    if (m_bus.isConnected())
        watchSignals(false);
}

void UPowerPowerSources::watchSignals(bool on)
{
    for (const QString &path : {daemonPath(), displayDevicePath()}) {
        if (on)
            m_bus.connect(serviceName(), path, LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"),
                          this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
        else
            m_bus.disconnect(serviceName(), path, LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"),
                             this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    }
}

void UPowerPowerSources::appear()
{
    read(daemonPath(), daemonInterface());
    read(displayDevicePath(), deviceInterface());
}

void UPowerPowerSources::vanish()
{
    ++m_generation;
    const bool wasLive = isLive();
    const bool hadDevice = m_display != DisplayDevice();
    m_onBattery.reset();
    m_display = {};
    if (wasLive)
        Q_EMIT liveChanged();
    if (wasLive || hadDevice)
        Q_EMIT changed();
}

void UPowerPowerSources::read(const QString &path, const QString &interface)
{
    const quint64 generation = m_generation;
    LinuxBus::getAll(m_bus, serviceName(), path, interface, UPowerCallTimeoutMs, this,
                     [this, generation, path](const QDBusMessage &reply) {
                         if (generation != m_generation || reply.type() != QDBusMessage::ReplyMessage
                             || reply.arguments().size() != 1)
                             return;
                         if (const auto properties = MprisValues::dictionary(reply.arguments().constFirst()))
                             apply(path, *properties);
                     });
}

void UPowerPowerSources::apply(const QString &path, const QVariantMap &properties)
{
    const bool wasLive = isLive();
    const std::optional<bool> onBattery = m_onBattery;
    const DisplayDevice display = m_display;
    if (path == daemonPath()) {
        if (const auto value = MprisValues::boolean(properties.value(QStringLiteral("OnBattery"))))
            m_onBattery = value;
    } else {
        const auto take = [&properties](const char *key, auto reader, auto &field) {
            const auto found = properties.constFind(QLatin1StringView(key));
            if (found != properties.cend())
                field = reader(found.value());
        };
        take("Type", smallNumber, m_display.type);
        take("State", smallNumber, m_display.state);
        take("Percentage", MprisValues::number, m_display.percentage);
        take("IsPresent", MprisValues::boolean, m_display.isPresent);
    }
    if (isLive() != wasLive)
        Q_EMIT liveChanged();
    if (m_onBattery != onBattery || m_display != display)
        Q_EMIT changed();
}

void UPowerPowerSources::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                             const QStringList &invalidated, const QDBusMessage &message)
{
    const QString path = message.path();
    if ((path == daemonPath() && interface != daemonInterface())
        || (path == displayDevicePath() && interface != deviceInterface()))
        return;
    apply(path, changed);
    if (!invalidated.isEmpty())
        read(path, interface);
}

std::optional<QVariantList> UPowerPowerSources::sources() const
{
    // A display device of another kind (a UPS alone, nothing) means no internal battery.
    if (m_display.type != KindBattery)
        return QVariantList();
    QVariantMap battery{{TypeKey, InternalBattery}};
    if (m_display.isPresent)
        battery.insert(IsPresentKey, *m_display.isPresent);
    battery.insert(IsChargingKey, m_display.state == StateCharging);
    bool onBattery = m_display.state == StateDischarging || m_display.state == StatePendingDischarge;
    if (m_onBattery)
        onBattery = *m_onBattery;
    battery.insert(StateKey, onBattery ? QStringLiteral("Battery Power") : ACPower);
    // A percentage out of its range is no reading at all.
    if (m_display.percentage && *m_display.percentage >= 0 && *m_display.percentage <= 100) {
        battery.insert(CurrentCapacityKey, *m_display.percentage);
        battery.insert(MaxCapacityKey, 100.0);
    }
    return QVariantList{battery};
}

std::optional<QString> UPowerPowerSources::providingType() const
{
    if (!m_onBattery)
        return std::nullopt;
    return *m_onBattery ? QStringLiteral("Battery Power") : ACPower;
}
