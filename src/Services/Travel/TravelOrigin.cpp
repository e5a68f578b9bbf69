#include "Base/Clock.h"
#include "Platform/LocationService.h"
#include "Services/Location/DeviceLocationRequest.h"
#include "Services/Travel/TravelController.h"

#include <cmath>

namespace {

constexpr double HundredMetreAccuracy = 100;
constexpr double LeastUsableAccuracy = 5000;
constexpr qint64 RecentFixMilliseconds = 300'000;

QString disabledText() { return QStringLiteral("Enable time-to-leave alerts before choosing an origin."); }
QString originUnavailableText()
{
    return QStringLiteral("Device location is unavailable. Enter origin coordinates instead.");
}
QString deniedText()
{
    return QStringLiteral("Location access is off. Enter origin coordinates, or allow Tessaryn in Location Services.");
}

} // namespace

std::optional<double> TravelController::originLatitude() const
{
    return m_settings.origin ? std::optional<double>(m_settings.origin->latitude) : std::nullopt;
}

std::optional<double> TravelController::originLongitude() const
{
    return m_settings.origin ? std::optional<double>(m_settings.origin->longitude) : std::nullopt;
}

QString TravelController::originSource() const
{
    return hasDeviceOrigin() ? QStringLiteral("Device location snapshot") : QStringLiteral("Manual coordinates");
}

bool TravelController::hasDeviceOrigin() const { return m_settings.origin && m_settings.origin->source == u"device"; }

void TravelController::setOrigin(double latitude, double longitude)
{
    if (!m_settings.enabled) {
        setLastError(disabledText());
        return;
    }
    if (!DeviceLocationRequest::validCoordinates(latitude, longitude)) {
        setLastError(QStringLiteral("Enter latitude from −90 to 90 and longitude from −180 to 180."));
        return;
    }
    acceptOrigin(Origin{latitude, longitude, QStringLiteral("manual"), true, m_clock.now()});
}

void TravelController::clearOrigin() { acceptOrigin(std::nullopt); }

void TravelController::acceptOrigin(std::optional<Origin> origin)
{
    cancelLocationRequest();
    dropSelection();
    TravelSettings next = m_settings;
    next.origin = std::move(origin);
    publishSettings(std::move(next));
    m_rawState = idleState(m_settings.enabled);
    publishState();
    setLastError(std::nullopt);
    saveSettings();
    evaluate();
}

// --- The device fix

void TravelController::requestLocation()
{
    if (!m_settings.enabled) {
        setLastError(disabledText());
        return;
    }
    if (m_isRequestingLocation)
        return;
    if (!m_bundle.hasUsageDescription(QStringLiteral("NSLocationUsageDescription"))
        && !m_bundle.hasUsageDescription(QStringLiteral("NSLocationWhenInUseUsageDescription"))) {
        setLastError(QStringLiteral(
            "This app bundle has no location permission description. Enter origin coordinates instead."));
        return;
    }
    if (!m_location) {
        setLastError(originUnavailableText());
        return;
    }
    setLastError(m_persistenceError);
    setRequestingLocation(true);

    DeviceLocationRequest::Handlers handlers;
    handlers.delivered = [this](const QList<LocationFix> &fixes) { locationsDelivered(fixes); };
    handlers.denied = [this] { locationDenied(); };
    handlers.failed = [this](const LocationFailure &failure) { locationFailed(failure); };
    handlers.timedOut = [this] {
        cancelLocationRequest();
        setLastError(QStringLiteral("Location took too long. Try again or enter origin coordinates."));
    };
    handlers.unavailable = [this] {
        cancelLocationRequest();
        setLastError(originUnavailableText());
    };
    m_locationRequest->start(*m_location, HundredMetreAccuracy, LocationTimeout, std::move(handlers));
}

void TravelController::cancelLocationRequest()
{
    m_locationRequest->cancel();
    setRequestingLocation(false);
}

void TravelController::locationDenied()
{
    cancelLocationRequest();
    // A typed origin survives a denial; only a device snapshot goes.
    if (hasDeviceOrigin())
        clearOrigin();
    setLastError(deniedText());
}

void TravelController::locationsDelivered(const QList<LocationFix> &fixes)
{
    if (!m_settings.enabled)
        return;
    const QDateTime now = m_clock.now();
    // Newest last: the newest usable fix wins, even over a more accurate older one.
    for (auto it = fixes.crbegin(); it != fixes.crend(); ++it) {
        if (!(it->horizontalAccuracy >= 0 && it->horizontalAccuracy <= LeastUsableAccuracy) || !it->timestamp.isValid()
            || std::llabs(now.msecsTo(it->timestamp)) >= RecentFixMilliseconds
            || !DeviceLocationRequest::validCoordinates(it->latitude, it->longitude))
            continue;
        acceptOrigin(Origin{it->latitude, it->longitude, QStringLiteral("device"), true, now});
        return;
    }
    cancelLocationRequest();
    setLastError(QStringLiteral("A recent location was not available. Try again or enter origin coordinates."));
}

void TravelController::locationFailed(const LocationFailure &failure)
{
    if (failure.accessDenied) {
        locationDenied();
        return;
    }
    cancelLocationRequest();
    setLastError(QStringLiteral("Device location failed. Try again or enter origin coordinates."));
}
