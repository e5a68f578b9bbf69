#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>

#include <chrono>
#include <optional>

// One source of power of the machine.
struct PowerSource
{
    enum class Kind { internalBattery, other };
    enum class State { unknown, charging, discharging, notCharging, full };

    Kind kind = Kind::internalBattery;
    bool isPresent = true;
    // The charge in percent of full; none when not known. Not limited: a worn gauge reads above 100.
    std::optional<double> percent;
    State state = State::unknown;
    // The source says the machine draws mains power.
    bool onExternalPower = false;
    // How long until empty, or until full; none when the source gives no estimate.
    std::optional<std::chrono::seconds> timeToEmpty;
    std::optional<std::chrono::seconds> timeToFull;

    bool operator==(const PowerSource &) const = default;
};

// What the machine's power sources say at one moment.
struct PowerStatus
{
    // Every source, in the system's order.
    QList<PowerSource> sources;
    // Whether mains power feeds the machine; none when the system does not say.
    std::optional<bool> onExternalPower;

    bool operator==(const PowerStatus &) const = default;
};

// The machine's power sources (on Linux: UPower's devices), kept current by the backend.
class PowerSources : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PowerSources)
public:
    using QObject::QObject;
    ~PowerSources() override = default;

    // What the sources say now; none when they cannot be read at all.
    virtual std::optional<PowerStatus> status() const = 0;
    // Whether changed() will be delivered; without it callers poll.
    virtual bool canNotify() const = 0;

Q_SIGNALS:
    // Some power source changed. Delivered on the main thread.
    void changed();
};
