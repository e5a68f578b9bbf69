#include "Services/Travel/TravelController.h"

#include "Base/Clock.h"
#include "Platform/LocationService.h"

#include <QtCore/QPointer>

#include <cmath>

namespace {

constexpr double HundredMetreAccuracy = 100;
constexpr double LeastUsableAccuracy = 5000;
constexpr qint64 RecentFixMilliseconds = 300'000;

QString disabledText() { return QStringLiteral("Enable time-to-leave alerts before choosing an origin."); }
QString deniedText()
{
    return QStringLiteral("Location access is off. Enter origin coordinates, or allow Tessaryn in Location Services.");
}

bool validCoordinates(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90
        && std::fabs(longitude) <= 180;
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
    if (!validCoordinates(latitude, longitude)) {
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
        setLastError(QStringLiteral("Device location is unavailable. Enter origin coordinates instead."));
        return;
    }
    setLastError(m_persistenceError);
    setRequestingLocation(true);

    m_locationManager = m_location->makeManager();
    const quint64 request = ++m_locationRequest;
    const QPointer<TravelController> self(this);
    // The service may answer on any thread: each answer only queues its work for the main
    // thread, where the request's identity is checked.
    const auto onMain = [self](auto work) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, work = std::move(work)] {
                if (self)
                    work(*self);
            },
            Qt::QueuedConnection);
    };
    LocationManager::Callbacks callbacks;
    callbacks.authorizationChanged = [onMain, request] {
        onMain([request](TravelController &controller) { controller.continueLocationRequest(request); });
    };
    callbacks.locationsDelivered = [onMain, request](const QList<LocationFix> &fixes) {
        onMain([request, fixes](TravelController &controller) { controller.locationsDelivered(request, fixes); });
    };
    callbacks.failed = [onMain, request](const LocationFailure &failure) {
        onMain([request, failure](TravelController &controller) { controller.locationFailed(request, failure); });
    };
    m_locationManager->setCallbacks(std::move(callbacks));
    m_locationManager->setDesiredAccuracy(HundredMetreAccuracy);

    // Counted from the request, so time spent in the permission prompt counts too.
    m_locationTimeout = m_scheduler.after(LocationTimeout, [this, request] {
        if (!isCurrentLocationRequest(request))
            return;
        cancelLocationRequest();
        setLastError(QStringLiteral("Location took too long. Try again or enter origin coordinates."));
    });
    continueLocationRequest(request);
}

bool TravelController::isCurrentLocationRequest(quint64 request) const
{
    return m_isRequestingLocation && m_locationManager && m_locationRequest == request;
}

void TravelController::cancelLocationRequest()
{
    m_locationTimeout.cancel();
    if (m_locationManager) {
        m_locationManager->stopUpdatingLocation();
        m_locationManager.reset();
    }
    m_locationFixRequested = false;
    setRequestingLocation(false);
}

void TravelController::continueLocationRequest(quint64 request)
{
    if (!m_settings.enabled || !isCurrentLocationRequest(request))
        return;
    switch (m_locationManager->authorizationStatus()) {
    case LocationAuthorizationStatus::notDetermined:
        m_locationManager->requestWhenInUseAuthorization();
        return;
    case LocationAuthorizationStatus::restricted:
    case LocationAuthorizationStatus::denied:
        cancelLocationRequest();
        // A typed origin survives a denial; only a device snapshot goes.
        if (hasDeviceOrigin())
            clearOrigin();
        setLastError(deniedText());
        return;
    case LocationAuthorizationStatus::authorizedAlways:
    case LocationAuthorizationStatus::authorizedWhenInUse:
        // One fix per request, however often the authorization is reported.
        if (!m_locationFixRequested) {
            m_locationFixRequested = true;
            m_locationManager->requestLocation();
        }
        return;
    }
    cancelLocationRequest();
    setLastError(QStringLiteral("Device location is unavailable. Enter origin coordinates instead."));
}

void TravelController::locationsDelivered(quint64 request, const QList<LocationFix> &fixes)
{
    if (!m_settings.enabled || !isCurrentLocationRequest(request))
        return;
    const QDateTime now = m_clock.now();
    // Newest last: the newest usable fix wins, even over a more accurate older one.
    for (auto it = fixes.crbegin(); it != fixes.crend(); ++it) {
        if (!(it->horizontalAccuracy >= 0 && it->horizontalAccuracy <= LeastUsableAccuracy) || !it->timestamp.isValid()
            || std::llabs(now.msecsTo(it->timestamp)) >= RecentFixMilliseconds
            || !validCoordinates(it->latitude, it->longitude))
            continue;
        acceptOrigin(Origin{it->latitude, it->longitude, QStringLiteral("device"), true, now});
        return;
    }
    cancelLocationRequest();
    setLastError(QStringLiteral("A recent location was not available. Try again or enter origin coordinates."));
}

void TravelController::locationFailed(quint64 request, const LocationFailure &failure)
{
    if (!isCurrentLocationRequest(request))
        return;
    cancelLocationRequest();
    if (failure.accessDenied) {
        if (hasDeviceOrigin())
            clearOrigin();
        setLastError(deniedText());
        return;
    }
    setLastError(QStringLiteral("Device location failed. Try again or enter origin coordinates."));
}
