/*
 * Defines the machine status snapshot and the two row types nested in it, each paired with a field
 * list that gives its JSON form. One visitFields overload per record serves both directions:
 * toJson and fromJson pass through the same keys, so what is written can be read back. The
 * snapshot's lists of devices and batteries rely on the row types' own overloads. Equality is
 * memberwise and does not consult those lists, so a new member has to be added to its visitFields
 * as well.
 */
#pragma once

#include "Base/Json.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// One audio output device, identified by its audio object identifier.
struct AudioOutputState
{
    // 0 until filled in. The snapshot's outputDeviceID is optional instead, so there "no device"
    // is none and not 0.
    quint32 id = 0;
    QString name;
    QString uid;
    bool isBluetooth = false;

    // Compares all members, not just the identifier: a device that keeps its id but changes its
    // name makes the record, and any snapshot holding it, unequal.
    bool operator==(const AudioOutputState &) const = default;
};

// Takes the record by non-const reference so that the same list can serve a visitor that reads the
// fields and one that fills them.
template<class V> void visitFields(AudioOutputState &r, V &v)
{
    v.field(QLatin1StringView("id"), r.id);
    v.field(QLatin1StringView("name"), r.name);
    v.field(QLatin1StringView("uid"), r.uid);
    v.field(QLatin1StringView("isBluetooth"), r.isBluetooth);
}

std::optional<QJsonObject> toJson(const AudioOutputState &output, Json::EncodeError *error = nullptr);
bool fromJson(const QJsonObject &object, AudioOutputState *out, Json::DecodeError *error = nullptr);

// One accessory's battery reading; a component the accessory does not report is none.
struct AccessoryBatteryState
{
    QString id;
    QString label;
    // Optional so that an empty battery and a missing reading stay apart: 0 is a reading, none is
    // not.
    std::optional<int> percentage;
    std::optional<int> leftPercentage;
    std::optional<int> rightPercentage;
    std::optional<int> casePercentage;

    // A component going from none to 0 counts as a change, since an empty optional never equals
    // one holding a value.
    bool operator==(const AccessoryBatteryState &) const = default;
};

// The four optional percentages may be missing from the JSON object; id and label must be there
// for decoding to succeed.
template<class V> void visitFields(AccessoryBatteryState &r, V &v)
{
    v.field(QLatin1StringView("id"), r.id);
    v.field(QLatin1StringView("label"), r.label);
    v.field(QLatin1StringView("percentage"), r.percentage);
    v.field(QLatin1StringView("leftPercentage"), r.leftPercentage);
    v.field(QLatin1StringView("rightPercentage"), r.rightPercentage);
    v.field(QLatin1StringView("casePercentage"), r.casePercentage);
}

std::optional<QJsonObject> toJson(const AccessoryBatteryState &battery, Json::EncodeError *error = nullptr);
bool fromJson(const QJsonObject &object, AccessoryBatteryState *out, Json::DecodeError *error = nullptr);

// The machine's status as the panel shows it. A default-made snapshot is the one before anything
// was read. Equality compares lists in order and `capabilityMessages` as a map.
struct SystemState
{
    // 0 is also the value before any reading, so it means silence only together with
    // volumeAvailable. Nothing in this struct enforces the range.
    double volume = 0;     // 0 to 1
    double brightness = 0; // 0 to 1
    bool isMuted = false;
    // Starts at 0, which looks like an empty battery; batteryAvailable and hasBattery, both false
    // at first, tell the two apart.
    int batteryPercent = 0;
    bool isCharging = false;
    bool hasBattery = false;
    QString outputDevice;
    QStringList bluetoothDevices; // names, or the address of a device without one
    bool focusEnabled = false;
    // False at first without meaning unlocked: read it together with lockStateKnown.
    bool isLocked = false;
    bool volumeAvailable = false;
    // Separate from volumeAvailable because a level can be readable without being adjustable; this
    // struct does not tie the two flags together. The mute and brightness pairs work the same way.
    bool canSetVolume = false;
    bool muteAvailable = false;
    bool canSetMute = false;
    bool brightnessAvailable = false;
    bool canSetBrightness = false;
    QString brightnessDisplayName;
    // None when no display is identified, so an identifier of 0 remains usable as a value.
    std::optional<quint32> brightnessDisplayID;
    bool brightnessKeysAvailable = false;
    bool batteryAvailable = false;
    bool isOnACPower = false;
    QString outputDeviceUID;
    std::optional<quint32> outputDeviceID;
    // The order matters to equality: the same devices listed in another order make a different
    // snapshot.
    QList<AudioOutputState> outputDevices;
    bool canSelectOutputDevice = false;
    bool audioOutputIsBluetooth = false;
    QList<AccessoryBatteryState> accessoryBatteries;
    bool bluetoothAvailable = false;
    // Kept as plain text, not an enumeration, so the compiler does not catch a misspelt value. The
    // focus authorization below starts from the same text.
    QString bluetoothAuthorization = QStringLiteral("notDetermined");
    bool focusAvailable = false;
    QString focusAuthorization = QStringLiteral("notDetermined");
    bool lockStateKnown = false; // isLocked confirmed since the last session change
    // One sentence per unavailable or limited area, keyed by the area's name.
    QMap<QString, QString> capabilityMessages;

    // Doubles are compared exactly: a volume of 0.5 and one of 0.5001 are different snapshots, and
    // a NaN makes a snapshot unequal even to itself.
    bool operator==(const SystemState &) const = default;
};

// The keys are the stored form, so renaming one, or adding a non-optional field, makes objects
// written earlier fail to decode. A member left out here would still count in equality but be lost
// in a round trip.
template<class V> void visitFields(SystemState &r, V &v)
{
    v.field(QLatin1StringView("volume"), r.volume);
    v.field(QLatin1StringView("brightness"), r.brightness);
    v.field(QLatin1StringView("isMuted"), r.isMuted);
    v.field(QLatin1StringView("batteryPercent"), r.batteryPercent);
    v.field(QLatin1StringView("isCharging"), r.isCharging);
    v.field(QLatin1StringView("hasBattery"), r.hasBattery);
    v.field(QLatin1StringView("outputDevice"), r.outputDevice);
    v.field(QLatin1StringView("bluetoothDevices"), r.bluetoothDevices);
    v.field(QLatin1StringView("focusEnabled"), r.focusEnabled);
    v.field(QLatin1StringView("isLocked"), r.isLocked);
    v.field(QLatin1StringView("volumeAvailable"), r.volumeAvailable);
    v.field(QLatin1StringView("canSetVolume"), r.canSetVolume);
    v.field(QLatin1StringView("muteAvailable"), r.muteAvailable);
    v.field(QLatin1StringView("canSetMute"), r.canSetMute);
    v.field(QLatin1StringView("brightnessAvailable"), r.brightnessAvailable);
    v.field(QLatin1StringView("canSetBrightness"), r.canSetBrightness);
    v.field(QLatin1StringView("brightnessDisplayName"), r.brightnessDisplayName);
    // An optional field: decoding accepts an object without this key, as it does for
    // outputDeviceID.
    v.field(QLatin1StringView("brightnessDisplayID"), r.brightnessDisplayID);
    v.field(QLatin1StringView("brightnessKeysAvailable"), r.brightnessKeysAvailable);
    v.field(QLatin1StringView("batteryAvailable"), r.batteryAvailable);
    v.field(QLatin1StringView("isOnACPower"), r.isOnACPower);
    v.field(QLatin1StringView("outputDeviceUID"), r.outputDeviceUID);
    v.field(QLatin1StringView("outputDeviceID"), r.outputDeviceID);
    // Each element is encoded through the row type's own visitFields, so changing that list
    // changes this object's form too.
    v.field(QLatin1StringView("outputDevices"), r.outputDevices);
    v.field(QLatin1StringView("canSelectOutputDevice"), r.canSelectOutputDevice);
    v.field(QLatin1StringView("audioOutputIsBluetooth"), r.audioOutputIsBluetooth);
    v.field(QLatin1StringView("accessoryBatteries"), r.accessoryBatteries);
    v.field(QLatin1StringView("bluetoothAvailable"), r.bluetoothAvailable);
    v.field(QLatin1StringView("bluetoothAuthorization"), r.bluetoothAuthorization);
    v.field(QLatin1StringView("focusAvailable"), r.focusAvailable);
    v.field(QLatin1StringView("focusAuthorization"), r.focusAuthorization);
    v.field(QLatin1StringView("lockStateKnown"), r.lockStateKnown);
    v.field(QLatin1StringView("capabilityMessages"), r.capabilityMessages);
}

// Non-finite numbers are left out; use Json::encodeChecked where that must fail instead.
std::optional<QJsonObject> toJson(const SystemState &state, Json::EncodeError *error = nullptr);
// Strict: every non-optional key must be present with its JSON type.
bool fromJson(const QJsonObject &object, SystemState *out, Json::DecodeError *error = nullptr);
