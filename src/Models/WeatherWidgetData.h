#pragma once

// The display-ready content of the weather widget for one moment, derived from a weather
// snapshot: today's row, the next hours, the precipitation window and chance, the next sunrise
// or sunset and how far through today's daylight the moment is.

#include "Base/EnumText.h"
#include "Models/WeatherState.h"
#include "Models/WeatherStyle.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

// What today's sun looks like.
enum class WeatherSunCondition { events, continuousDaylight, continuousNight, unavailable };

inline constexpr auto WeatherSunConditionTexts = enumText<WeatherSunCondition>(
    {{WeatherSunCondition::events, u"events"},
     {WeatherSunCondition::continuousDaylight, u"continuousDaylight"},
     {WeatherSunCondition::continuousNight, u"continuousNight"},
     {WeatherSunCondition::unavailable, u"unavailable"}});

QString toString(WeatherSunCondition condition);
bool fromString(QStringView text, WeatherSunCondition *out);

// The next sunrise or sunset.
struct WeatherSunEvent
{
    enum class Kind { sunrise, sunset };

    Kind kind = Kind::sunrise;
    QDateTime date;

    bool operator==(const WeatherSunEvent &) const = default;
};

inline constexpr auto WeatherSunEventKindTexts = enumText<WeatherSunEvent::Kind>(
    {{WeatherSunEvent::Kind::sunrise, u"sunrise"}, {WeatherSunEvent::Kind::sunset, u"sunset"}});

QString toString(WeatherSunEvent::Kind kind);
bool fromString(QStringView text, WeatherSunEvent::Kind *out);

struct WeatherWidgetData
{
    // Derives the content of one style for one instant. Never fails: without weather, or for
    // an invalid instant, only asOf and style are set.
    WeatherWidgetData(const WeatherState &state, WeatherStyle style, const QDateTime &at);
    // The starting value of no moment; what a decoded form is read into.
    WeatherWidgetData() = default;

    QDateTime asOf;
    WeatherStyle style = WeatherStyle::conditions;
    // The daily row on asOf's calendar day in the forecast's zone.
    std::optional<WeatherDay> today;
    // At most 3: the first rows whose hour has not ended at asOf.
    QList<WeatherHour> hours;
    // At most 3: the first rows dated after asOf (each row's chance covers the hour before it).
    QList<WeatherHour> precipitationHours;
    std::optional<WeatherSunEvent> nextSunEvent;
    WeatherSunCondition sunCondition = WeatherSunCondition::unavailable;
    // Share of today's daylight passed at asOf, 0 to 1.
    std::optional<double> daylightProgress;
    std::optional<bool> isDaylight;
    // Percent, as in the rows.
    std::optional<double> precipitationProbability;
    // "hour" or "day": the span the chance applies to.
    std::optional<QString> precipitationPeriod;

    bool operator==(const WeatherWidgetData &) const = default;
};

template<class V> void visitFields(WeatherSunEvent &r, V &v)
{
    v.field(QLatin1StringView("kind"), r.kind);
    v.field(QLatin1StringView("date"), r.date, Json::Date);
}

// The widget content, with its field names as keys.
template<class V> void visitFields(WeatherWidgetData &r, V &v)
{
    v.field(QLatin1StringView("asOf"), r.asOf, Json::Date);
    v.field(QLatin1StringView("style"), r.style);
    v.field(QLatin1StringView("today"), r.today);
    v.field(QLatin1StringView("hours"), r.hours);
    v.field(QLatin1StringView("precipitationHours"), r.precipitationHours);
    v.field(QLatin1StringView("nextSunEvent"), r.nextSunEvent);
    v.field(QLatin1StringView("sunCondition"), r.sunCondition);
    v.field(QLatin1StringView("daylightProgress"), r.daylightProgress);
    v.field(QLatin1StringView("isDaylight"), r.isDaylight);
    v.field(QLatin1StringView("precipitationProbability"), r.precipitationProbability);
    v.field(QLatin1StringView("precipitationPeriod"), r.precipitationPeriod);
}

std::optional<QJsonObject> toJson(const WeatherWidgetData &data, Json::EncodeError *error = nullptr,
                                  Json::DateStyle dateStyle = Json::DateStyle::ReferenceSeconds);
// Reads the form back: missing optional keys are none; a missing required key ("asOf", "style",
// "hours", "precipitationHours", "sunCondition") or an unlisted enumeration text fails.
bool fromJson(const QJsonObject &object, WeatherWidgetData *out, Json::DecodeError *error = nullptr);
