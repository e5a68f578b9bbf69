#pragma once

#include "Models/WeatherState.h"
#include "Store/WeatherPanel.h"

#include <QtCore/QStringList>

// The weather panel as plain values a test sets, for the weather card tested on its own:
// publish() announces them, and every change the card sends is written down in `sent`. A place
// the card sets or clears is taken as sent, so the card shows what it asked for.
class PlainWeatherPanel final : public WeatherPanel
{
public:
    PlainWeatherPanel() : WeatherPanel(nullptr) { }

    const WeatherState &state() const override { return weather; }
    std::optional<QString> lastError() const override { return error; }
    bool isLoading() const override { return loading; }
    bool isRequestingLocation() const override { return requestingLocation; }
    std::optional<Place> place() const override { return chosen; }

    void refresh() override { sent.append(QStringLiteral("refresh")); }
    void setLocation(double latitude, double longitude, const QString &name) override
    {
        sent.append(QStringLiteral("location %1 %2 %3").arg(latitude).arg(longitude).arg(name));
        chosen = Place{latitude, longitude, name};
        publish();
    }
    void requestLocation() override { sent.append(QStringLiteral("device location")); }
    void clearLocation() override
    {
        sent.append(QStringLiteral("clear"));
        chosen.reset();
        publish();
    }

    // Announces the values as the store does after a change.
    void publish() { Q_EMIT changed(); }

    WeatherState weather;
    std::optional<QString> error;
    bool loading = false;
    bool requestingLocation = false;
    std::optional<Place> chosen;
    QStringList sent;
};
