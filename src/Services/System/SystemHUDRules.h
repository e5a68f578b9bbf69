#pragma once

#include "Models/HUD.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

class QDateTime;
struct SystemState;

// Which HUDs a change of the system snapshot raises: an output or volume change, brightness,
// power and battery events, Bluetooth devices coming and going, Focus, low accessory batteries
// and the screen lock. Pure functions; the system controller hands their HUDs on one by one.
class SystemHUDRules final
{
public:
    // Connected Bluetooth devices: device key to display name.
    using DeviceNames = QMap<QString, QString>;

    // The HUDs for the step from `previous` to `next`, in the order they are raised. The
    // accessory rule applies only with the private integrations on.
    static QList<HUD> changes(const SystemState &previous, const SystemState &next,
                              const DeviceNames &previousBluetooth, const DeviceNames &currentBluetooth,
                              bool privateAPIs, const QDateTime &now);

    static HUD lockHUD(bool locked, const QDateTime &now);
    // The output's level ("Volume", or "Muted") and the display's brightness, as they stand.
    static HUD volumeHUD(const SystemState &state, const QDateTime &now);
    static HUD brightnessHUD(const SystemState &state, const QDateTime &now);

    // `next` repeats `last`: same kind, title, subtitle and value, made less than half a second
    // after it. A HUD made before `last` (the wall clock was set back) is no repeat.
    static bool isRepeat(const HUD &last, const HUD &next);
};
