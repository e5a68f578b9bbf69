#pragma once

// The user's whole configuration of the panel, stored as "preferences.json".
//
// The fields are listed once, in visitPreferenceFields(), together with each field's rule:
// a switch, a number with its range, a choice of texts, the display identifier. Coding,
// strict decoding, normalisation and the tolerant recovery all walk that one list.

#include "Base/MivoError.h"
#include "Models/MivoHUD.h"
#include "Base/MivoJson.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLatin1StringView>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <span>

struct MivoPreferences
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

    bool operator==(const MivoPreferences &) const = default;

    // Largest preferences file that is read.
    static constexpr qsizetype MaximumFileSize = 65536;

    struct Recovery;
    // Tolerant reader of the stored bytes: missing keys take their defaults (opt-in switches
    // off), mistyped and out-of-range values are repaired and named. Fails only for bytes over
    // MaximumFileSize or a top-level array (Cocoa coderReadCorrupt) and for text that is not
    // JSON or not an object or array (Cocoa 3840 with the parser's message).
    static std::optional<Recovery> recovery(const QByteArray &bytes, MivoError *error = nullptr);
};

struct MivoPreferences::Recovery
{
    // Normalised.
    MivoPreferences preferences;
    // Names of the replaced fields, ascending, without repeats.
    QStringList repairedFields;
};

// Allowed texts of the choice fields, matched exactly.
namespace MivoPreferenceChoices {
inline constexpr QLatin1StringView WeatherStyles[] = {QLatin1StringView("conditions"), QLatin1StringView("sun"),
                                                      QLatin1StringView("precipitation")};
inline constexpr QLatin1StringView ExpandedLayouts[] = {QLatin1StringView("media"), QLatin1StringView("calendar"),
                                                        QLatin1StringView("duo")};
inline constexpr QLatin1StringView CompactActivities[] = {QLatin1StringView("automatic"), QLatin1StringView("media"),
                                                          QLatin1StringView("calendar"), QLatin1StringView("timer")};
inline constexpr QLatin1StringView NowPlayingStyles[] = {QLatin1StringView("glass"), QLatin1StringView("clear"),
                                                         QLatin1StringView("frosted")};
inline constexpr QLatin1StringView HUDSpeeds[] = {QLatin1StringView("smooth"), QLatin1StringView("fast"),
                                                  QLatin1StringView("instant")};
inline constexpr QLatin1StringView KindHUDSpeeds[] = {QLatin1StringView("global"), QLatin1StringView("smooth"),
                                                      QLatin1StringView("fast"), QLatin1StringView("instant")};
inline constexpr QLatin1StringView MusicApps[] = {QLatin1StringView("system"), QLatin1StringView("music"),
                                                  QLatin1StringView("spotify")};
inline constexpr QLatin1StringView CalendarApps[] = {QLatin1StringView("calendar"), QLatin1StringView("fantastical"),
                                                     QLatin1StringView("notionCalendar")};
inline constexpr QLatin1StringView Accents[] = {QLatin1StringView("mint"), QLatin1StringView("blue"),
                                                QLatin1StringView("purple"), QLatin1StringView("pink"),
                                                QLatin1StringView("orange")};
} // namespace MivoPreferenceChoices

// Whether a missing switch takes its default or is read as off. Switches that turn on
// private interfaces, data access or system changes must be opted into explicitly.
enum class MissingSwitch { Default, Off };

// The one list of fields, in declaration order, with the rule of each. A visitor provides
//   flag(key, member, MissingSwitch)
//   number(key, member, min, max)           non-finite -> default, else clamped
//   numberOrZero(key, member, min, max)     0 stays 0, non-finite -> default, else clamped
//   choice(key, member, allowed)            other text -> default
//   uuidText(key, member)                   not empty and not UUID text -> empty
template<class V> void visitPreferenceFields(V &v)
{
    using P = MivoPreferences;
    using L = QLatin1StringView;
    namespace C = MivoPreferenceChoices;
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
    v.choice(L("weatherStyle"), &P::weatherStyle, std::span<const QLatin1StringView>(C::WeatherStyles));
    v.flag(L("enablePrivateAPIs"), &P::enablePrivateAPIs, MissingSwitch::Off);
    v.flag(L("replaceSystemHUDs"), &P::replaceSystemHUDs, MissingSwitch::Off);
    v.flag(L("allowAppleScript"), &P::allowAppleScript, MissingSwitch::Off);
    v.choice(L("expandedLayout"), &P::expandedLayout, std::span<const QLatin1StringView>(C::ExpandedLayouts));
    v.choice(L("compactActivity"), &P::compactActivity, std::span<const QLatin1StringView>(C::CompactActivities));
    v.choice(L("nowPlayingStyle"), &P::nowPlayingStyle, std::span<const QLatin1StringView>(C::NowPlayingStyles));
    v.choice(L("hudSpeed"), &P::hudSpeed, std::span<const QLatin1StringView>(C::HUDSpeeds));
    v.flag(L("showPlaybackIndicator"), &P::showPlaybackIndicator, MissingSwitch::Default);
    v.flag(L("showLiveWaveform"), &P::showLiveWaveform, MissingSwitch::Off);
    v.flag(L("musicColorAccent"), &P::musicColorAccent, MissingSwitch::Default);
    v.choice(L("preferredMusicApp"), &P::preferredMusicApp, std::span<const QLatin1StringView>(C::MusicApps));
    v.choice(L("preferredCalendarApp"), &P::preferredCalendarApp, std::span<const QLatin1StringView>(C::CalendarApps));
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
    v.choice(L("volumeHUDSpeed"), &P::volumeHUDSpeed, std::span<const QLatin1StringView>(C::KindHUDSpeeds));
    v.choice(L("brightnessHUDSpeed"), &P::brightnessHUDSpeed, std::span<const QLatin1StringView>(C::KindHUDSpeeds));
    v.choice(L("batteryHUDSpeed"), &P::batteryHUDSpeed, std::span<const QLatin1StringView>(C::KindHUDSpeeds));
    v.choice(L("bluetoothHUDSpeed"), &P::bluetoothHUDSpeed, std::span<const QLatin1StringView>(C::KindHUDSpeeds));
    v.choice(L("focusHUDSpeed"), &P::focusHUDSpeed, std::span<const QLatin1StringView>(C::KindHUDSpeeds));
    v.choice(L("notificationHUDSpeed"), &P::notificationHUDSpeed, std::span<const QLatin1StringView>(C::KindHUDSpeeds));
    v.choice(L("lockHUDSpeed"), &P::lockHUDSpeed, std::span<const QLatin1StringView>(C::KindHUDSpeeds));
    v.choice(L("accent"), &P::accent, std::span<const QLatin1StringView>(C::Accents));
}

namespace MivoPreferencesDetail {
// Hands each listed field to a MivoJson reader or writer as a plain keyed value.
template<class V> struct JsonFields
{
    MivoPreferences &record;
    V &visitor;

    template<class M> void plain(QLatin1StringView key, M MivoPreferences::*member)
    {
        visitor.field(key, record.*member);
    }
    void flag(QLatin1StringView key, bool MivoPreferences::*member, MissingSwitch) { plain(key, member); }
    void number(QLatin1StringView key, double MivoPreferences::*member, double, double) { plain(key, member); }
    void numberOrZero(QLatin1StringView key, double MivoPreferences::*member, double, double) { plain(key, member); }
    void choice(QLatin1StringView key, QString MivoPreferences::*member, std::span<const QLatin1StringView>)
    {
        plain(key, member);
    }
    void uuidText(QLatin1StringView key, QString MivoPreferences::*member) { plain(key, member); }
};
} // namespace MivoPreferencesDetail

template<class V> void visitFields(MivoPreferences &r, V &v)
{
    MivoPreferencesDetail::JsonFields<V> fields{r, v};
    visitPreferenceFields(fields);
}

// Every field is written. Fails (nullopt) when a number is not finite.
std::optional<QJsonObject> toJson(const MivoPreferences &preferences, MivoJson::EncodeError *error = nullptr);
// Strict: every field's key must be present with its JSON type; other keys are ignored.
// Does not normalise.
bool fromJson(const QJsonObject &object, MivoPreferences *out, MivoJson::DecodeError *error = nullptr);
