#include "Models/WeatherState.h"

#include <QtCore/QLocale>

#include <cmath>

namespace {

// Nearest whole number, halves to the even neighbour. Written out so the result does not
// depend on the floating-point environment's rounding mode.
double roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below; // exact for every finite double
    if (fraction < 0.5)
        return below;
    if (fraction > 0.5)
        return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

} // namespace

QString WeatherState::temperatureText() const
{
    if (!available || !std::isfinite(temperature))
        return QStringLiteral("—");
    return wholeNumber(temperature) + QStringLiteral("°C");
}

QString WeatherState::wholeNumber(double value)
{
    double whole = roundHalfEven(value);
    // Just below zero reads "0", never "-0": no negative zero reaches the formatter.
    if (whole == 0)
        whole = 0;
    return QLocale().toString(whole, 'f', 0);
}

std::optional<QJsonObject> toJson(const WeatherHour &hour, Json::EncodeError *error)
{
    return Json::encodeChecked(hour, error);
}

std::optional<QJsonObject> toJson(const WeatherDay &day, Json::EncodeError *error)
{
    return Json::encodeChecked(day, error);
}

std::optional<QJsonObject> toJson(const WeatherState &state, Json::EncodeError *error)
{
    return Json::encodeChecked(state, error);
}

bool fromJson(const QJsonObject &object, WeatherHour *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

bool fromJson(const QJsonObject &object, WeatherDay *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

bool fromJson(const QJsonObject &object, WeatherState *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}
