#pragma once

#include "Models/WeatherState.h"

#include <QtCore/QObject>

// The weather as the views that only show it read it: the published forecast and whether a read
// is under way. The store answers for the running application; a test answers with plain values.
class WeatherReadings : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherReadings)
public:
    ~WeatherReadings() override = default;

    virtual const WeatherState &state() const = 0;
    virtual bool isLoading() const = 0;

Q_SIGNALS:
    void stateChanged(const WeatherState &state);
    void isLoadingChanged(bool isLoading);

protected:
    explicit WeatherReadings(QObject *parent) : QObject(parent) { }
};
