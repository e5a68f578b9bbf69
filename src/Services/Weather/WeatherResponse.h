#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>
#include <variant>

// The forecast service's JSON reply, read strictly: a required key that is missing, a null where
// a value is required, a value of the wrong JSON type, or a fraction or out-of-range number where
// a 64-bit integer is expected fails the whole reply. Keys not listed are ignored.
struct WeatherResponse
{
    struct Current
    {
        double time = 0; // Unix seconds of the observation
        double temperature = 0;
        qint64 code = 0;
        qint64 isDay = 0;
        std::optional<double> apparent;
        std::optional<double> humidity; // percent
        std::optional<double> wind;     // km/h

        bool operator==(const Current &) const = default;
    };

    // Every array required; elements of "time" may not be null, the others may.
    struct Hourly
    {
        QList<double> time;
        QList<std::optional<double>> temperature;
        QList<std::optional<qint64>> code;
        QList<std::optional<qint64>> isDay;
        QList<std::optional<double>> precipitation;

        bool operator==(const Hourly &) const = default;
    };

    // Every array required but daylightDuration.
    struct Daily
    {
        QList<double> time;
        QList<std::optional<double>> minimum;
        QList<std::optional<double>> maximum;
        QList<std::optional<qint64>> code;
        QList<std::optional<double>> precipitation;
        QList<std::optional<double>> sunrise;
        QList<std::optional<double>> sunset;
        std::optional<QList<std::optional<double>>> daylightDuration;

        bool operator==(const Daily &) const = default;
    };

    Current current;
    std::optional<QString> timezone;
    std::optional<qint64> utcOffset;
    std::optional<Hourly> hourly;
    std::optional<Daily> daily;

    bool operator==(const WeatherResponse &) const = default;

    // Why a body is not a forecast document: the key path and what was wrong with it.
    struct DecodeError
    {
        QString message;
    };

    static std::variant<WeatherResponse, DecodeError> decode(const QByteArray &body);
};
