/*
 * Stands between the weather card and the weather controller. Reads go straight to the controller,
 * so nothing here can go stale, and commands are handed on with their arguments unchanged. No
 * command returns a result: its outcome is seen through changed() and the getters.
 */
#include "Store/StoreWeatherPanel.h"

#include "Services/Weather/WeatherController.h"

StoreWeatherPanel::StoreWeatherPanel(WeatherController &weather, QObject *parent)
    : WeatherPanel(parent),
      m_weather(weather)
{
    // Five separate controller signals become the one changed(), which carries no value; a view
    // that receives it has to read again whatever it shows.
    connect(&m_weather, &WeatherController::stateChanged, this, &WeatherPanel::changed);
    connect(&m_weather, &WeatherController::lastErrorChanged, this, &WeatherPanel::changed);
    connect(&m_weather, &WeatherController::isLoadingChanged, this, &WeatherPanel::changed);
    connect(&m_weather, &WeatherController::isRequestingLocationChanged, this, &WeatherPanel::changed);
    connect(&m_weather, &WeatherController::selectionChanged, this, &WeatherPanel::changed);
}

const WeatherState &StoreWeatherPanel::state() const { return m_weather.state(); }

std::optional<QString> StoreWeatherPanel::lastError() const { return m_weather.lastError(); }

bool StoreWeatherPanel::isLoading() const { return m_weather.isLoading(); }

bool StoreWeatherPanel::isRequestingLocation() const { return m_weather.isRequestingLocation(); }

// Copies the selection's three fields into a Place, so the caller's value stays as it was when the
// controller's selection changes later.
std::optional<WeatherPanel::Place> StoreWeatherPanel::place() const
{
    const auto &selection = m_weather.selection();
    if (!selection)
        return std::nullopt;
    return Place{selection->latitude, selection->longitude, selection->name};
}

void StoreWeatherPanel::refresh() { m_weather.refresh(); }

void StoreWeatherPanel::setLocation(double latitude, double longitude, const QString &name)
{
    m_weather.setLocation(latitude, longitude, name);
}

void StoreWeatherPanel::requestLocation() { m_weather.requestLocation(); }

void StoreWeatherPanel::clearLocation() { m_weather.clearLocation(); }
