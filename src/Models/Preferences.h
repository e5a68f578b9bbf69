#pragma once

// The user's whole configuration of the panel, stored as "preferences.json".
//
// The fields are listed once, in visitPreferenceFields(), together with each field's rule:
// a switch, a number with its range, a choice of texts, the display identifier. Coding,
// strict decoding, normalisation and the tolerant recovery all walk that one list.

#include "Base/CodedError.h"
#include "Base/EnumText.h"
#include "Base/Json.h"
#include "Models/HUD.h"
#include "Models/WeatherStyle.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLatin1StringView>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <optional>
#include <span>

// The cases of the choice preferences. The record keeps each choice as its stored text, so a
// file reads back as it was written; code that acts on a choice reads its case instead. The
// weather style is WeatherStyle; the compact activity is a CompactActivity or
// "automatic".
enum class ExpandedLayout { media, calendar, duo };
inline constexpr auto ExpandedLayoutTexts = enumText<ExpandedLayout>(
    {{ExpandedLayout::media, u"media"}, {ExpandedLayout::calendar, u"calendar"}, {ExpandedLayout::duo, u"duo"}});

enum class NowPlayingStyle { glass, clear, frosted };
inline constexpr auto NowPlayingStyleTexts = enumText<NowPlayingStyle>(
    {{NowPlayingStyle::glass, u"glass"}, {NowPlayingStyle::clear, u"clear"}, {NowPlayingStyle::frosted, u"frosted"}});

enum class HUDSpeed { smooth, fast, instant };
inline constexpr auto HUDSpeedTexts = enumText<HUDSpeed>(
    {{HUDSpeed::smooth, u"smooth"}, {HUDSpeed::fast, u"fast"}, {HUDSpeed::instant, u"instant"}});

enum class MusicApp { system, music, spotify };
inline constexpr auto MusicAppTexts = enumText<MusicApp>(
    {{MusicApp::system, u"system"}, {MusicApp::music, u"music"}, {MusicApp::spotify, u"spotify"}});

enum class CalendarApp { calendar, fantastical, notionCalendar };
inline constexpr auto CalendarAppTexts = enumText<CalendarApp>({{CalendarApp::calendar, u"calendar"},
                                                                {CalendarApp::fantastical, u"fantastical"},
                                                                {CalendarApp::notionCalendar, u"notionCalendar"}});

enum class Accent { mint, blue, purple, pink, orange };
inline constexpr auto AccentTexts = enumText<Accent>({{Accent::mint, u"mint"},
                                                      {Accent::blue, u"blue"},
                                                      {Accent::purple, u"purple"},
                                                      {Accent::pink, u"pink"},
                                                      {Accent::orange, u"orange"}});

struct Preferences
{
    bool showOnAllDisplays = false;
    bool preferBuiltInDisplay = true;
    // Empty, or UUID text of the display the user chose (kept in its own letter case).
    QString selectedDisplayUUID;
    bool simulateNotch = false;
    bool showContrastOutline = false;
    bool showOnLockScreen = false;
    bool showLockScreenPrivateContent = false;
    bool hideWhenIdle = true;
    bool expandOnHover = true;
    double hoverDelay = 0.25;
    double collapseDelay = 0.6;
    double notchWidth = 190;
    double notchHeight = 32;
    double cornerRadius = 20;
    double animationSpeed = 1;
    bool enableHaptics = true;
    bool reduceMotion = false;
    bool enableMedia = true;
    bool hidePausedMedia = false;
    double pausedMediaDelay = 30;
    bool peekOnSongChange = false;
    double mediaPeekDuration = 3;
    bool enableVolumeHUD = true;
    bool enableBrightnessHUD = true;
    bool enableBattery = true;
    bool enableBluetooth = true;
    bool enableCalendar = true;
    bool enableNotifications = true;
    bool mirrorSystemNotifications = false;
    bool enableFileTray = false;
    bool enableTimer = false;
    bool enableFocus = true;
    bool enableWeather = false;
    QString weatherStyle = QStringLiteral("conditions");
    bool enablePrivateAPIs = true;
    bool replaceSystemHUDs = false;
    bool allowAppleScript = false;
    QString expandedLayout = QStringLiteral("media");
    QString compactActivity = QStringLiteral("automatic");
    QString nowPlayingStyle = QStringLiteral("glass");
    QString hudSpeed = QStringLiteral("smooth");
    bool showPlaybackIndicator = true;
    bool showLiveWaveform = false;
    bool musicColorAccent = true;
    QString preferredMusicApp = QStringLiteral("system");
    QString preferredCalendarApp = QStringLiteral("calendar");
    bool hideInFullscreen = false;
    bool launchAtLogin = false;
    bool completedOnboarding = false;
    double hudDuration = 2;
    // Per-kind HUD times: 0 means hudDuration.
    double volumeHUDDuration = 0;
    double brightnessHUDDuration = 0;
    double batteryHUDDuration = 0;
    double bluetoothHUDDuration = 0;
    double focusHUDDuration = 0;
    double notificationHUDDuration = 0;
    double lockHUDDuration = 0;
    // Per-kind HUD animations: "global" means hudSpeed.
    QString volumeHUDSpeed = QStringLiteral("global");
    QString brightnessHUDSpeed = QStringLiteral("global");
    QString batteryHUDSpeed = QStringLiteral("global");
    QString bluetoothHUDSpeed = QStringLiteral("global");
    QString focusHUDSpeed = QStringLiteral("global");
    QString notificationHUDSpeed = QStringLiteral("global");
    QString lockHUDSpeed = QStringLiteral("global");
    QString accent = QStringLiteral("mint");

    // Puts every number in its range, replaces non-finite numbers and unknown choices by
    // their defaults and clears a display identifier that is not UUID text. Idempotent.
    void normalize();

    // Seconds a HUD of this kind stays: its own time, or hudDuration when that is 0.
    double duration(HUDKind kind) const;
    // Animation speed text: hudSpeed without a kind or when the kind's speed is "global".
    QString speed(std::optional<HUDKind> kind) const;

    // The cases of the choices. A text that is no case reads as acting on it always did: as the
    // default layout, and as a smooth speed.
    ExpandedLayout expandedLayoutChoice() const;
    HUDSpeed speedChoice(std::optional<HUDKind> kind) const;

    bool operator==(const Preferences &) const = default;

    // Largest preferences file that is read.
    static constexpr qsizetype MaximumFileSize = 65536;

    struct Recovery;
    // Tolerant reader of the stored bytes: missing keys take their defaults (opt-in switches
    // off), mistyped and out-of-range values are repaired and named. Fails only for bytes over
    // MaximumFileSize or a top-level array (Cocoa coderReadCorrupt) and for text that is not
    // JSON or not an object or array (Cocoa 3840 with the parser's message).
    static std::optional<Recovery> recovery(const QByteArray &bytes, CodedError *error = nullptr);
};

struct Preferences::Recovery
{
    // Normalised.
    Preferences preferences;
    // Names of the replaced fields, ascending, without repeats.
    QStringList repairedFields;
};

// Allowed texts of the choice fields, matched exactly: the texts of their cases.
namespace PreferenceChoices {
inline constexpr auto WeatherStyles = WeatherStyleTexts.texts();
inline constexpr auto ExpandedLayouts = ExpandedLayoutTexts.texts();
inline constexpr std::array<QStringView, 4> CompactActivities{u"automatic", u"media", u"calendar", u"timer"};
inline constexpr auto NowPlayingStyles = NowPlayingStyleTexts.texts();
inline constexpr auto HUDSpeeds = HUDSpeedTexts.texts();
// A kind's own speed may also defer to hudSpeed.
inline constexpr std::array<QStringView, 4> KindHUDSpeeds{u"global", HUDSpeeds[0], HUDSpeeds[1], HUDSpeeds[2]};
inline constexpr auto MusicApps = MusicAppTexts.texts();
inline constexpr auto CalendarApps = CalendarAppTexts.texts();
inline constexpr auto Accents = AccentTexts.texts();
} // namespace PreferenceChoices

// Whether a missing switch takes its default or is read as off. Switches that turn on
// private interfaces, data access or system changes must be opted into explicitly.
enum class MissingSwitch { Default, Off };

// The one list of fields, in declaration order, with the rule of each. A visitor provides
//   flag(key, member, MissingSwitch)
//   number(key, member, min, max)           non-finite -> default, else clamped
//   numberOrZero(key, member, min, max)     0 stays 0, non-finite -> default, else clamped
//   choice(key, member, allowed)            other text -> default
//   choiceOrApplication(key, member, allowed)  an allowed text or an application's identifier,
//                                           other text -> default
//   uuidText(key, member)                   not empty and not UUID text -> empty
template<class V> void visitPreferenceFields(V &v)
{
    using P = Preferences;
    using L = QLatin1StringView;
    namespace C = PreferenceChoices;
    v.flag(L("showOnAllDisplays"), &P::showOnAllDisplays, MissingSwitch::Default);
    v.flag(L("preferBuiltInDisplay"), &P::preferBuiltInDisplay, MissingSwitch::Default);
    v.uuidText(L("selectedDisplayUUID"), &P::selectedDisplayUUID);
    v.flag(L("simulateNotch"), &P::simulateNotch, MissingSwitch::Default);
    v.flag(L("showContrastOutline"), &P::showContrastOutline, MissingSwitch::Default);
    v.flag(L("showOnLockScreen"), &P::showOnLockScreen, MissingSwitch::Off);
    v.flag(L("showLockScreenPrivateContent"), &P::showLockScreenPrivateContent, MissingSwitch::Off);
    v.flag(L("hideWhenIdle"), &P::hideWhenIdle, MissingSwitch::Default);
    v.flag(L("expandOnHover"), &P::expandOnHover, MissingSwitch::Default);
    v.number(L("hoverDelay"), &P::hoverDelay, 0, 2);
    v.number(L("collapseDelay"), &P::collapseDelay, 0.1, 5);
    v.number(L("notchWidth"), &P::notchWidth, 120, 400);
    v.number(L("notchHeight"), &P::notchHeight, 24, 64);
    v.number(L("cornerRadius"), &P::cornerRadius, 8, 40);
    v.number(L("animationSpeed"), &P::animationSpeed, 0.25, 2);
    v.flag(L("enableHaptics"), &P::enableHaptics, MissingSwitch::Default);
    v.flag(L("reduceMotion"), &P::reduceMotion, MissingSwitch::Default);
    v.flag(L("enableMedia"), &P::enableMedia, MissingSwitch::Default);
    v.flag(L("hidePausedMedia"), &P::hidePausedMedia, MissingSwitch::Default);
    v.number(L("pausedMediaDelay"), &P::pausedMediaDelay, 1, 300);
    v.flag(L("peekOnSongChange"), &P::peekOnSongChange, MissingSwitch::Default);
    v.number(L("mediaPeekDuration"), &P::mediaPeekDuration, 1, 10);
    v.flag(L("enableVolumeHUD"), &P::enableVolumeHUD, MissingSwitch::Default);
    v.flag(L("enableBrightnessHUD"), &P::enableBrightnessHUD, MissingSwitch::Default);
    v.flag(L("enableBattery"), &P::enableBattery, MissingSwitch::Default);
    v.flag(L("enableBluetooth"), &P::enableBluetooth, MissingSwitch::Default);
    v.flag(L("enableCalendar"), &P::enableCalendar, MissingSwitch::Off);
    v.flag(L("enableNotifications"), &P::enableNotifications, MissingSwitch::Default);
    v.flag(L("mirrorSystemNotifications"), &P::mirrorSystemNotifications, MissingSwitch::Off);
    v.flag(L("enableFileTray"), &P::enableFileTray, MissingSwitch::Default);
    v.flag(L("enableTimer"), &P::enableTimer, MissingSwitch::Default);
    v.flag(L("enableFocus"), &P::enableFocus, MissingSwitch::Default);
    v.flag(L("enableWeather"), &P::enableWeather, MissingSwitch::Off);
    v.choice(L("weatherStyle"), &P::weatherStyle, std::span<const QStringView>(C::WeatherStyles));
    v.flag(L("enablePrivateAPIs"), &P::enablePrivateAPIs, MissingSwitch::Off);
    v.flag(L("replaceSystemHUDs"), &P::replaceSystemHUDs, MissingSwitch::Off);
    v.flag(L("allowAppleScript"), &P::allowAppleScript, MissingSwitch::Off);
    v.choice(L("expandedLayout"), &P::expandedLayout, std::span<const QStringView>(C::ExpandedLayouts));
    v.choice(L("compactActivity"), &P::compactActivity, std::span<const QStringView>(C::CompactActivities));
    v.choice(L("nowPlayingStyle"), &P::nowPlayingStyle, std::span<const QStringView>(C::NowPlayingStyles));
    v.choice(L("hudSpeed"), &P::hudSpeed, std::span<const QStringView>(C::HUDSpeeds));
    v.flag(L("showPlaybackIndicator"), &P::showPlaybackIndicator, MissingSwitch::Default);
    v.flag(L("showLiveWaveform"), &P::showLiveWaveform, MissingSwitch::Off);
    v.flag(L("musicColorAccent"), &P::musicColorAccent, MissingSwitch::Default);
    v.choice(L("preferredMusicApp"), &P::preferredMusicApp, std::span<const QStringView>(C::MusicApps));
    v.choiceOrApplication(L("preferredCalendarApp"), &P::preferredCalendarApp,
                          std::span<const QStringView>(C::CalendarApps));
    v.flag(L("hideInFullscreen"), &P::hideInFullscreen, MissingSwitch::Default);
    v.flag(L("launchAtLogin"), &P::launchAtLogin, MissingSwitch::Off);
    v.flag(L("completedOnboarding"), &P::completedOnboarding, MissingSwitch::Default);
    v.number(L("hudDuration"), &P::hudDuration, 0.5, 10);
    v.numberOrZero(L("volumeHUDDuration"), &P::volumeHUDDuration, 0.5, 10);
    v.numberOrZero(L("brightnessHUDDuration"), &P::brightnessHUDDuration, 0.5, 10);
    v.numberOrZero(L("batteryHUDDuration"), &P::batteryHUDDuration, 0.5, 10);
    v.numberOrZero(L("bluetoothHUDDuration"), &P::bluetoothHUDDuration, 0.5, 10);
    v.numberOrZero(L("focusHUDDuration"), &P::focusHUDDuration, 0.5, 10);
    v.numberOrZero(L("notificationHUDDuration"), &P::notificationHUDDuration, 0.5, 10);
    v.numberOrZero(L("lockHUDDuration"), &P::lockHUDDuration, 0.5, 10);
    v.choice(L("volumeHUDSpeed"), &P::volumeHUDSpeed, std::span<const QStringView>(C::KindHUDSpeeds));
    v.choice(L("brightnessHUDSpeed"), &P::brightnessHUDSpeed, std::span<const QStringView>(C::KindHUDSpeeds));
    v.choice(L("batteryHUDSpeed"), &P::batteryHUDSpeed, std::span<const QStringView>(C::KindHUDSpeeds));
    v.choice(L("bluetoothHUDSpeed"), &P::bluetoothHUDSpeed, std::span<const QStringView>(C::KindHUDSpeeds));
    v.choice(L("focusHUDSpeed"), &P::focusHUDSpeed, std::span<const QStringView>(C::KindHUDSpeeds));
    v.choice(L("notificationHUDSpeed"), &P::notificationHUDSpeed, std::span<const QStringView>(C::KindHUDSpeeds));
    v.choice(L("lockHUDSpeed"), &P::lockHUDSpeed, std::span<const QStringView>(C::KindHUDSpeeds));
    v.choice(L("accent"), &P::accent, std::span<const QStringView>(C::Accents));
}

namespace PreferencesDetail {
// Hands each listed field to a Json reader or writer as a plain keyed value.
template<class V> struct JsonFields
{
    Preferences &record;
    V &visitor;

    template<class M> void plain(QLatin1StringView key, M Preferences::*member) { visitor.field(key, record.*member); }
    void flag(QLatin1StringView key, bool Preferences::*member, MissingSwitch) { plain(key, member); }
    void number(QLatin1StringView key, double Preferences::*member, double, double) { plain(key, member); }
    void numberOrZero(QLatin1StringView key, double Preferences::*member, double, double) { plain(key, member); }
    void choice(QLatin1StringView key, QString Preferences::*member, std::span<const QStringView>)
    {
        plain(key, member);
    }
    void choiceOrApplication(QLatin1StringView key, QString Preferences::*member, std::span<const QStringView>)
    {
        plain(key, member);
    }
    void uuidText(QLatin1StringView key, QString Preferences::*member) { plain(key, member); }
};
} // namespace PreferencesDetail

template<class V> void visitFields(Preferences &r, V &v)
{
    PreferencesDetail::JsonFields<V> fields{r, v};
    visitPreferenceFields(fields);
}

// Every field is written. Fails (nullopt) when a number is not finite.
std::optional<QJsonObject> toJson(const Preferences &preferences, Json::EncodeError *error = nullptr);
// Strict: every field's key must be present with its JSON type; other keys are ignored.
// Does not normalise.
bool fromJson(const QJsonObject &object, Preferences *out, Json::DecodeError *error = nullptr);
