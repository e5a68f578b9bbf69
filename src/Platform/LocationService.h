#pragma once

#include "Base/EnumText.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <functional>
#include <memory>

// Whether this application may read the device's position.
enum class LocationAuthorizationStatus { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

inline constexpr auto LocationAuthorizationStatusTexts = enumText<LocationAuthorizationStatus>(
    {{LocationAuthorizationStatus::notDetermined, u"notDetermined"},
     {LocationAuthorizationStatus::restricted, u"restricted"},
     {LocationAuthorizationStatus::denied, u"denied"},
     {LocationAuthorizationStatus::authorizedAlways, u"authorizedAlways"},
     {LocationAuthorizationStatus::authorizedWhenInUse, u"authorizedWhenInUse"}});

QString toString(LocationAuthorizationStatus status);
bool fromString(QStringView text, LocationAuthorizationStatus *out);

// One position report.
struct LocationFix
{
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = -1; // metres; negative when the position is unusable
    QDateTime timestamp;

    bool operator==(const LocationFix &) const = default;
};

// Why a position request failed: the service's description, and whether it failed because
// this application may not read the position.
struct LocationFailure
{
    QString description;
    bool accessDenied = false;

    bool operator==(const LocationFailure &) const = default;
};

// One conversation with the location service: authorization, one position, stop. Its identity
// is its address, so answers meant for an earlier manager can be told apart.
//
// The callbacks may arrive on any thread, in any order, and more than once. They are set before
// the first request and not changed afterwards; once the manager is destroyed none starts.
class LocationManager
{
public:
    struct Callbacks
    {
        std::function<void()> authorizationChanged;
        // Oldest first, as the service delivers them.
        std::function<void(const QList<LocationFix> &)> locationsDelivered;
        std::function<void(const LocationFailure &)> failed;
    };

    LocationManager() = default;
    virtual ~LocationManager() = default;
    LocationManager(const LocationManager &) = delete;
    LocationManager &operator=(const LocationManager &) = delete;

    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual LocationAuthorizationStatus authorizationStatus() const = 0;
    // Asks the user once; the answer arrives as authorizationChanged.
    virtual void requestWhenInUseAuthorization() = 0;
    // The accuracy the caller needs, in metres.
    virtual void setDesiredAccuracy(double metres) = 0;
    // One position (or a failure) arrives later through the callbacks.
    virtual void requestLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
};

// Makes location managers.
class LocationService
{
public:
    LocationService() = default;
    virtual ~LocationService() = default;
    LocationService(const LocationService &) = delete;
    LocationService &operator=(const LocationService &) = delete;

    virtual std::unique_ptr<LocationManager> makeManager() = 0;
};
