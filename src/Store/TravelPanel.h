#pragma once

#include "Models/TravelState.h"
#include "Platform/MapService.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// What the time-to-leave settings read (the published estimate, the settings in force, the origin
// and the work under way) and the changes they send. The store answers for the running
// application; a test answers with plain values. A refused change publishes only lastError().
class TravelPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelPanel)
public:
    ~TravelPanel() override = default;

    // --- Published
    // The private details masked while they must be hidden.
    virtual const TravelState &state() const = 0;
    virtual QString status() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual bool isCalculating() const = 0;
    virtual bool isRequestingLocation() const = 0;
    virtual TravelMode mode() const = 0;
    virtual double bufferMinutes() const = 0;
    // The origin's coordinates (none without one) and where it came from.
    virtual std::optional<double> originLatitude() const = 0;
    virtual std::optional<double> originLongitude() const = 0;
    virtual QString originSource() const = 0;
    // Who provides routes and places; empty without a map service.
    virtual MapServiceCredits mapCredits() const = 0;

    // --- Changes
    // The switch, the mode ("automobile" or "walking") and the buffer (0 to 120 minutes), saved.
    virtual void configure(bool enabled, const QString &mode, double bufferMinutes) = 0;
    virtual void setOrigin(double latitude, double longitude) = 0;
    virtual void clearOrigin() = 0;
    // One device location fix becomes the origin.
    virtual void requestLocation() = 0;

Q_SIGNALS:
    // Any published value but the settings changed.
    void changed();
    // The saved settings or origin changed.
    void settingsChanged();

protected:
    explicit TravelPanel(QObject *parent) : QObject(parent) { }
};
