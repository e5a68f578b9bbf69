#pragma once

// A transient indicator (HUD) and its kinds. Controllers raise HUDs through their onHUD
// callbacks; the store shows one at a time in place of the compact activity.

#include "Base/EnumText.h"
#include "Base/Json.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

// Declaration order is the case order: per-kind preferences are walked in it.
enum class HUDKind { volume, brightness, battery, bluetooth, focus, notification, lock };

inline constexpr auto HUDKindTexts = enumText<HUDKind>({{HUDKind::volume, u"volume"},
                                                        {HUDKind::brightness, u"brightness"},
                                                        {HUDKind::battery, u"battery"},
                                                        {HUDKind::bluetooth, u"bluetooth"},
                                                        {HUDKind::focus, u"focus"},
                                                        {HUDKind::notification, u"notification"},
                                                        {HUDKind::lock, u"lock"}});
inline constexpr std::array<HUDKind, 7> HUDKindAllCases = HUDKindTexts.cases();

// The raw text of a kind: its case name. It is also the kind's identity.
QString toString(HUDKind kind);
// Exact match of a raw text (letter case counts); false leaves *out unchanged.
bool fromString(QStringView text, HUDKind *out);

struct HUD
{
    HUDKind kind = HUDKind::volume;
    QString title;
    QString subtitle;
    // Symbol name, such as "timer" or "speaker.slash.fill".
    QString symbol;
    // Level from 0 to 1; none for HUDs without a level.
    std::optional<double> value;
    // When the HUD was made; creators take it from their Clock.
    QDateTime createdAt;
    // Who raised it: "app", "calendar", "systemMirror" or "preview".
    QString origin = QStringLiteral("app");

    bool operator==(const HUD &) const = default;
};

template<class V> void visitFields(HUD &r, V &v)
{
    v.field(QLatin1StringView("kind"), r.kind);
    v.field(QLatin1StringView("title"), r.title);
    v.field(QLatin1StringView("subtitle"), r.subtitle);
    v.field(QLatin1StringView("symbol"), r.symbol);
    v.field(QLatin1StringView("value"), r.value);
    v.field(QLatin1StringView("createdAt"), r.createdAt, Json::Date);
    v.field(QLatin1StringView("origin"), r.origin);
}

// Fails (nullopt) when a number is not finite or the date is invalid.
std::optional<QJsonObject> toJson(const HUD &hud, Json::EncodeError *error = nullptr);
bool fromJson(const QJsonObject &object, HUD *out, Json::DecodeError *error = nullptr);
