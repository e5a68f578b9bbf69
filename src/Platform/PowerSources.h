#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <optional>

// The machine's power sources (on Linux: UPower's devices). Each source is described by a
// dictionary with the keys below; a value of another type than the one given counts as absent.
class PowerSources : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PowerSources)
public:
    using QObject::QObject;
    ~PowerSources() override = default;

    // Keys of a source's description.
    static inline const QString TypeKey = QStringLiteral("Type");            // text; "InternalBattery" for the battery
    static inline const QString IsPresentKey = QStringLiteral("Is Present"); // Boolean
    static inline const QString IsChargingKey = QStringLiteral("Is Charging");           // Boolean
    static inline const QString StateKey = QStringLiteral("Power Source State");         // text; "AC Power" on mains
    static inline const QString CurrentCapacityKey = QStringLiteral("Current Capacity"); // number
    static inline const QString MaxCapacityKey = QStringLiteral("Max Capacity");         // number
    static inline const QString InternalBattery = QStringLiteral("InternalBattery");
    static inline const QString ACPower = QStringLiteral("AC Power");

    // Every source in the system's order, each a QVariantMap (or, from a confused system,
    // something else); none when the information cannot be read at all.
    virtual std::optional<QVariantList> sources() const = 0;
    // What powers the machine now ("AC Power", "Battery Power", ...); none when unknown.
    virtual std::optional<QString> providingType() const = 0;
    // Whether changed() will be delivered; without it callers poll.
    virtual bool canNotify() const = 0;

Q_SIGNALS:
    // Some power source changed. Delivered on the main thread.
    void changed();
};
