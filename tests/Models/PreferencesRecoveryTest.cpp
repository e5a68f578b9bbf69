/*
 * Tests how stored preferences are read back when the file is incomplete, edited by hand or
 * damaged. Most tests take the JSON of a default record, change or remove keys, pass the bytes
 * through recover(), and check both the resulting preferences and the list of repaired fields. Bad
 * single values are repaired and reported, and missing keys are filled in silently. Bytes that are
 * too long or hold no JSON object fail as a whole with an error code, so those tests call
 * Preferences::recovery directly.
 */
#include "Models/Preferences.h"
#include "TestSupport/Fixtures.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Gives the bytes as they would be read from a file, since recovery starts from raw bytes and not
// from a parsed object.
QByteArray bytesOf(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The common starting point: a complete record in which a test then alters individual keys.
QJsonObject defaultObject() { return *toJson(Preferences()); }

// For input that is expected to be readable. A failure is recorded with its error text, and the
// test goes on with an empty Recovery instead of reading a result that is not there.
Preferences::Recovery recover(const QByteArray &bytes)
{
    CodedError error;
    const auto result = Preferences::recovery(bytes, &error);
    EXPECT_TRUE(result) << error.text().toStdString();
    return result.value_or(Preferences::Recovery{});
}

// Keeps the given order. Comparisons with repairedFields are therefore sensitive to order as well
// as content.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *name : list)
        result.append(QString::fromLatin1(name));
    return result;
}

} // namespace

TEST(PreferencesRecovery, EmptyObjectGivesDefaultsWithOptInSwitchesOff)
{
    const auto result = recover("{}");
    Preferences expected;
    // These two switches are on in a default record but read as off when their keys are missing.
    // The other opt-in switches are off by default anyway, so they need no line here.
    expected.enablePrivateAPIs = false;
    expected.enableCalendar = false;
    EXPECT_EQ(result.preferences, expected);
    // Filling in a missing key is not a repair, so nothing is reported.
    EXPECT_TRUE(result.repairedFields.isEmpty()) << result.repairedFields.join(u',').toStdString();
}

TEST(PreferencesRecovery, AStoredRecordComesBackUnchanged)
{
    // Here the two switches come back on, because a stored record contains their keys. Defaults
    // written out and read again must not be confused with an empty file.
    EXPECT_EQ(recover(bytesOf(defaultObject())).preferences, Preferences());
    EXPECT_TRUE(recover(bytesOf(defaultObject())).repairedFields.isEmpty());

    // Switches, a fractional number, a choice and a display id all differ from their defaults, so
    // a reader that simply returned defaults would fail.
    Preferences custom;
    custom.showOnLockScreen = true;
    custom.enableWeather = true;
    custom.launchAtLogin = true;
    custom.notchWidth = 250.5;
    custom.focusHUDSpeed = QStringLiteral("instant");
    custom.selectedDisplayUUID = QStringLiteral("37d8832a-2d66-02ca-b9f7-8f30a301b230");
    const auto result = recover(bytesOf(*toJson(custom)));
    EXPECT_EQ(result.preferences, custom);
    EXPECT_TRUE(result.repairedFields.isEmpty());
}

TEST(PreferencesRecovery, MissingOptInSwitchesAreOffAndOthersTakeTheirDefaults)
{
    // Start from a record with every switch on, then drop each switch's key in turn.
    QJsonObject allOn = defaultObject();
    // Picks the switches by their JSON type, so a switch added to the record later is covered
    // without changing this loop.
    for (auto it = allOn.begin(); it != allOn.end(); ++it) {
        if (it.value().isBool())
            it.value() = true;
    }
    // Switches that need an explicit yes: a missing key means off, whatever the default of the
    // record says. A new switch of this sort must be added here, or the loop expects its default
    // if that is on.
    const QStringList optIn = names(
        {"enablePrivateAPIs", "enableCalendar", "allowAppleScript", "mirrorSystemNotifications", "showLiveWaveform",
         "replaceSystemHUDs", "showOnLockScreen", "showLockScreenPrivateContent", "enableWeather", "launchAtLogin"});
    const QJsonObject defaults = defaultObject();
    for (auto it = allOn.constBegin(); it != allOn.constEnd(); ++it) {
        // Numbers and texts are skipped here and handled after the loop.
        if (!it.value().isBool())
            continue;
        // Works on a copy, so the object being iterated stays unchanged and each round lacks just
        // one key.
        QJsonObject without = allOn;
        without.remove(it.key());
        const auto result = recover(bytesOf(without));
        const QJsonObject read = *toJson(result.preferences);
        // For the other switches the expected value comes from the default record, not from the
        // neighbouring values, which are all on.
        const bool expected = optIn.contains(it.key()) ? false : defaults.value(it.key()).toBool();
        EXPECT_EQ(read.value(it.key()).toBool(), expected) << it.key().toStdString();
        EXPECT_TRUE(result.repairedFields.isEmpty()) << it.key().toStdString();
    }

    // Missing numbers and texts take their defaults without a report.
    QJsonObject partial = defaultObject();
    partial.remove(QStringLiteral("notchWidth"));
    partial.remove(QStringLiteral("accent"));
    // A value that is present and in range is kept beside the missing ones.
    partial.insert(QStringLiteral("cornerRadius"), 30);
    const auto result = recover(bytesOf(partial));
    EXPECT_EQ(result.preferences.notchWidth, 190);
    EXPECT_EQ(result.preferences.accent, QStringLiteral("mint"));
    EXPECT_EQ(result.preferences.cornerRadius, 30);
    // The key is still in this record, so the stored true counts and the opt-in rule does not
    // apply.
    EXPECT_TRUE(result.preferences.enableCalendar);
    EXPECT_TRUE(result.repairedFields.isEmpty());
}

TEST(PreferencesRecovery, RepairsEachValueByItsFieldKind)
{
    struct Case
    {
        const char *name;
        const char *key;
        QJsonValue input;
        QJsonValue expected;
        // Whether the field must be named in repairedFields. A value can be reported and still end
        // up equal to its default.
        bool reported;
    };
    // A number outside its range moves to a limit instead of the default: a notchWidth of 1000
    // becomes 400, not 190. The kind times have a gap in their range, where 0 is allowed and kept
    // while 0.2 and -1 both become 0.5. The choice "global" is refused for hudSpeed, which returns
    // to "smooth". A display id keeps its letter case.
    const Case cases[] = {
        // Switches: anything but a boolean reads as off, not as the default.
        {"bool number 1", "enableMedia", 1, false, true},
        {"bool number 0", "enableMedia", 0, false, true},
        {"bool string", "enableMedia", QStringLiteral("true"), false, true},
        {"bool null", "hideWhenIdle", QJsonValue::Null, false, true},
        {"bool array", "preferBuiltInDisplay", QJsonArray{true}, false, true},
        {"bool object", "enableFocus", QJsonObject(), false, true},
        {"bool false kept", "enableMedia", false, false, false},
        // Numbers: a wrong kind keeps the default; out of range is clamped.
        {"number string", "notchWidth", QStringLiteral("190"), 190.0, true},
        {"number bool", "notchWidth", true, 190.0, true},
        {"number null", "hudDuration", QJsonValue::Null, 2.0, true},
        {"number too large", "notchWidth", 1000, 400.0, true},
        {"number integer form", "notchWidth", 190, 190.0, false},
        {"number in range", "notchHeight", 40.5, 40.5, false},
        {"kind time 0.2", "volumeHUDDuration", 0.2, 0.5, true},
        {"kind time 0", "volumeHUDDuration", 0, 0.0, false},
        {"kind time negative", "lockHUDDuration", -1, 0.5, true},
        // Texts: a wrong kind or an unknown choice falls back to the default.
        {"text unknown", "accent", QStringLiteral("teal"), QStringLiteral("mint"), true},
        {"text null", "accent", QJsonValue::Null, QStringLiteral("mint"), true},
        {"text number", "accent", 4, QStringLiteral("mint"), true},
        {"text allowed", "accent", QStringLiteral("blue"), QStringLiteral("blue"), false},
        {"speed global", "hudSpeed", QStringLiteral("global"), QStringLiteral("smooth"), true},
        {"display not UUID", "selectedDisplayUUID", QStringLiteral("DELL U2720Q"), QStringLiteral(""), true},
        {"display upper case", "selectedDisplayUUID", QStringLiteral("37D8832A-2D66-02CA-B9F7-8F30A301B230"),
         QStringLiteral("37D8832A-2D66-02CA-B9F7-8F30A301B230"), false},
        {"display number", "selectedDisplayUUID", 7, QStringLiteral(""), true},
    };
    for (const auto &c : cases) {
        // Each case starts again from the defaults, so repairs from one case cannot hide in the
        // next.
        QJsonObject input = defaultObject();
        input.insert(QLatin1StringView(c.key), c.input);
        const auto result = recover(bytesOf(input));
        // The result is encoded again so that a field can be looked up by the same key the case
        // uses.
        const QJsonObject read = *toJson(result.preferences);
        const QJsonValue actual = read.value(QLatin1StringView(c.key));
        // Numbers are compared as doubles, so the whole number 190 and 190.0 count as equal.
        if (c.expected.isDouble())
            EXPECT_EQ(actual.toDouble(), c.expected.toDouble()) << c.name;
        else
            EXPECT_EQ(actual, c.expected) << c.name;
        // The list must hold exactly this one name or nothing at all, which also rules out reports
        // about other fields.
        EXPECT_EQ(result.repairedFields, c.reported ? names({c.key}) : QStringList()) << c.name;
        // Nothing else moved.
        QJsonObject others = read;
        // The tested key is taken out of both objects, and what remains must equal the defaults.
        others.remove(QLatin1StringView(c.key));
        QJsonObject defaults = defaultObject();
        defaults.remove(QLatin1StringView(c.key));
        EXPECT_EQ(others, defaults) << c.name;
    }
}

TEST(PreferencesRecovery, ReportsAreSortedWithoutRepeatsAndIgnoreUnknownKeys)
{
    QJsonObject input = defaultObject();
    // The out-of-range width is inserted before the bad accent, yet accent must come first in the
    // report. The unknown windowFrame key must not appear at all.
    input.insert(QStringLiteral("notchWidth"), 1000);
    input.insert(QStringLiteral("accent"), QStringLiteral("teal"));
    input.insert(QStringLiteral("windowFrame"), QJsonArray{1, 2});
    auto result = recover(bytesOf(input));
    EXPECT_EQ(result.repairedFields, names({"accent", "notchWidth"}));

    input = defaultObject();
    // An unknown choice and a value of the wrong kind are reported in the same way.
    input.insert(QStringLiteral("volumeHUDSpeed"), QStringLiteral("slow"));
    input.insert(QStringLiteral("accent"), 5);
    result = recover(bytesOf(input));
    EXPECT_EQ(result.repairedFields, names({"accent", "volumeHUDSpeed"}));

    // A field repaired for its kind and then again by normalisation is named once; upper
    // case sorts before lower case, as in byte order (expandOnHover before expandedLayout).
    input = defaultObject();
    // This mixes wrong kinds, numbers out of range, an unknown choice and an invalid display id.
    // Eight fields are damaged and eight names are expected, in sorted order and not in the order
    // of insertion.
    input.insert(QStringLiteral("hudSpeed"), 1);
    input.insert(QStringLiteral("hudDuration"), 99);
    input.insert(QStringLiteral("hoverDelay"), QStringLiteral("x"));
    input.insert(QStringLiteral("selectedDisplayUUID"), QStringLiteral("x"));
    input.insert(QStringLiteral("enableBattery"), QJsonValue::Null);
    input.insert(QStringLiteral("brightnessHUDDuration"), 0.1);
    input.insert(QStringLiteral("expandedLayout"), QStringLiteral("grid"));
    input.insert(QStringLiteral("expandOnHover"), 1);
    result = recover(bytesOf(input));
    EXPECT_EQ(result.repairedFields,
              names({"brightnessHUDDuration", "enableBattery", "expandOnHover", "expandedLayout", "hoverDelay",
                     "hudDuration", "hudSpeed", "selectedDisplayUUID"}));
}

TEST(PreferencesRecovery, HandEditedFileIsRepairedFieldByField)
{
    QFile file(Fixtures::path(QStringLiteral("preferences/hand-edited.json")));
    // Stops the test at once if the file cannot be opened, since the checks below would then say
    // nothing about its content.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto result = recover(file.readAll());

    // Lists the fields that end up different from a default record. Reported fields not set here,
    // such as accent and notchWidth, were repaired back to their defaults.
    Preferences expected;
    expected.cornerRadius = 8;
    expected.enableMedia = false;
    expected.enablePrivateAPIs = false;
    expected.volumeHUDDuration = 0.5;
    // Differs from the default but is not in the list of repairs below, so it is accepted as it
    // stands. The same holds for enablePrivateAPIs, which is off without a report.
    expected.hoverDelay = 1;
    EXPECT_EQ(result.preferences, expected);
    EXPECT_EQ(result.repairedFields,
              names({"accent", "cornerRadius", "enableMedia", "hudSpeed", "launchAtLogin", "notchWidth",
                     "selectedDisplayUUID", "volumeHUDDuration"}));
}

TEST(PreferencesRecovery, SizeLimitIsInclusive)
{
    // Pad a valid file with whitespace to the exact size.
    const QByteArray body = bytesOf(defaultObject());
    // Guards the subtraction below, which would give a negative padding length if the record
    // outgrew the limit.
    ASSERT_LT(body.size(), Preferences::MaximumFileSize);
    // Whitespace after a JSON value is legal, so the padding changes the size but not the content.
    const QByteArray atLimit = body + QByteArray(Preferences::MaximumFileSize - body.size(), ' ');
    // Fixes the limit itself at 65536 bytes, so changing the constant has to be a conscious step.
    ASSERT_EQ(atLimit.size(), 65536);
    EXPECT_EQ(recover(atLimit).preferences, Preferences());

    CodedError error;
    // A single byte more is refused outright, although the JSON in it is still valid.
    EXPECT_FALSE(Preferences::recovery(atLimit + ' ', &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), 4864)) << error.text().toStdString();
}

TEST(PreferencesRecovery, BytesThatAreNotAnObjectFail)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int code;
    };
    // An array is well-formed JSON of the wrong shape and gets 4864, the code also used for a file
    // that is too long. The other inputs get 3840, and that includes a bare number, string or null
    // as well as text that is cut off or followed by more.
    const Case cases[] = {
        {"top-level array", "[{\"notchWidth\": 200}]", 4864},
        {"empty array", "[]", 4864},
        {"top-level number", "42", 3840},
        {"top-level string", "\"preferences\"", 3840},
        {"top-level null", "null", 3840},
        {"truncated object", "{\"notchWidth\": 2", 3840},
        {"empty file", "", 3840},
        {"trailing garbage", "{} {}", 3840},
        {"not JSON", "notchWidth = 200", 3840},
    };
    for (const auto &c : cases) {
        // A new error object for each case, so a code left from the previous one cannot satisfy
        // the checks.
        CodedError error;
        EXPECT_FALSE(Preferences::recovery(c.bytes, &error)) << c.name;
        EXPECT_EQ(error.domain, CodedError::fileDomain()) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        // A failure must carry a readable text besides its code.
        EXPECT_FALSE(error.description.isEmpty()) << c.name;
    }
    // The parser's own words reach the caller.
    const QByteArray truncated = "{\"notchWidth\": ";
    QJsonParseError parseError;
    // Parses the same bytes directly to learn the parser's message, so the test does not depend on
    // its exact wording.
    QJsonDocument::fromJson(truncated, &parseError);
    // Makes sure the sample is really broken. Otherwise the message searched for below would not
    // describe an error.
    ASSERT_NE(parseError.error, QJsonParseError::NoError);
    CodedError error;
    EXPECT_FALSE(Preferences::recovery(truncated, &error));
    // Looks for the message inside the description, which leaves room for words around it.
    EXPECT_TRUE(error.description.contains(parseError.errorString())) << error.text().toStdString();
    // Without an error slot the failure is still a failure.
    EXPECT_FALSE(Preferences::recovery("[]"));
}
