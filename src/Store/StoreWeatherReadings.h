#pragma once

#include "Store/WeatherReadings.h"

class WeatherController;

// The weather readings of the running application: the weather controller's forecast.
class StoreWeatherReadings final : public WeatherReadings
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreWeatherReadings)
public:
    // The controller must outlive the readings.
    explicit StoreWeatherReadings(WeatherController &weather, QObject *parent = nullptr);

    const WeatherState &state() const override;
    bool isLoading() const override;

private:
    WeatherController &m_weather;
};
