/*
 * Relays the weather controller's forecast and loading flag, each with its own signal, so a view
 * can follow one without being woken for the other; values are read live.
 */
#include "Store/StoreWeatherReadings.h"

#include "Services/Weather/WeatherController.h"

StoreWeatherReadings::StoreWeatherReadings(WeatherController &weather, QObject *parent)
    : WeatherReadings(parent),
      m_weather(weather)
{
    connect(&m_weather, &WeatherController::stateChanged, this, &WeatherReadings::stateChanged);
    connect(&m_weather, &WeatherController::isLoadingChanged, this, &WeatherReadings::isLoadingChanged);
}

const WeatherState &StoreWeatherReadings::state() const { return m_weather.state(); }

bool StoreWeatherReadings::isLoading() const { return m_weather.isLoading(); }
