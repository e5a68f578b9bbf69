/*
 * Tests how a system snapshot and its two entry records, for audio outputs and accessory
 * batteries, compare and travel through JSON. fullSnapshot() supplies a filled record, and tests
 * that need one vary or damage a copy of it. An optional value that is absent is left out when
 * writing, while reading takes both a missing key and null as absent; the strict cases show
 * required keys accepting neither. A failed decode must leave the target as it was. Faults inside
 * a list or map are reported under the outer key, whereas an entry decoded on its own names the
 * inner one.
 */
#include "Models/SystemState.h"

#include "TestSupport/RecordFixtures.h"

#include <gtest/gtest.h>

namespace {

// The identifier also makes the UID, so 7 gives "uid-7". Two outputs with different identifiers
// therefore differ in both.
AudioOutputState output(quint32 id, const char *name, bool bluetooth)
{
    return AudioOutputState{id, QString::fromLatin1(name), QStringLiteral("uid-") + QString::number(id), bluetooth};
}

// Returns a new record on each call, so a test may change its copy freely. Both optional
// identifiers are set, which brings the encoded form to its full 33 keys. The current output, 7
// with "uid-7", matches the first entry of outputDevices.
SystemState fullSnapshot()
{
    SystemState s;
    s.volume = 0.5;
    s.brightness = 0.75;
    s.isMuted = true;
    s.batteryPercent = 42;
    s.isCharging = true;
    s.hasBattery = true;
    s.outputDevice = QStringLiteral("Speakers");
    s.bluetoothDevices = {QStringLiteral("Headphones"), QStringLiteral("11-22-33-44-55-66")};
    s.focusEnabled = true;
    s.isLocked = true;
    s.volumeAvailable = true;
    s.canSetVolume = true;
    s.muteAvailable = true;
    s.canSetMute = true;
    s.brightnessAvailable = true;
    s.canSetBrightness = true;
    s.brightnessDisplayName = QStringLiteral("Built-in Display");
    s.brightnessDisplayID = 1;
    s.brightnessKeysAvailable = true;
    s.batteryAvailable = true;
    s.isOnACPower = true;
    s.outputDeviceUID = QStringLiteral("uid-7");
    s.outputDeviceID = 7;
    s.outputDevices = {output(7, "Speakers", false), output(9, "Headphones", true)};
    s.canSelectOutputDevice = true;
    s.audioOutputIsBluetooth = true;
    // After the id and label come four optional percentages by position: the first is absent here,
    // and the last, 30, is casePercentage.
    s.accessoryBatteries = {
        AccessoryBatteryState{QStringLiteral("b1"), QStringLiteral("Buds"), std::nullopt, 80, 75, 30}};
    s.bluetoothAvailable = true;
    s.bluetoothAuthorization = QStringLiteral("authorized");
    s.focusAvailable = true;
    s.focusAuthorization = QStringLiteral("denied");
    s.lockStateKnown = true;
    s.capabilityMessages = {{QStringLiteral("focus"), QStringLiteral("No Focus access.")}};
    return s;
}

} // namespace

TEST(SystemStateTest, InitialAndFullSnapshotsRoundTrip)
{
    const SystemState initial;
    EXPECT_EQ(initial.bluetoothAuthorization, QStringLiteral("notDetermined"));
    EXPECT_EQ(initial.focusAuthorization, QStringLiteral("notDetermined"));
    const QJsonObject initialJson = toJson(initial).value();
    EXPECT_EQ(initialJson.size(), 31) << "every field but the two absent identifiers";
    EXPECT_FALSE(initialJson.contains(QStringLiteral("brightnessDisplayID")));
    EXPECT_FALSE(initialJson.contains(QStringLiteral("outputDeviceID")));

    for (const SystemState &original : {initial, fullSnapshot()}) {
        // The target starts filled, so decoding has to overwrite it: for the initial snapshot the
        // identifiers 1 and 7 must be cleared and the lists replaced, not extended.
        SystemState back = fullSnapshot();
        // Makes the target differ from fullSnapshot() as well; otherwise a decode that did nothing
        // would pass in the second round.
        back.volume = 0.1;
        Json::DecodeError error;
        ASSERT_TRUE(fromJson(toJson(original).value(), &back, &error)) << error.description().toStdString();
        EXPECT_EQ(back, original);
    }
    EXPECT_EQ(toJson(fullSnapshot()).value().size(), 33);
}

TEST(SystemStateTest, ListsCompareInOrderAndMessagesAsAMap)
{
    const SystemState base = fullSnapshot();

    SystemState reordered = base;
    std::swap(reordered.outputDevices[0], reordered.outputDevices[1]);
    EXPECT_NE(reordered, base);
    reordered = base;
    std::swap(reordered.bluetoothDevices[0], reordered.bluetoothDevices[1]);
    EXPECT_NE(reordered, base);

    SystemState a = base;
    SystemState b = base;
    a.capabilityMessages.clear();
    b.capabilityMessages.clear();
    a.capabilityMessages.insert(QStringLiteral("audio"), QStringLiteral("No output."));
    a.capabilityMessages.insert(QStringLiteral("lock"), QStringLiteral("Unknown."));
    b.capabilityMessages.insert(QStringLiteral("lock"), QStringLiteral("Unknown."));
    b.capabilityMessages.insert(QStringLiteral("audio"), QStringLiteral("No output."));
    EXPECT_EQ(a, b);
    // Inserting under an existing key replaces its text, so the maps now have the same keys and
    // differ in one value.
    b.capabilityMessages.insert(QStringLiteral("audio"), QStringLiteral("Muted."));
    EXPECT_NE(a, b);

    SystemState noIdentifier = base;
    noIdentifier.outputDeviceID.reset();
    EXPECT_NE(noIdentifier, base);
    SystemState zeroIdentifier = base;
    // A held 0 and no value must stay distinct, so the comparison can't fall back to 0 for an
    // absent identifier.
    zeroIdentifier.outputDeviceID = 0;
    noIdentifier.outputDeviceID.reset();
    EXPECT_NE(zeroIdentifier, noIdentifier) << "an identifier of 0 is not a missing one";
}

TEST(SystemStateTest, AccessoryBatteryWritesOnlyThePartsItHas)
{
    // The three absent parts must not appear in the JSON, not even as null, while a 0 is a real
    // reading and is written.
    const AccessoryBatteryState caseOnly{
        QStringLiteral("case-1"), QStringLiteral("Case"), std::nullopt, std::nullopt, std::nullopt, 0};
    const QJsonObject json = toJson(caseOnly).value();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(json,
              (QJsonObject{{QStringLiteral("id"), QStringLiteral("case-1")},
                           {QStringLiteral("label"), QStringLiteral("Case")},
                           {QStringLiteral("casePercentage"), 0}}));
    // Starts with four percentages set: the three keys missing from the JSON must clear theirs,
    // and 4 must become 0.
    AccessoryBatteryState back{QStringLiteral("x"), QStringLiteral("y"), 1, 2, 3, 4};
    ASSERT_TRUE(fromJson(json, &back));
    EXPECT_EQ(back, caseOnly);

    AccessoryBatteryState other = caseOnly;
    other.percentage = 0;
    EXPECT_NE(other, caseOnly);
}

TEST(SystemStateTest, DecodingIsStrictAboutRequiredKeysAndTypes)
{
    const QJsonObject valid = toJson(fullSnapshot()).value();

    // Both ways of leaving out an optional value are tried: one key is removed, the other is null.
    QJsonObject withoutIdentifiers = valid;
    withoutIdentifiers.remove(QStringLiteral("brightnessDisplayID"));
    withoutIdentifiers.insert(QStringLiteral("outputDeviceID"), QJsonValue::Null);
    SystemState decoded;
    ASSERT_TRUE(fromJson(withoutIdentifiers, &decoded));
    EXPECT_EQ(decoded.brightnessDisplayID, std::nullopt);
    EXPECT_EQ(decoded.outputDeviceID, std::nullopt);

    using Kind = Json::DecodeError::Kind;
    struct Case
    {
        const char *key;
        // No value here means that the key is removed; a JSON null is a value of its own.
        std::optional<QJsonValue> value;
        Kind kind;
    };
    const QJsonObject speakers = toJson(output(7, "Speakers", false)).value();
    auto without = [](QJsonObject object, const char *key) {
        object.remove(QLatin1StringView(key));
        return object;
    };
    // Whole numbers are checked, not rounded or wrapped: 41.5 is refused for batteryPercent, -1
    // for an identifier, and 4294967296 is one above the largest unsigned 32-bit number. An output
    // without its uid gives TypeMismatch for outputDevices, not KeyNotFound for uid, because the
    // list as a whole is then not a valid value.
    const Case cases[] = {
        {"volume", std::nullopt, Kind::KeyNotFound},
        {"bluetoothAuthorization", std::nullopt, Kind::KeyNotFound},
        {"capabilityMessages", std::nullopt, Kind::KeyNotFound},
        {"volume", QJsonValue(QStringLiteral("0.5")), Kind::TypeMismatch},
        {"isMuted", QJsonValue::Null, Kind::TypeMismatch},
        {"batteryPercent", QJsonValue(41.5), Kind::TypeMismatch},
        {"outputDeviceID", QJsonValue(-1), Kind::TypeMismatch},
        {"brightnessDisplayID", QJsonValue(4294967296.0), Kind::TypeMismatch},
        {"bluetoothDevices", QJsonValue(QJsonArray{QStringLiteral("a"), 1}), Kind::TypeMismatch},
        {"capabilityMessages", QJsonValue(QJsonObject{{QStringLiteral("audio"), 1}}), Kind::TypeMismatch},
        {"capabilityMessages", QJsonValue(QJsonArray()), Kind::TypeMismatch},
        {"outputDevices", QJsonValue(QJsonArray{without(speakers, "uid")}), Kind::TypeMismatch},
        {"outputDevices", QJsonValue(QJsonArray{QJsonValue::Null}), Kind::TypeMismatch},
        {"accessoryBatteries",
         QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("b")},
                                           {QStringLiteral("label"), QStringLiteral("B")},
                                           {QStringLiteral("percentage"), QStringLiteral("5")}}}),
         Kind::TypeMismatch},
    };
    for (const auto &c : cases) {
        QJsonObject broken = valid;
        if (c.value)
            broken.insert(QLatin1StringView(c.key), *c.value);
        else
            broken.remove(QLatin1StringView(c.key));
        SystemState out;
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(broken, &out, &error)) << c.key;
        EXPECT_EQ(error.key, QLatin1StringView(c.key));
        EXPECT_EQ(error.kind, c.kind) << c.key;
        // out began as a default record, so equality shows that a failed decode left no changed
        // field behind.
        EXPECT_EQ(out, SystemState()) << c.key;
    }

    // The entry records on their own.
    AudioOutputState device;
    Json::DecodeError error;
    EXPECT_FALSE(fromJson(without(speakers, "isBluetooth"), &device, &error));
    EXPECT_EQ(error.key, QStringLiteral("isBluetooth"));
    AccessoryBatteryState battery;
    // The same error object is reused, so the key has to change from "isBluetooth" to "id". The
    // absent percentages are not reported, as they are optional.
    EXPECT_FALSE(fromJson(QJsonObject{{QStringLiteral("label"), QStringLiteral("B")}}, &battery, &error));
    EXPECT_EQ(error.key, QStringLiteral("id"));
}

TEST(SystemStateTest, DecodesAHandWrittenSnapshot)
{
    SystemState s;
    Json::DecodeError error;
    ASSERT_TRUE(fromJson(RecordFixtures::load("Models/system-state.json"), &s, &error))
        << error.description().toStdString();

    SystemState expected;
    expected.volume = 0.625;
    expected.brightness = 0.8;
    expected.isMuted = false;
    expected.batteryPercent = 87;
    expected.isCharging = true;
    expected.hasBattery = true;
    expected.outputDevice = QStringLiteral("Studio Headphones");
    expected.bluetoothDevices = {QStringLiteral("Studio Headphones"), QStringLiteral("AA-BB-CC-DD-EE-FF")};
    expected.focusEnabled = true;
    expected.isLocked = false;
    expected.volumeAvailable = true;
    expected.canSetVolume = true;
    expected.muteAvailable = true;
    expected.canSetMute = true;
    expected.brightnessAvailable = true;
    expected.canSetBrightness = false;
    expected.brightnessDisplayName = QStringLiteral("Built-in Display");
    expected.brightnessDisplayID = 69734208;
    expected.brightnessKeysAvailable = true;
    expected.batteryAvailable = true;
    expected.isOnACPower = true;
    expected.outputDeviceUID = QStringLiteral("BT-AA-BB-CC-DD-EE-FF:output");
    // The largest unsigned 32-bit number, 2^32 - 1. It is accepted, while the strict cases refuse
    // the next one up.
    expected.outputDeviceID = 4294967295u;
    expected.outputDevices = {
        AudioOutputState{91, QStringLiteral("Built-in Speakers"), QStringLiteral("BuiltInSpeakerDevice"), false},
        AudioOutputState{4294967295u, QStringLiteral("Studio Headphones"),
                         QStringLiteral("BT-AA-BB-CC-DD-EE-FF:output"), true},
    };
    expected.canSelectOutputDevice = true;
    expected.audioOutputIsBluetooth = true;
    expected.accessoryBatteries = {
        AccessoryBatteryState{QStringLiteral("AA-BB-CC-DD-EE-FF"), QStringLiteral("Studio Headphones"), std::nullopt,
                              70, 65, 20},
        AccessoryBatteryState{QStringLiteral("mouse-1"), QStringLiteral("Mouse"), 5, std::nullopt, std::nullopt,
                              std::nullopt},
    };
    expected.bluetoothAvailable = true;
    expected.bluetoothAuthorization = QStringLiteral("authorized");
    // Unavailable although focusEnabled is true: decoding takes each field as written and doesn't
    // reconcile the two.
    expected.focusAvailable = false;
    expected.focusAuthorization = QStringLiteral("denied");
    expected.lockStateKnown = true;
    expected.capabilityMessages = {
        {QStringLiteral("brightness"), QStringLiteral("This display's brightness can't be changed.")},
        {QStringLiteral("focus"), QStringLiteral("Allow Focus access to show when a Focus is on.")},
    };
    EXPECT_EQ(s, expected);
}
