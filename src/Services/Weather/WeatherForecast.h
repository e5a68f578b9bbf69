#pragma once

#include "Models/WeatherState.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

struct WeatherResponse;

// The pure part of the weather: the weather-code table and the checked forecast rows of a reply.
class WeatherForecast final
{
public:
    // A weather code's condition name and symbol.
    struct Condition
    {
        QString name;
        QString symbol;
        bool operator==(const Condition &) const = default;
    };

    // The forecast part of a reply, checked: its zone, at most 24 hours and 7 days, and a notice
    // when something is missing.
    struct Forecast
    {
        QString zone;
        QList<WeatherHour> hours;
        QList<WeatherDay> days;
        std::optional<QString> notice;
        bool operator==(const Forecast &) const = default;
    };

    // The weather-code table: every code gives a condition; only 0, 1 and 2 differ by night.
    static Condition condition(qint64 code, bool isDay);
    // The forecast rows of a reply for the wall-clock moment `now`.
    static Forecast forecast(const WeatherResponse &response, const QDateTime &now);
};
