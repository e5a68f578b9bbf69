#pragma once

#include "Services/Weather/WeatherController.h"

// Puts weather in place as the controller's own work would, for tests of what the views make
// of it without a forecast download.
class WeatherControllerTestAccess
{
public:
    static void setState(WeatherController &weather, const WeatherState &state) { weather.publishState(state); }
    static void setLoading(WeatherController &weather, bool loading) { weather.setLoading(loading); }
    static void setRequestingLocation(WeatherController &weather, bool requesting)
    {
        weather.setRequestingLocation(requesting);
    }
    static void setError(WeatherController &weather, const std::optional<QString> &message)
    {
        weather.setLastError(message);
    }
    static void setSelection(WeatherController &weather, const std::optional<WeatherController::WeatherLocation> &place)
    {
        weather.setSelection(place);
    }
};
