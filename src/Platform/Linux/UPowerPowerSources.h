#pragma once

#include "Platform/PowerSources.h"

#include <QtDBus/QDBusConnection>

#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

// The machine's battery as UPower (org.freedesktop.UPower, system bus) sums it up in its display
// device (charge, state and time estimates), and whether the machine runs on battery. Read once whenever the daemon appears, then
// kept current from its PropertiesChanged signals; every change is announced. Without UPower
// the machine has no battery, as a desktop without a power daemon.
class UPowerPowerSources final : public PowerSources
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UPowerPowerSources)
public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.UPower"); }

    explicit UPowerPowerSources(const QDBusConnection &bus, QObject *parent = nullptr);
    ~UPowerPowerSources() override;

    std::optional<PowerStatus> status() const override;
    // Announced from the daemon's signals whenever the bus is there.
    bool canNotify() const override { return m_bus.isConnected(); }

    // The daemon answered.
    bool isLive() const { return m_onBattery.has_value(); }

Q_SIGNALS:
    void liveChanged();

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated,
                             const QDBusMessage &message);

private:
    // What the display device says, each none until read or when of the wrong type.
    struct DisplayDevice
    {
        std::optional<quint32> type;
        std::optional<quint32> state;
        std::optional<double> percentage;
        std::optional<bool> isPresent;
        std::optional<qint64> timeToEmpty;
        std::optional<qint64> timeToFull;
        bool operator==(const DisplayDevice &) const = default;
    };

    void appear();
    void vanish();
    void read(const QString &path, const QString &interface);
    void apply(const QString &path, const QVariantMap &properties);
    void watchSignals(bool on);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    // UPower's unique name; only it speaks for the power sources.
    QString m_owner;
    std::optional<bool> m_onBattery;
    DisplayDevice m_display;
    // Answers of an earlier appearance are dropped.
    quint64 m_generation = 0;
};
