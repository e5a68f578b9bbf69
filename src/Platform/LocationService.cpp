#include "Platform/LocationService.h"

#include <array>

namespace {

constexpr std::array AllStatuses{LocationAuthorizationStatus::notDetermined, LocationAuthorizationStatus::restricted,
                                 LocationAuthorizationStatus::denied, LocationAuthorizationStatus::authorizedAlways,
                                 LocationAuthorizationStatus::authorizedWhenInUse};

} // namespace

QString toString(LocationAuthorizationStatus status)
{
    switch (status) {
    case LocationAuthorizationStatus::notDetermined:
        return QStringLiteral("notDetermined");
    case LocationAuthorizationStatus::restricted:
        return QStringLiteral("restricted");
    case LocationAuthorizationStatus::denied:
        return QStringLiteral("denied");
    case LocationAuthorizationStatus::authorizedAlways:
        return QStringLiteral("authorizedAlways");
    case LocationAuthorizationStatus::authorizedWhenInUse:
        return QStringLiteral("authorizedWhenInUse");
    }
    Q_UNREACHABLE();
    return {};
}

bool fromString(QStringView text, LocationAuthorizationStatus *out)
{
    for (const auto status : AllStatuses) {
        if (text == toString(status)) {
            *out = status;
            return true;
        }
    }
    return false;
}
