#pragma once

// The weather snapshot published by the weather controller, with its forecast rows.

#include "Base/Json.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// One forecast hour, identified by its date.
struct WeatherHour
{
    QDateTime date;
    std::optional<double> temperature; // °C
    QString condition;
    QString symbol;
    std::optional<double> precipitationProbability; // percent

    bool operator==(const WeatherHour &) const = default;
};

template<class V> void visitFields(WeatherHour &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("date"), r.date, Date);
    v.field(QLatin1StringView("temperature"), r.temperature);
    v.field(QLatin1StringView("condition"), r.condition);
    v.field(QLatin1StringView("symbol"), r.symbol);
    v.field(QLatin1StringView("precipitationProbability"), r.precipitationProbability);
}

// One forecast day, identified by its date.
struct WeatherDay
{
    QDateTime date;
    std::optional<double> minimum; // °C
    std::optional<double> maximum; // °C
    QString condition;
    QString symbol;
    std::optional<double> precipitationProbability; // percent
    std::optional<QDateTime> sunrise;
    std::optional<QDateTime> sunset;
    std::optional<double> daylightDuration; // seconds

    bool operator==(const WeatherDay &) const = default;
};

template<class V> void visitFields(WeatherDay &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("date"), r.date, Date);
    v.field(QLatin1StringView("minimum"), r.minimum);
    v.field(QLatin1StringView("maximum"), r.maximum);
    v.field(QLatin1StringView("condition"), r.condition);
    v.field(QLatin1StringView("symbol"), r.symbol);
    v.field(QLatin1StringView("precipitationProbability"), r.precipitationProbability);
    v.field(QLatin1StringView("sunrise"), r.sunrise, Date);
    v.field(QLatin1StringView("sunset"), r.sunset, Date);
    v.field(QLatin1StringView("daylightDuration"), r.daylightDuration);
}

struct WeatherState
{
    QString locationName;
    double temperature = 0; // °C
    QString condition;
    QString symbol = QStringLiteral("cloud");
    std::optional<QDateTime> updatedAt;
    bool available = false;                    // a forecast is loaded and the current values are valid
    std::optional<double> apparentTemperature; // °C
    std::optional<double> humidity;            // percent
    std::optional<double> windSpeed;           // km/h
    QString timeZoneIdentifier = QStringLiteral("UTC");
    QList<WeatherHour> hourly; // earliest first
    QList<WeatherDay> daily;   // earliest first
    std::optional<QString> forecastNotice;

    // The current temperature as a whole number of degrees in the current default locale,
    // followed by "°C"; "—" while nothing valid is loaded. Read afresh so it follows locale
    // changes. Halves round to the even neighbour, as the system's number formatting does.
    QString temperatureText() const;
    // A finite value as a whole number in the current default locale, halves to the even
    // neighbour and never "-0": the one rounding every weather number on screen shares.
    static QString wholeNumber(double value);

    bool operator==(const WeatherState &) const = default;
};

template<class V> void visitFields(WeatherState &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("locationName"), r.locationName);
    v.field(QLatin1StringView("temperature"), r.temperature);
    v.field(QLatin1StringView("condition"), r.condition);
    v.field(QLatin1StringView("symbol"), r.symbol);
    v.field(QLatin1StringView("updatedAt"), r.updatedAt, Date);
    v.field(QLatin1StringView("available"), r.available);
    v.field(QLatin1StringView("apparentTemperature"), r.apparentTemperature);
    v.field(QLatin1StringView("humidity"), r.humidity);
    v.field(QLatin1StringView("windSpeed"), r.windSpeed);
    v.field(QLatin1StringView("timeZoneIdentifier"), r.timeZoneIdentifier);
    v.field(QLatin1StringView("hourly"), r.hourly);
    v.field(QLatin1StringView("daily"), r.daily);
    v.field(QLatin1StringView("forecastNotice"), r.forecastNotice);
}

// Encoding fails (nullopt) on a number that is not finite or an invalid date, anywhere in
// the record including its rows.
std::optional<QJsonObject> toJson(const WeatherHour &hour, Json::EncodeError *error = nullptr);
std::optional<QJsonObject> toJson(const WeatherDay &day, Json::EncodeError *error = nullptr);
std::optional<QJsonObject> toJson(const WeatherState &state, Json::EncodeError *error = nullptr);

bool fromJson(const QJsonObject &object, WeatherHour *out, Json::DecodeError *error = nullptr);
bool fromJson(const QJsonObject &object, WeatherDay *out, Json::DecodeError *error = nullptr);
bool fromJson(const QJsonObject &object, WeatherState *out, Json::DecodeError *error = nullptr);
