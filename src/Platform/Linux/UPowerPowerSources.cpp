/*
 * Mirrors two UPower D-Bus objects, the daemon and its display device, into cached members and
 * turns them into a power status on request. Replies to full reads and PropertiesChanged signals
 * both end in apply, which merges the values and emits signals only where something differs. The
 * cache is cleared when the service loses its owner and read afresh when one appears. A generation
 * number, raised on each loss, ties a pending read to the service run it was sent to. status makes
 * no bus call; it only interprets the cache.
 */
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
constexpr quint32 StateEmpty = 3;
constexpr quint32 StateFullyCharged = 4;
constexpr quint32 StatePendingCharge = 5;
constexpr quint32 StatePendingDischarge = 6;
// An estimate beyond a year is no estimate.
constexpr qint64 LongestEstimate = 366LL * 24 * 3600;

// The range check comes before the cast because a negative number would wrap: -1 would turn into
// 4294967295. Anything outside 0 to 65535 gives an empty result.
std::optional<quint32> smallNumber(const QVariant &value)
{
    const std::optional<qint64> number = MprisValues::integer(value);
    if (!number || *number < 0 || *number > 0xffff)
        return std::nullopt;
    return quint32(*number);
}

// UPower's estimates are whole seconds, 0 when it has none.
std::optional<qint64> estimate(const QVariant &value)
{
    const std::optional<qint64> seconds = MprisValues::integer(value);
    // The limit is 31622400 seconds: exactly that passes, one more is dropped. Zero becomes empty,
    // so it can't be read as no time left.
    if (!seconds || *seconds <= 0 || *seconds > LongestEstimate)
        return std::nullopt;
    return seconds;
}

// A missing state is taken as 0, which matches no case and so ends as unknown, like any number not
// listed.
PowerSource::State stateOf(std::optional<quint32> state)
{
    switch (state.value_or(0)) {
    case StateCharging:
        return PowerSource::State::charging;
    case StateDischarging:
    case StateEmpty:
    case StatePendingDischarge:
        return PowerSource::State::discharging;
    case StateFullyCharged:
        return PowerSource::State::full;
    case StatePendingCharge:
        return PowerSource::State::notCharging;
    default:
        return PowerSource::State::unknown;
    }
}

} // namespace

UPowerPowerSources::UPowerPowerSources(const QDBusConnection &bus, QObject *parent) : PowerSources(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    m_watcher = LinuxBus::watchOwner(
        m_bus, serviceName(), this, [this] { vanish(); }, [this] { appear(); });
    LinuxBus::followOwner(m_bus, serviceName(), this, [this](const QString &owner) { m_owner = owner; });
    // Signals are connected before the first read is sent, so a change made while that read is
    // under way is not missed.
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
    // By path and interface (naming the service has Qt wait on the bus for its owner); the sender
    // is checked with LinuxBus::isFrom.
    for (const QString &path : {daemonPath(), displayDevicePath()}) {
        // Both branches must name the same path, interface, signal and slot, since Qt removes only
        // a connection that matches.
        if (on)
            m_bus.connect(QString(), path, LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"), this,
                          SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
        else
            m_bus.disconnect(QString(), path, LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"),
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
    // Replies still under way carry the old number and are dropped, so they can't refill the cache
    // cleared below.
    ++m_generation;
    const bool wasLive = isLive();
    const bool hadDevice = m_display != DisplayDevice();
    // Cleared before either signal goes out, so a slot that asks for the status sees the empty
    // state.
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
                         // An error or timeout leaves the cached values as they were.
                         if (generation != m_generation || reply.type() != QDBusMessage::ReplyMessage
                             || reply.arguments().size() != 1)
                             return;
                         if (const auto properties = MprisValues::dictionary(reply.arguments().constFirst()))
                             apply(path, *properties);
                     });
}

// Takes a full set or just the changed properties: a key that is absent keeps its cached value.
// With only Percentage in the map, state and estimates stay.
void UPowerPowerSources::apply(const QString &path, const QVariantMap &properties)
{
    const bool wasLive = isLive();
    const std::optional<bool> onBattery = m_onBattery;
    const DisplayDevice display = m_display;
    if (path == daemonPath()) {
        if (const auto value = MprisValues::boolean(properties.value(QStringLiteral("OnBattery"))))
            m_onBattery = value;
    } else {
        // A key that is present but unreadable empties its field, unlike an absent one.
        // TimeToEmpty arriving as 0 thus removes the earlier estimate.
        const auto take = [&properties](const char *key, auto reader, auto &field) {
            const auto found = properties.constFind(QLatin1StringView(key));
            if (found != properties.cend())
                field = reader(found.value());
        };
        take("Type", smallNumber, m_display.type);
        take("State", smallNumber, m_display.state);
        take("Percentage", MprisValues::number, m_display.percentage);
        take("IsPresent", MprisValues::boolean, m_display.isPresent);
        take("TimeToEmpty", estimate, m_display.timeToEmpty);
        take("TimeToFull", estimate, m_display.timeToFull);
    }
    if (isLive() != wasLive)
        Q_EMIT liveChanged();
    if (m_onBattery != onBattery || m_display != display)
        Q_EMIT changed();
}

void UPowerPowerSources::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                             const QStringList &invalidated, const QDBusMessage &message)
{
    if (!LinuxBus::isFrom(message, m_owner))
        return;
    const QString path = message.path();
    // The connection matches the Properties interface, not the one whose properties changed; that
    // is the signal's first argument and has to be checked here.
    if ((path == daemonPath() && interface != daemonInterface())
        || (path == displayDevicePath() && interface != deviceInterface()))
        return;
    apply(path, changed);
    // Invalidated properties come as names without values, so the whole interface is read again to
    // get them.
    if (!invalidated.isEmpty())
        read(path, interface);
}

// The result holds a value even before anything was read: the type is then empty, which differs
// from a battery, and no source is added.
std::optional<PowerStatus> UPowerPowerSources::status() const
{
    PowerStatus status;
    if (m_onBattery)
        status.onExternalPower = !*m_onBattery;
    // A display device of another kind (a UPS alone, nothing) means no internal battery.
    if (m_display.type != KindBattery)
        return status;
    PowerSource battery;
    battery.kind = PowerSource::Kind::internalBattery;
    battery.isPresent = m_display.isPresent.value_or(true);
    battery.state = stateOf(m_display.state);
    // The device's state only decides while the daemon's OnBattery is unknown. With state 2 and
    // OnBattery false, the battery counts as on external power though its state still says
    // discharging.
    bool onBattery = m_display.state == StateDischarging || m_display.state == StatePendingDischarge;
    if (m_onBattery)
        onBattery = *m_onBattery;
    battery.onExternalPower = !onBattery;
    // A percentage out of its range is no reading at all.
    if (m_display.percentage && *m_display.percentage >= 0 && *m_display.percentage <= 100)
        battery.percent = *m_display.percentage;
    if (m_display.timeToEmpty)
        battery.timeToEmpty = std::chrono::seconds(*m_display.timeToEmpty);
    if (m_display.timeToFull)
        battery.timeToFull = std::chrono::seconds(*m_display.timeToFull);
    status.sources.append(battery);
    return status;
}
