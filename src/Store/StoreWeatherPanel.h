#pragma once

#include "Store/WeatherPanel.h"

class WeatherController;

// The weather panel of the running application: the weather controller's values and changes.
class StoreWeatherPanel final : public WeatherPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreWeatherPanel)
public:
    // The controller must outlive the panel.
    explicit StoreWeatherPanel(WeatherController &weather, QObject *parent = nullptr);

    const WeatherState &state() const override;
    std::optional<QString> lastError() const override;
    bool isLoading() const override;
    bool isRequestingLocation() const override;
    std::optional<Place> place() const override;

    void refresh() override;
    void setLocation(double latitude, double longitude, const QString &name) override;
    void requestLocation() override;
    void clearLocation() override;

private:
    WeatherController &m_weather;
};
