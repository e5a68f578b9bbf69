#pragma once

#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"
#include "Services/Travel/TravelTypes.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

class Clock;
class DeviceLocationRequest;
class LocationService;
class TravelPublication;
class TravelSettingsFile;
struct LocationFailure;
struct LocationFix;

// Where routes start. Typed coordinates within range, or one recent and accurate device fix the
// user asked for, are offered as the new origin; the origin never follows the device. A denial of
// location access takes back a device snapshot but keeps typed coordinates.
class TravelOrigin final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelOrigin)
public:
    using Origin = TravelOriginPoint;

    // Everything given must outlive the origin; `location` is null when the host has none. The
    // bundle names the location usage descriptions.
    TravelOrigin(const Clock &clock, Scheduler &scheduler, LocationService *location, BundleInfo bundle,
                 const TravelSettingsFile &settings, TravelPublication &publication, QObject *parent = nullptr);
    ~TravelOrigin() override;

    // The saved origin's coordinates (none without one) and a label of where it came from.
    std::optional<double> latitude() const;
    std::optional<double> longitude() const;
    QString sourceText() const;

    // Offers typed coordinates, while alerts are on and the coordinates are in range.
    void setOrigin(double latitude, double longitude);
    // Offers no origin, whether or not alerts are on.
    void clearOrigin();
    // Asks for one device location fix, while alerts are on and none is under way.
    void requestLocation();
    // Ends a device location request in progress; its answer is ignored.
    void cancelRequest();

Q_SIGNALS:
    // The user chose this origin, or none; a device request under way has ended. The owner saves
    // the choice and starts over from it.
    void chosen(const std::optional<TravelOriginPoint> &origin);

private:
    bool hasDeviceOrigin() const;
    void offer(const std::optional<Origin> &origin);
    void denied();
    void delivered(const QList<LocationFix> &fixes);
    void failed(const LocationFailure &failure);

    const Clock &m_clock;
    LocationService *m_location;
    BundleInfo m_bundle;
    const TravelSettingsFile &m_settings;
    TravelPublication &m_publication;
    std::unique_ptr<DeviceLocationRequest> m_request;
};
