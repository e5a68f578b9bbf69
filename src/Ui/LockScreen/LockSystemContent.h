#pragma once

#include <QtCore/QString>

struct SystemState;

// The texts and symbols of the lock-screen system row: battery, Focus and Bluetooth. A missing
// capability reads as a text of its own, never as a hidden item.
class LockSystemContent final
{
public:
    LockSystemContent() = delete;

    // "Battery unavailable", "AC power", "No battery", or the percentage ("40%", "40% charging").
    static QString batteryText(const SystemState &state);
    // "bolt" without a readable battery, the charging battery, else the level in steps of 25.
    static QString batterySymbol(const SystemState &state);

    static QString focusText(const SystemState &state);
    static QString focusSymbol(const SystemState &state);

    static QString connectivityText(const SystemState &state);
    static QString connectivitySymbol();
};
