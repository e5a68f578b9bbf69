#pragma once

// The time-to-leave snapshot published by the travel controller, and the travel mode of its
// settings.

#include "Base/EnumText.h"
#include "Base/Json.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

enum class TravelMode { automobile, walking };

// Every mode, in the order the settings list them.
inline constexpr auto TravelModeTexts = enumText<TravelMode>(
    {{TravelMode::automobile, u"automobile"}, {TravelMode::walking, u"walking"}});
inline constexpr std::array<TravelMode, 2> allTravelModes = TravelModeTexts.cases();

QString toString(TravelMode mode);
// Only the exact case names; any other text fails.
bool fromString(QStringView text, TravelMode *out);

struct TravelState
{
    bool enabled = false;
    bool available = false; // a travel time for the next event is known
    QString eventTitle;
    QString destination;
    double travelSeconds = 0;
    std::optional<QDateTime> leaveAt;
    QString source; // where the travel time comes from, e.g. "OpenStreetMap"
    std::optional<QDateTime> updatedAt;

    bool operator==(const TravelState &) const = default;
};

template<class V> void visitFields(TravelState &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("enabled"), r.enabled);
    v.field(QLatin1StringView("available"), r.available);
    v.field(QLatin1StringView("eventTitle"), r.eventTitle);
    v.field(QLatin1StringView("destination"), r.destination);
    v.field(QLatin1StringView("travelSeconds"), r.travelSeconds);
    v.field(QLatin1StringView("leaveAt"), r.leaveAt, Date);
    v.field(QLatin1StringView("source"), r.source);
    v.field(QLatin1StringView("updatedAt"), r.updatedAt, Date);
}

// Encoding fails (nullopt) on a number that is not finite or an invalid date.
std::optional<QJsonObject> toJson(const TravelState &state, Json::EncodeError *error = nullptr);
bool fromJson(const QJsonObject &object, TravelState *out, Json::DecodeError *error = nullptr);
