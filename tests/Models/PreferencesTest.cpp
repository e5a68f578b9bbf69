/*
 * Tests the Preferences record: its defaults, the repairs made by normalize(), the per-kind
 * duration and speed lookups, equality, and the strict JSON conversion. The typical case takes a
 * default record, changes one field and compares the whole record afterwards, so a side effect on
 * another field fails too. Decoding and repairing are separate steps: fromJson checks keys and
 * types but keeps an out-of-range number or unknown choice, and normalize() then replaces it.
 * Pointers to members let one loop run over many fields. A new field needs a row in the table of
 * defaults and a higher count in the first test.
 */
#include "Models/Preferences.h"

#include "TestSupport/NonFinite.h"
#include "TestSupport/RecordFixtures.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

// One expected entry of the encoded default record. The value is a QJsonValue, so a row fixes the
// JSON type as well: false, 0.0 and an empty string are three different expectations.
struct DefaultCase
{
    const char *key;
    QJsonValue value;
};

// The default of every field as its JSON form, written out independently of the record.
const std::vector<DefaultCase> &defaultTable()
{
    static const std::vector<DefaultCase> table = {
        {"showOnAllDisplays", false},
        {"preferBuiltInDisplay", true},
        {"selectedDisplayUUID", QStringLiteral("")},
        {"simulateNotch", false},
        {"showContrastOutline", false},
        {"showOnLockScreen", false},
        {"showLockScreenPrivateContent", false},
        {"hideWhenIdle", true},
        {"expandOnHover", true},
        {"hoverDelay", 0.25},
        {"collapseDelay", 0.6},
        {"notchWidth", 190.0},
        {"notchHeight", 32.0},
        {"cornerRadius", 20.0},
        {"animationSpeed", 1.0},
        {"enableHaptics", true},
        {"reduceMotion", false},
        {"enableMedia", true},
        {"hidePausedMedia", false},
        {"pausedMediaDelay", 30.0},
        {"peekOnSongChange", false},
        {"mediaPeekDuration", 3.0},
        {"enableVolumeHUD", true},
        {"enableBrightnessHUD", true},
        {"enableBattery", true},
        {"enableBluetooth", true},
        {"enableCalendar", true},
        {"enableNotifications", true},
        {"mirrorSystemNotifications", false},
        {"enableFileTray", false},
        {"enableTimer", false},
        {"enableFocus", true},
        {"enableWeather", false},
        {"weatherStyle", QStringLiteral("conditions")},
        {"enablePrivateAPIs", true},
        {"replaceSystemHUDs", false},
        {"allowAppleScript", false},
        {"expandedLayout", QStringLiteral("media")},
        {"compactActivity", QStringLiteral("automatic")},
        {"nowPlayingStyle", QStringLiteral("glass")},
        {"hudSpeed", QStringLiteral("smooth")},
        {"showPlaybackIndicator", true},
        {"showLiveWaveform", false},
        {"musicColorAccent", true},
        {"preferredMusicApp", QStringLiteral("system")},
        {"preferredCalendarApp", QStringLiteral("calendar")},
        {"hideInFullscreen", false},
        {"launchAtLogin", false},
        {"completedOnboarding", false},
        {"hudDuration", 2.0},
        {"volumeHUDDuration", 0.0},
        {"brightnessHUDDuration", 0.0},
        {"batteryHUDDuration", 0.0},
        {"bluetoothHUDDuration", 0.0},
        {"focusHUDDuration", 0.0},
        {"notificationHUDDuration", 0.0},
        {"lockHUDDuration", 0.0},
        {"volumeHUDSpeed", QStringLiteral("global")},
        {"brightnessHUDSpeed", QStringLiteral("global")},
        {"batteryHUDSpeed", QStringLiteral("global")},
        {"bluetoothHUDSpeed", QStringLiteral("global")},
        {"focusHUDSpeed", QStringLiteral("global")},
        {"notificationHUDSpeed", QStringLiteral("global")},
        {"lockHUDSpeed", QStringLiteral("global")},
        {"accent", QStringLiteral("mint")},
    };
    return table;
}

// Encodes a record that is expected to encode. EXPECT is used because ASSERT can't return from a
// function with a result; on failure the caller goes on with an empty object, and the test is
// already marked as failed even if a loop over that object then runs zero times.
QJsonObject encoded(const Preferences &preferences)
{
    const auto json = toJson(preferences);
    EXPECT_TRUE(json);
    return json.value_or(QJsonObject());
}

} // namespace

TEST(Preferences, DefaultsEncodeAsEveryFieldWithItsDefault)
{
    const QJsonObject json = encoded(Preferences());
    // Equal counts close the gap the loop leaves: the loop finds each of the 65 table keys in the
    // JSON, and a size of 65 leaves no room for a key the table doesn't know.
    EXPECT_EQ(json.size(), 65);
    ASSERT_EQ(defaultTable().size(), 65u);
    for (const auto &c : defaultTable()) {
        const QJsonValue actual = json.value(QLatin1StringView(c.key));
        EXPECT_EQ(actual.type(), c.value.type()) << c.key;
        if (c.value.isDouble())
            EXPECT_DOUBLE_EQ(actual.toDouble(), c.value.toDouble()) << c.key;
        else
            EXPECT_EQ(actual, c.value) << c.key;
    }
}

TEST(Preferences, NormalizeKeepsDefaultsAndValuesInsideTheirRanges)
{
    Preferences preferences;
    preferences.normalize();
    EXPECT_EQ(preferences, Preferences());

    // Range ends and every allowed choice survive unchanged.
    Preferences edges;
    // Each number sits on one end of its range, for example hoverDelay on 0 of 0 to 2 and
    // notchWidth on 120 of 120 to 400, so both ends count as inside. The opposite ends are results
    // in the clamping test, whose second pass shows that they stay as well.
    edges.hoverDelay = 0;
    edges.collapseDelay = 5;
    edges.notchWidth = 120;
    edges.notchHeight = 64;
    edges.cornerRadius = 8;
    edges.animationSpeed = 2;
    edges.pausedMediaDelay = 300;
    edges.mediaPeekDuration = 1;
    edges.hudDuration = 0.5;
    edges.volumeHUDDuration = 10;
    edges.lockHUDDuration = 0.5;
    // Lower and upper case hex digits are mixed, so the text must be accepted in either case and
    // also kept as it was spelled.
    edges.selectedDisplayUUID = QStringLiteral("37d8832a-2d66-02ca-b9f7-8f30A301B230");
    edges.weatherStyle = QStringLiteral("precipitation");
    edges.compactActivity = QStringLiteral("calendar");
    edges.expandedLayout = QStringLiteral("duo");
    edges.nowPlayingStyle = QStringLiteral("frosted");
    edges.hudSpeed = QStringLiteral("instant");
    edges.focusHUDSpeed = QStringLiteral("fast");
    edges.preferredMusicApp = QStringLiteral("spotify");
    edges.preferredCalendarApp = QStringLiteral("notionCalendar");
    edges.accent = QStringLiteral("pink");
    const Preferences before = edges;
    edges.normalize();
    EXPECT_EQ(edges, before);
}

TEST(Preferences, NormalizeClampsNumbersAndReplacesNonFiniteOnes)
{
    struct Case
    {
        const char *name;
        double Preferences::*field;
        double input;
        double expected;
    };
    using P = Preferences;
    // Two rules apply. A finite number moves to the nearest end: notchWidth 119.9 gives 120 and
    // 1000 gives 400. A non-finite one takes the default instead, even an infinity that has a
    // nearest end: animationSpeed with Inf gives 1, not 2. NaN needs its own check, because it
    // compares false with both ends and a plain clamp would let it through. For a per-kind time
    // the default is 0, so NaN there means falling back to hudDuration.
    const Case cases[] = {
        {"notchWidth NaN", &P::notchWidth, NaN, 190},
        {"notchWidth low", &P::notchWidth, 119.9, 120},
        {"notchWidth high", &P::notchWidth, 1000, 400},
        {"notchHeight -inf", &P::notchHeight, -Inf, 32},
        {"notchHeight low", &P::notchHeight, 0, 24},
        {"notchHeight high", &P::notchHeight, 64.5, 64},
        {"cornerRadius +inf", &P::cornerRadius, Inf, 20},
        {"cornerRadius low", &P::cornerRadius, 7, 8},
        {"cornerRadius high", &P::cornerRadius, 41, 40},
        {"hoverDelay -inf", &P::hoverDelay, -Inf, 0.25},
        {"hoverDelay -1", &P::hoverDelay, -1, 0},
        {"hoverDelay 3", &P::hoverDelay, 3, 2},
        {"collapseDelay 0", &P::collapseDelay, 0, 0.1},
        {"collapseDelay 6", &P::collapseDelay, 6, 5},
        {"collapseDelay NaN", &P::collapseDelay, NaN, 0.6},
        {"hudDuration 0", &P::hudDuration, 0, 0.5},
        {"hudDuration 11", &P::hudDuration, 11, 10},
        {"hudDuration NaN", &P::hudDuration, NaN, 2},
        {"animationSpeed 0", &P::animationSpeed, 0, 0.25},
        {"animationSpeed 3", &P::animationSpeed, 3, 2},
        {"animationSpeed inf", &P::animationSpeed, Inf, 1},
        {"pausedMediaDelay 0", &P::pausedMediaDelay, 0, 1},
        {"pausedMediaDelay 301", &P::pausedMediaDelay, 301, 300},
        {"pausedMediaDelay NaN", &P::pausedMediaDelay, NaN, 30},
        {"mediaPeekDuration 0.5", &P::mediaPeekDuration, 0.5, 1},
        {"mediaPeekDuration 11", &P::mediaPeekDuration, 11, 10},
        {"mediaPeekDuration -inf", &P::mediaPeekDuration, -Inf, 3},
        // Per-kind times: 0 means "use hudDuration" and stays; anything else is clamped.
        {"volumeHUDDuration 0", &P::volumeHUDDuration, 0, 0},
        {"volumeHUDDuration 0.2", &P::volumeHUDDuration, 0.2, 0.5},
        {"volumeHUDDuration -3", &P::volumeHUDDuration, -3, 0.5},
        {"volumeHUDDuration 12", &P::volumeHUDDuration, 12, 10},
        {"volumeHUDDuration NaN", &P::volumeHUDDuration, NaN, 0},
        {"brightnessHUDDuration inf", &P::brightnessHUDDuration, Inf, 0},
        {"batteryHUDDuration 0.49", &P::batteryHUDDuration, 0.49, 0.5},
        {"bluetoothHUDDuration 10.01", &P::bluetoothHUDDuration, 10.01, 10},
        {"focusHUDDuration -inf", &P::focusHUDDuration, -Inf, 0},
        {"notificationHUDDuration -0.1", &P::notificationHUDDuration, -0.1, 0.5},
        {"lockHUDDuration 99", &P::lockHUDDuration, 99, 10},
    };
    for (const auto &c : cases) {
        Preferences preferences;
        // Member access binds tighter than the .* operator, so this reads c.field first and then
        // applies it to preferences.
        preferences.*c.field = c.input;
        preferences.normalize();
        EXPECT_EQ(preferences.*c.field, c.expected) << c.name;
        // Only that field changed.
        Preferences expected;
        expected.*c.field = c.expected;
        EXPECT_EQ(preferences, expected) << c.name;
        // A second pass changes nothing.
        Preferences again = preferences;
        again.normalize();
        EXPECT_EQ(again, preferences) << c.name;
    }
}

TEST(Preferences, NormalizeResetsUnknownChoicesAndBadDisplayIdentifiers)
{
    struct Case
    {
        const char *name;
        QString Preferences::*field;
        const char *input;
        const char *expected;
    };
    using P = Preferences;
    // Choices match by exact text, so "Fast" and "Glass" are unknown because of their capital
    // letter. The replacement is the field's own default: a per-kind speed becomes "global", while
    // hudSpeed becomes "smooth" and doesn't accept "global", as it has nothing further to defer
    // to. A display identifier must be the bare 36 characters; braces or a leading space are not
    // stripped but make the text invalid, and it becomes empty.
    const Case cases[] = {
        {"focus speed letter case", &P::focusHUDSpeed, "Fast", "global"},
        {"volume speed unknown", &P::volumeHUDSpeed, "slow", "global"},
        {"lock speed empty", &P::lockHUDSpeed, "", "global"},
        {"hudSpeed global", &P::hudSpeed, "global", "smooth"},
        {"hudSpeed unknown", &P::hudSpeed, "Instant", "smooth"},
        {"compactActivity clock", &P::compactActivity, "clock", "automatic"},
        {"weatherStyle", &P::weatherStyle, "radar", "conditions"},
        {"expandedLayout", &P::expandedLayout, "files", "media"},
        {"nowPlayingStyle", &P::nowPlayingStyle, "Glass", "glass"},
        {"preferredMusicApp", &P::preferredMusicApp, "vlc", "system"},
        // A calendar application is named by its desktop identifier; anything else is no name.
        {"calendar app identifier", &P::preferredCalendarApp, "org.gnome.Calendar", "org.gnome.Calendar"},
        {"calendar app with a space", &P::preferredCalendarApp, "Notion Calendar", "calendar"},
        {"calendar app path", &P::preferredCalendarApp, "/usr/share/applications/x.desktop", "calendar"},
        {"calendar app empty", &P::preferredCalendarApp, "", "calendar"},
        {"accent", &P::accent, "teal", "mint"},
        {"display not a UUID", &P::selectedDisplayUUID, "display-1", ""},
        {"display with braces", &P::selectedDisplayUUID, "{37D8832A-2D66-02CA-B9F7-8F30A301B230}", ""},
        {"display with padding", &P::selectedDisplayUUID, " 37D8832A-2D66-02CA-B9F7-8F30A301B230", ""},
        {"display empty", &P::selectedDisplayUUID, "", ""},
        {"display lower case kept", &P::selectedDisplayUUID, "37d8832a-2d66-02ca-b9f7-8f30a301b230",
         "37d8832a-2d66-02ca-b9f7-8f30a301b230"},
    };
    for (const auto &c : cases) {
        Preferences preferences;
        preferences.*c.field = QString::fromLatin1(c.input);
        preferences.normalize();
        EXPECT_EQ(preferences.*c.field, QString::fromLatin1(c.expected)) << c.name;
        Preferences expected;
        expected.*c.field = QString::fromLatin1(c.expected);
        EXPECT_EQ(preferences, expected) << c.name;
    }
}

TEST(Preferences, NormalizeLeavesSwitchesAlone)
{
    Preferences preferences;
    // The three switches hold the opposite of their defaults, and the NaN width gives normalize()
    // something to repair. A repair that replaced the whole record instead of the one field would
    // turn them back.
    preferences.enablePrivateAPIs = false;
    preferences.showOnLockScreen = true;
    preferences.completedOnboarding = true;
    preferences.notchWidth = NaN;
    preferences.normalize();
    EXPECT_FALSE(preferences.enablePrivateAPIs);
    EXPECT_TRUE(preferences.showOnLockScreen);
    EXPECT_TRUE(preferences.completedOnboarding);
    EXPECT_EQ(preferences.notchWidth, 190);
}

TEST(Preferences, DurationFallsBackToTheGlobalTime)
{
    using P = Preferences;
    const std::pair<HUDKind, double P::*> fields[] = {
        {HUDKind::volume, &P::volumeHUDDuration},   {HUDKind::brightness, &P::brightnessHUDDuration},
        {HUDKind::battery, &P::batteryHUDDuration}, {HUDKind::bluetooth, &P::bluetoothHUDDuration},
        {HUDKind::focus, &P::focusHUDDuration},     {HUDKind::notification, &P::notificationHUDDuration},
        {HUDKind::lock, &P::lockHUDDuration},
    };
    for (const auto &[kind, field] : fields) {
        Preferences preferences;
        preferences.hudDuration = 2;
        EXPECT_EQ(preferences.duration(kind), 2) << toString(kind).toStdString();
        // 1.5 differs from the global 2, so the result shows which field was read: with
        // volumeHUDDuration at 1.5, volume gives 1.5 and the other six kinds still give 2.
        preferences.*field = 1.5;
        EXPECT_EQ(preferences.duration(kind), 1.5) << toString(kind).toStdString();
        // Each kind reads only its own field.
        for (const auto &[other, unused] : fields) {
            if (other != kind) {
                EXPECT_EQ(preferences.duration(other), 2) << toString(other).toStdString();
            }
        }
    }
    // The stored record is trusted: no clamping here.
    Preferences raw;
    // 42 is above the 10 that normalize() allows, yet it comes back unchanged. A caller that needs
    // a time within range must normalize the record first.
    raw.volumeHUDDuration = 42;
    EXPECT_EQ(raw.duration(HUDKind::volume), 42);
}

TEST(Preferences, SpeedFallsBackToTheGlobalSpeed)
{
    using P = Preferences;
    const std::pair<HUDKind, QString P::*> fields[] = {
        {HUDKind::volume, &P::volumeHUDSpeed},   {HUDKind::brightness, &P::brightnessHUDSpeed},
        {HUDKind::battery, &P::batteryHUDSpeed}, {HUDKind::bluetooth, &P::bluetoothHUDSpeed},
        {HUDKind::focus, &P::focusHUDSpeed},     {HUDKind::notification, &P::notificationHUDSpeed},
        {HUDKind::lock, &P::lockHUDSpeed},
    };
    Preferences preferences;
    // "fast" is not the default, so a lookup that returned a fixed "smooth" instead of reading
    // hudSpeed would fail.
    preferences.hudSpeed = QStringLiteral("fast");
    // No kind means that there is no own speed to look at, and hudSpeed is returned directly.
    EXPECT_EQ(preferences.speed(std::nullopt), QStringLiteral("fast"));
    for (const auto &[kind, field] : fields) {
        Preferences p = preferences;
        EXPECT_EQ(p.speed(kind), QStringLiteral("fast")) << toString(kind).toStdString();
        p.*field = QStringLiteral("instant");
        EXPECT_EQ(p.speed(kind), QStringLiteral("instant")) << toString(kind).toStdString();
        for (const auto &[other, unused] : fields) {
            if (other != kind) {
                EXPECT_EQ(p.speed(other), QStringLiteral("fast")) << toString(other).toStdString();
            }
        }
        EXPECT_EQ(p.speed(std::nullopt), QStringLiteral("fast"));
    }
}

TEST(Preferences, ChoicesReadAsTheirCasesAndTextsThatAreNoCaseAsBefore)
{
    // The whole text must match a case: "Duo" fails on its capital letter and "calendar " on its
    // trailing space, and both read as media, the default layout. No normalize() runs here, so the
    // accessor has to cope with such texts itself.
    const struct
    {
        const char *layout;
        ExpandedLayout expected;
    } layouts[] = {
        {"media", ExpandedLayout::media}, {"calendar", ExpandedLayout::calendar},
        {"duo", ExpandedLayout::duo},     {"Duo", ExpandedLayout::media},
        {"", ExpandedLayout::media},      {"calendar ", ExpandedLayout::media},
    };
    for (const auto &c : layouts) {
        Preferences p;
        p.expandedLayout = QString::fromUtf8(c.layout);
        EXPECT_EQ(p.expandedLayoutChoice(), c.expected) << c.layout;
    }

    // A kind's own speed that is no case is not "global": it never deferred to hudSpeed and
    // always animated as smooth.
    const struct
    {
        const char *global;
        const char *own;
        // The lookup has two steps. An own speed of "global" moves on to hudSpeed, so fast with
        // global gives fast; whichever text is then final reads as smooth when it is no case. That
        // is why bogus with global is smooth as well.
        HUDSpeed expected;
    } speeds[] = {
        {"fast", "global", HUDSpeed::fast},     {"instant", "global", HUDSpeed::instant},
        {"fast", "instant", HUDSpeed::instant}, {"instant", "smooth", HUDSpeed::smooth},
        {"fast", "bogus", HUDSpeed::smooth},    {"bogus", "global", HUDSpeed::smooth},
        {"fast", "Instant", HUDSpeed::smooth},
    };
    for (const auto &c : speeds) {
        Preferences p;
        p.hudSpeed = QString::fromUtf8(c.global);
        // The text is set directly, without normalize(). Normalizing first would turn "bogus" into
        // "global", and the row with fast and bogus would then give fast instead of smooth.
        p.lockHUDSpeed = QString::fromUtf8(c.own);
        EXPECT_EQ(p.speedChoice(HUDKind::lock), c.expected) << c.global << " " << c.own;
        EXPECT_EQ(p.speedChoice(std::nullopt), HUDSpeedTexts.fromText(p.hudSpeed).value_or(HUDSpeed::smooth));
    }
}

TEST(Preferences, EqualityComparesEveryField)
{
    // Change each field through its JSON form, so a field left out of equality shows up.
    const QJsonObject defaults = encoded(Preferences());
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        QJsonObject changed = defaults;
        // The new value keeps the JSON type, because the strict decoder would refuse another one:
        // true becomes false, 190 becomes 190.5 and "mint" becomes "mintx". Unknown choices are
        // fine here, as decoding doesn't normalize.
        if (it.value().isBool())
            changed.insert(it.key(), !it.value().toBool());
        else if (it.value().isDouble())
            changed.insert(it.key(), it.value().toDouble() + 0.5);
        else
            changed.insert(it.key(), QString(it.value().toString() + u'x'));
        Preferences other;
        ASSERT_TRUE(fromJson(changed, &other));
        EXPECT_NE(other, Preferences()) << it.key().toStdString();
    }
}

TEST(Preferences, RoundTripsThroughJsonBytes)
{
    Preferences preferences;
    preferences.notchWidth = 211.75;
    preferences.accent = QStringLiteral("purple");
    preferences.enableWeather = true;
    preferences.selectedDisplayUUID = QStringLiteral("37d8832a-2d66-02ca-b9f7-8f30a301b230");
    preferences.lockHUDDuration = 0.5;
    // Goes through real bytes rather than only through a QJsonObject, so writing and parsing the
    // numbers as text is part of the check.
    const QJsonObject reparsed = QJsonDocument::fromJson(Json::compact(encoded(preferences))).object();
    Preferences back;
    ASSERT_TRUE(fromJson(reparsed, &back));
    EXPECT_EQ(back, preferences);
}

TEST(Preferences, EncodingFailsOnNonFiniteNumbers)
{
    Preferences preferences;
    // JSON has no number for infinity, so encoding must refuse the record as a whole and name the
    // key. A normalized record would hold 2 here and encode normally.
    preferences.hudDuration = Inf;
    Json::EncodeError error;
    EXPECT_FALSE(toJson(preferences, &error));
    EXPECT_EQ(error.key, QStringLiteral("hudDuration"));
}

TEST(Preferences, StrictDecodingNeedsEveryKeyWithItsType)
{
    const QJsonObject defaults = encoded(Preferences());
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        QJsonObject missing = defaults;
        missing.remove(it.key());
        Preferences out;
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(missing, &out, &error)) << it.key().toStdString();
        EXPECT_EQ(error.kind, Json::DecodeError::Kind::KeyNotFound);
        EXPECT_EQ(error.key, it.key());
    }

    struct Case
    {
        const char *key;
        QJsonValue value;
    };
    // No conversion between types takes place: 1 is not true, "190" is not 190, and a list holding
    // one number is not that number. Null counts as a present value of the wrong type, not as a
    // missing key.
    const Case mistyped[] = {
        {"enableMedia", 1},
        {"enableMedia", QStringLiteral("true")},
        {"enableMedia", QJsonValue::Null},
        {"notchWidth", QStringLiteral("190")},
        {"notchWidth", true},
        {"notchWidth", QJsonArray{190}},
        {"accent", 3},
        {"accent", QJsonValue::Null},
        {"selectedDisplayUUID", QJsonObject()},
    };
    for (const auto &c : mistyped) {
        QJsonObject broken = defaults;
        broken.insert(QLatin1StringView(c.key), c.value);
        Preferences out;
        // A marker that differs from the "mint" in the default JSON. If decoding wrote fields
        // straight into out before it met the bad one, the marker could be overwritten.
        out.accent = QStringLiteral("blue");
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(broken, &out, &error)) << c.key;
        EXPECT_EQ(error.kind, Json::DecodeError::Kind::TypeMismatch) << c.key;
        EXPECT_EQ(error.key, QLatin1StringView(c.key));
        // No partial record.
        EXPECT_EQ(out.accent, QStringLiteral("blue")) << c.key;
    }
}

TEST(Preferences, StrictDecodingAcceptsAnyNumberFormIgnoresExtraKeysAndDoesNotNormalize)
{
    // The replacements depend on the compact form: no space after the colon and a whole number
    // without a fraction, as in "notchWidth":190. A pattern that doesn't match changes nothing,
    // and the checks below would then see the default.
    const QByteArray text = Json::compact(encoded(Preferences()))
                                .replace("\"notchWidth\":190", "\"notchWidth\":1e3")
                                .replace("\"cornerRadius\":20", "\"cornerRadius\":25")
                                .replace("\"accent\":\"mint\"", "\"accent\":\"teal\",\"extra\":[1,{}]");
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    ASSERT_TRUE(json.contains(QStringLiteral("extra")));
    Preferences out;
    Json::DecodeError error;
    ASSERT_TRUE(fromJson(json, &out, &error)) << error.description().toStdString();
    // 1e3 is read as 1000 and kept, although normalize() would cut it to 400; "teal" below is kept
    // in the same way, although it would become "mint".
    EXPECT_EQ(out.notchWidth, 1000);
    EXPECT_EQ(out.cornerRadius, 25);
    EXPECT_EQ(out.accent, QStringLiteral("teal"));
}

TEST(Preferences, HandWrittenFileDecodesStrictly)
{
    const QJsonObject json = RecordFixtures::load("preferences/complete.json");
    Preferences out;
    Json::DecodeError error;
    ASSERT_TRUE(fromJson(json, &out, &error)) << error.description().toStdString();
    // The expected values from here on differ from the defaults, for example 210 against 190 and
    // "timer" against "automatic", so a field that the decoder skipped would be noticed.
    EXPECT_EQ(out.notchWidth, 210);
    EXPECT_EQ(out.cornerRadius, 24.5);
    EXPECT_EQ(out.lockHUDDuration, 1);
    EXPECT_EQ(out.batteryHUDDuration, 4);
    EXPECT_EQ(out.selectedDisplayUUID, QStringLiteral("37d8832a-2d66-02ca-b9f7-8f30a301b230"));
    EXPECT_EQ(out.compactActivity, QStringLiteral("timer"));
    EXPECT_EQ(out.preferredCalendarApp, QStringLiteral("notionCalendar"));
    EXPECT_FALSE(out.enablePrivateAPIs);
    EXPECT_TRUE(out.showOnLockScreen);
    EXPECT_TRUE(out.completedOnboarding);
    EXPECT_EQ(out.duration(HUDKind::bluetooth), 3.25);
    EXPECT_EQ(out.speed(HUDKind::lock), QStringLiteral("instant"));
    EXPECT_EQ(out.speed(HUDKind::battery), QStringLiteral("fast"));
    // Every value in it is already in range.
    Preferences normalized = out;
    // The fractional cornerRadius of 24.5 must survive too: normalize() limits numbers but doesn't
    // round them.
    normalized.normalize();
    EXPECT_EQ(normalized, out);
}
