/*
 * Registers the rows that set, refresh and clear the weather location. Coordinates are checked
 * before the controller is touched, and each row fetches the controller from the store when it
 * runs. Setting or clearing a place answers 500 when the controller reports a failure, while a
 * refresh with weather turned off answers 409.
 */
#include "Control/Commands/CommandRows.h"
#include "Services/Weather/WeatherController.h"
#include "Store/Store.h"

#include <cmath>

namespace {

using CommandRows::ControlError;
using CommandRows::Refusal;

// Coordinates in degrees that have passed the range check, with an optional name; an empty name
// means none was given as text.
struct Place
{
    double latitude = 0;
    double longitude = 0;
    QString name;
};

DevelopmentCommands::Checked<Place> place(const QJsonObject &body)
{
    const auto latitude = DevelopmentCommands::number(body, QStringLiteral("latitude"));
    if (const auto *error = std::get_if<ControlError>(&latitude))
        return *error;
    const auto longitude = DevelopmentCommands::number(body, QStringLiteral("longitude"));
    if (const auto *error = std::get_if<ControlError>(&longitude))
        return *error;
    // number() has already refused values that are not finite, so only the bounds remain. They are
    // inclusive: latitude -90 and longitude 180 pass, 90.5 and -181 do not.
    if (std::fabs(std::get<double>(latitude)) > 90 || std::fabs(std::get<double>(longitude)) > 180)
        return ControlError::invalid(QStringLiteral("Invalid weather coordinates."));
    // The name is optional, so a missing one or one of another type becomes an empty string
    // instead of an error.
    const QJsonValue name = body.value(u"name");
    return Place{std::get<double>(latitude), std::get<double>(longitude),
                 name.isString() ? name.toString() : QString()};
}

} // namespace

void CommandRows::addWeather(DevelopmentCommands &table, Store &store)
{
    // Weather need not be on to choose its place.
    table.add(QStringLiteral("weather.location"), &place, [&store](const Place &chosen) -> Refusal {
        WeatherController &weather = store.weather();
        weather.setLocation(chosen.latitude, chosen.longitude, chosen.name);
        // The place is in force for the session either way, but a caller must hear that it was
        // not saved, as with the other saving commands.
        if (const auto failure = weather.persistenceError())
            return ControlError::failed(*failure);
        return std::nullopt;
    });

    table.add(QStringLiteral("weather.refresh"), [&store]() -> Refusal {
        // The preference is read on each command, so enabling weather takes effect here without
        // registering the row again.
        if (!store.preferences().enableWeather)
            return ControlError::rejected(
                QStringLiteral("Weather is disabled. Enable it in preferences before refreshing."));
        store.weather().refresh();
        return std::nullopt;
    });

    table.add(QStringLiteral("weather.clear"), [&store]() -> Refusal {
        WeatherController &weather = store.weather();
        if (weather.clearLocation())
            return std::nullopt;
        // Read only after clearLocation returned false; an empty or absent message falls back to a
        // fixed text.
        const std::optional<QString> message = weather.lastError();
        return ControlError::failed(
            message && !message->isEmpty() ? *message : QStringLiteral("The weather location could not be removed."));
    });
}
