#pragma once

#include "Models/WeatherState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// What the weather card reads (the conditions, the chosen place and the work under way) and the
// changes it sends. The store answers for the running application; a test answers with plain
// values. A refused change publishes only lastError().
class WeatherPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherPanel)
public:
    // The place the weather is for.
    struct Place
    {
        double latitude = 0;
        double longitude = 0;
        QString name;
    };

    ~WeatherPanel() override = default;

    // --- Published
    virtual const WeatherState &state() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool isRequestingLocation() const = 0;
    // None before the user chose one.
    virtual std::optional<Place> place() const = 0;

    // --- Changes
    // One forecast request for the chosen place.
    virtual void refresh() = 0;
    // The name as typed; the coordinates checked by the caller.
    virtual void setLocation(double latitude, double longitude, const QString &name) = 0;
    // One device location fix becomes the place.
    virtual void requestLocation() = 0;
    virtual void clearLocation() = 0;

Q_SIGNALS:
    void changed();

protected:
    explicit WeatherPanel(QObject *parent) : QObject(parent) { }
};
