/*
 * Takes a new starting point from typed coordinates or from a single device fix and offers it
 * through chosen(); it does not write the settings itself. A device request passes its checks,
 * marks itself as running in the publication and ends in one of the handlers. Accepted origins
 * from either source go through offer(), which ends a running request before it signals. Errors
 * are written to the publication as full sentences for the user.
 */
#include "Services/Travel/TravelOrigin.h"

#include "Base/Clock.h"
#include "Platform/LocationService.h"
#include "Services/Location/DeviceLocationRequest.h"
#include "Services/Travel/TravelPublication.h"
#include "Services/Travel/TravelSettingsFile.h"

#include <cmath>

namespace {

// The accuracy asked of the device. Fixes are accepted up to the much looser limit below, so a
// coarse position still serves.
constexpr double HundredMetreAccuracy = 100;
constexpr double LeastUsableAccuracy = 5000;
// Five minutes, applied to either side of the current time.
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

TravelOrigin::TravelOrigin(const Clock &clock, Scheduler &scheduler, LocationService *location, BundleInfo bundle,
                           const TravelSettingsFile &settings, TravelPublication &publication, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_location(location),
      m_bundle(std::move(bundle)),
      m_settings(settings),
      m_publication(publication),
      m_request(std::make_unique<DeviceLocationRequest>(scheduler))
{
}

TravelOrigin::~TravelOrigin()
{
    // No location answer may start once the request is gone, nor find us half gone.
    m_request->cancel();
}

std::optional<double> TravelOrigin::latitude() const
{
    const auto &origin = m_settings.settings().origin;
    return origin ? std::optional<double>(origin->latitude) : std::nullopt;
}

std::optional<double> TravelOrigin::longitude() const
{
    const auto &origin = m_settings.settings().origin;
    return origin ? std::optional<double>(origin->longitude) : std::nullopt;
}

// Without a saved origin this also gives the manual label, so check the coordinates first.
QString TravelOrigin::sourceText() const
{
    return hasDeviceOrigin() ? QStringLiteral("Device location snapshot") : QStringLiteral("Manual coordinates");
}

bool TravelOrigin::hasDeviceOrigin() const
{
    const auto &origin = m_settings.settings().origin;
    return origin && origin->source == u"device";
}

void TravelOrigin::setOrigin(double latitude, double longitude)
{
    if (!m_settings.settings().enabled) {
        m_publication.setLastError(disabledText());
        return;
    }
    // Refused coordinates leave the saved origin and a running device request as they were.
    if (!DeviceLocationRequest::validCoordinates(latitude, longitude)) {
        m_publication.setLastError(QStringLiteral("Enter latitude from −90 to 90 and longitude from −180 to 180."));
        return;
    }
    offer(Origin{latitude, longitude, QStringLiteral("manual"), true, m_clock.now()});
}

void TravelOrigin::clearOrigin() { offer(std::nullopt); }

void TravelOrigin::offer(const std::optional<Origin> &origin)
{
    // Whatever the user chose last wins over a device fix still to come.
    cancelRequest();
    Q_EMIT chosen(origin);
}

// --- The device fix

void TravelOrigin::requestLocation()
{
    if (!m_settings.settings().enabled) {
        m_publication.setLastError(disabledText());
        return;
    }
    // A second call while one is running is dropped without a message, and the first keeps its
    // timeout.
    if (m_publication.isRequestingLocation())
        return;
    // Either description is enough; the request is refused only when both are absent.
    if (!m_bundle.hasUsageDescription(QStringLiteral("NSLocationUsageDescription"))
        && !m_bundle.hasUsageDescription(QStringLiteral("NSLocationWhenInUseUsageDescription"))) {
        m_publication.setLastError(QStringLiteral(
            "This app bundle has no location permission description. Enter origin coordinates instead."));
        return;
    }
    if (!m_location) {
        m_publication.setLastError(originUnavailableText());
        return;
    }
    // Clears the message of an earlier attempt, but a storage error that still stands stays
    // visible.
    m_publication.setLastError(m_settings.persistenceError());
    // Set before start(), so that a handler called during start() can clear the flag and have it
    // stay cleared.
    m_publication.setRequestingLocation(true);

    // The handlers hold a bare `this`, which is why the destructor cancels the request first.
    DeviceLocationRequest::Handlers handlers;
    handlers.delivered = [this](const QList<LocationFix> &fixes) { delivered(fixes); };
    handlers.denied = [this] { denied(); };
    handlers.failed = [this](const LocationFailure &failure) { failed(failure); };
    handlers.timedOut = [this] {
        // Ends the request first, so the flag is down by the time the message appears.
        cancelRequest();
        m_publication.setLastError(QStringLiteral("Location took too long. Try again or enter origin coordinates."));
    };
    handlers.unavailable = [this] {
        cancelRequest();
        m_publication.setLastError(originUnavailableText());
    };
    m_request->start(*m_location, HundredMetreAccuracy, TravelLimits::LocationTimeout, std::move(handlers));
}

// Can be called with nothing under way: offer() does so for typed coordinates. The flag is
// published again even then.
void TravelOrigin::cancelRequest()
{
    m_request->cancel();
    m_publication.setRequestingLocation(false);
}

// The message is written last, because clearOrigin() signals chosen() and a slot on it may write
// an error of its own.
void TravelOrigin::denied()
{
    cancelRequest();
    // A typed origin survives a denial; only a device snapshot goes.
    if (hasDeviceOrigin())
        clearOrigin();
    m_publication.setLastError(deniedText());
}

// Looks for one usable fix in the batch and offers it. If none passes, the request ends with a
// message and the saved origin stays.
void TravelOrigin::delivered(const QList<LocationFix> &fixes)
{
    if (!m_settings.settings().enabled)
        return;
    const QDateTime now = m_clock.now();
    // Newest last: the newest usable fix wins, even over a more accurate older one.
    for (auto it = fixes.crbegin(); it != fixes.crend(); ++it) {
        // The accuracy test is written as a negated range so that NaN fails it too, and a negative
        // accuracy is refused. The time difference is absolute, so a fix stamped five minutes or
        // more in the future is as unusable as one that old.
        if (!(it->horizontalAccuracy >= 0 && it->horizontalAccuracy <= LeastUsableAccuracy) || !it->timestamp.isValid()
            || std::llabs(now.msecsTo(it->timestamp)) >= RecentFixMilliseconds
            || !DeviceLocationRequest::validCoordinates(it->latitude, it->longitude))
            continue;
        // The origin is stamped with the time it was accepted, not with the time of the fix.
        offer(Origin{it->latitude, it->longitude, QStringLiteral("device"), true, now});
        return;
    }
    cancelRequest();
    m_publication.setLastError(
        QStringLiteral("A recent location was not available. Try again or enter origin coordinates."));
}

void TravelOrigin::failed(const LocationFailure &failure)
{
    // A denial reported as a failure is handled like a direct one and so also removes a device
    // snapshot. Other failures keep the saved origin.
    if (failure.accessDenied) {
        denied();
        return;
    }
    cancelRequest();
    m_publication.setLastError(QStringLiteral("Device location failed. Try again or enter origin coordinates."));
}
