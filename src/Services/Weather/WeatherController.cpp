/*
 * Keeps one chosen place and its current weather, and publishes both together with loading and
 * error flags. A place comes from the saved file, typed coordinates or a device fix, and the last
 * two both go through setLocation(). refresh() downloads the forecast, and applyReply() checks it
 * and publishes a new state. Each request carries a token that is compared with m_requestID, so a
 * reply overtaken by stop() or a new place changes nothing. Cancelling must come before a new
 * refresh(), because refresh() does nothing while a request is loading.
 */
#include "Services/Weather/WeatherController.h"

#include "Base/Clock.h"
#include "Base/NumberText.h"
#include "Base/Published.h"
#include "Network/IsolatedNetwork.h"
#include "Platform/LocationService.h"
#include "Services/Location/DeviceLocationRequest.h"
#include "Services/Weather/WeatherDownload.h"

#include <QtCore/QUrlQuery>
#include <QtNetwork/QHostAddress>

#include <cmath>

namespace {

// A device fix must be less than this far from the present, in either direction: 299 seconds
// passes, 300 does not.
constexpr double RecentFixSeconds = 300;
// How far a reply's current time may lie ahead of the clock: 900 seconds passes, 901 is refused.
// There is no matching limit for old times.
constexpr double FutureCurrentSeconds = 900;
// The platform's one-kilometre accuracy class.
constexpr double KilometreAccuracy = 1000;

QString unreadableReplyText()
{
    return QStringLiteral("Open-Meteo returned weather data that could not be read. Try again later.");
}
QString currentLocationName() { return QStringLiteral("Current location"); }
QString locationUnavailableText()
{
    return QStringLiteral("Device location is unavailable. Enter coordinates instead.");
}

// Half away from zero, to two decimals: about a kilometre, so the place does not pin the device.
double roundToHundredths(double value) { return std::round(value * 100) / 100; }

} // namespace

// m_place is built from the member m_dataDirectory, since the parameter has been moved from by
// then; the member must stay declared before m_place.
WeatherController::WeatherController(const Clock &clock, Scheduler &scheduler, LocationService *location,
                                     BundleInfo bundle, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_network(IsolatedNetwork::makeManager(this)),
      m_location(location),
      m_bundle(std::move(bundle)),
      m_dataDirectory(std::move(dataDirectory)),
      m_locationRequest(std::make_unique<DeviceLocationRequest>(scheduler)),
      m_place(m_dataDirectory)
{
    restoreLocation();
}

WeatherController::~WeatherController()
{
    // No location callback may start once the manager is gone, and none may find us half gone.
    m_locationRequest->cancel();
}

QUrl WeatherController::forecastURL(const QString &baseURL, double latitude, double longitude)
{
    const QUrl base = IsolatedNetwork::serviceRoot(baseURL);
    // Only non-finite coordinates are refused here; out-of-range ones are not looked at. The empty
    // URL is what refresh() recognises as a failure.
    if (!base.isValid() || !std::isfinite(latitude) || !std::isfinite(longitude))
        return {};

    QUrl url = base;
    url.setPath(QStringLiteral("/v1/forecast"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("latitude"), NumberText::shortest(latitude));
    query.addQueryItem(QStringLiteral("longitude"), NumberText::shortest(longitude));
    query.addQueryItem(QStringLiteral("current"),
                       QStringLiteral("temperature_2m,weather_code,is_day,apparent_temperature,relative_humidity_2m,"
                                      "wind_speed_10m"));
    query.addQueryItem(QStringLiteral("hourly"),
                       QStringLiteral("temperature_2m,weather_code,is_day,precipitation_probability"));
    query.addQueryItem(
        QStringLiteral("daily"),
        QStringLiteral("temperature_2m_max,temperature_2m_min,weather_code,precipitation_probability_max,"
                       "sunrise,sunset,daylight_duration"));
    // The units are part of the contract with applyReply(): its limits of -150 to 100 for
    // temperature and 0 to 500 for wind assume Celsius and km/h.
    query.addQueryItem(QStringLiteral("temperature_unit"), QStringLiteral("celsius"));
    query.addQueryItem(QStringLiteral("wind_speed_unit"), QStringLiteral("kmh"));
    // Asks for times as seconds since the epoch, which applyReply() compares with the clock and
    // multiplies by 1000.
    query.addQueryItem(QStringLiteral("timeformat"), QStringLiteral("unixtime"));
    query.addQueryItem(QStringLiteral("timezone"), QStringLiteral("auto"));
    query.addQueryItem(QStringLiteral("forecast_hours"), QStringLiteral("24"));
    query.addQueryItem(QStringLiteral("forecast_days"), QStringLiteral("7"));
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

// --- Running

void WeatherController::start()
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    // Without a place only the running flag is set; setLocation() sees it later and starts the
    // refreshes then.
    if (hasLocation()) {
        refresh();
        scheduleRefreshes();
    }
}

void WeatherController::refresh()
{
    if (!m_isRunning) {
        setLastError(QStringLiteral("Enable weather before refreshing it."));
        return;
    }
    if (!m_selection) {
        setLastError(QStringLiteral("Choose a location to enable weather."));
        return;
    }
    // A refresh during a running request is dropped, not queued. This also covers a periodic tick
    // that meets a slow download.
    if (m_isLoading)
        return;
    const QUrl url = forecastURL(m_baseURL, m_selection->latitude, m_selection->longitude);
    if (!url.isValid()) {
        setLastError(QStringLiteral("The weather request could not be created."));
        return;
    }

    // The new token makes this the current request; results that carry an older one no longer
    // match.
    const QUuid token = QUuid::createUuid();
    m_requestID = token;
    setLoading(true);
    // Clears the previous message, except that a failed save of the place stays visible across
    // refreshes.
    setLastError(m_persistenceError);
    // The reply is tied to the place it was asked for, by value, because m_selection may change
    // while the download runs.
    const WeatherLocation place = *m_selection;
    // Counted only after all checks have passed, so a refused refresh does not raise the number.
    ++m_requestAttempts;

    auto *download = new WeatherDownload(m_scheduler, *m_network, this);
    m_requestTask = download;
    const QPointer<WeatherController> self(this);
    download->load(url, [self, token, place](WeatherDownload::Result result) {
        if (!self)
            return;
        if (const auto *error = std::get_if<WeatherDownload::Error>(&result)) {
            switch (error->kind) {
            // Nothing to reset here: cancelRequest() is what cancels the download, and it clears
            // the loading flag itself.
            case WeatherDownload::Error::Kind::cancelled:
                return;
            case WeatherDownload::Error::Kind::decoding:
                return self->failRequest(token, unreadableReplyText());
            case WeatherDownload::Error::Kind::weather:
                return self->failRequest(token, error->failure->description());
            case WeatherDownload::Error::Kind::transport:
                return self->failRequest(token, error->description);
            }
            return;
        }
        self->applyReply(token, place, std::get<WeatherResponse>(result));
    });
}

void WeatherController::applyReply(const QUuid &token, const WeatherLocation &place, const WeatherResponse &response)
{
    const QDateTime now = m_clock.now();
    const WeatherResponse::Current &current = response.current;
    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    // The current conditions must be sound or the whole reply is refused. NaN fails the finite
    // test, and the day flag has to be exactly 0 or 1.
    if (!std::isfinite(current.temperature) || current.temperature < -150 || current.temperature > 100
        || !std::isfinite(current.time) || current.time <= 0 || current.time - nowSeconds > FutureCurrentSeconds
        || (current.isDay != 0 && current.isDay != 1)) {
        // A stale reply can get this far, but failRequest() compares the token again and then
        // leaves the newer request alone.
        return failRequest(token, WeatherFailure::invalidResponse().description());
    }
    const Condition looked = condition(current.code, current.isDay == 1);
    const Forecast rows = forecast(response, now);

    // The reply is dropped if weather was stopped, another request took over or the place changed
    // in the meantime.
    if (!m_isRunning || m_requestID != token || !m_selection || *m_selection != place)
        return;

    // Secondary readings are optional: a bad one is left out instead of failing the reply. A
    // humidity of 101 becomes none, while the temperature is still shown.
    const auto inRange = [](const std::optional<double> &value, double low, double high) -> std::optional<double> {
        if (value && std::isfinite(*value) && *value >= low && *value <= high)
            return value;
        return std::nullopt;
    };
    WeatherState next;
    next.locationName = place.name;
    next.temperature = current.temperature;
    next.condition = looked.name;
    next.symbol = looked.symbol;
    // This is the time the reply gives for its conditions, not the time of arrival; 1700000000.5
    // seconds becomes 1700000000500 milliseconds.
    next.updatedAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(current.time * 1000)), Qt::UTC);
    next.available = true;
    next.apparentTemperature = inRange(current.apparent, -200, 150);
    next.humidity = inRange(current.humidity, 0, 100);
    next.windSpeed = inRange(current.wind, 0, 500);
    next.timeZoneIdentifier = rows.zone;
    next.hourly = rows.hours;
    next.daily = rows.days;
    next.forecastNotice = rows.notice;
    publishState(next);
    setLastError(m_persistenceError);
    // Checked again because a slot reacting to the publishing above may call stop() or
    // setLocation(). The loading flag and task then belong to the newer request and must not be
    // cleared here.
    if (m_requestID == token) {
        setLoading(false);
        m_requestTask = nullptr;
    }
}

// Leaves m_state untouched, so weather published earlier stays visible next to the error message.
void WeatherController::failRequest(const QUuid &token, const QString &message)
{
    if (m_requestID != token)
        return;
    setLastError(message);
    setLoading(false);
    m_requestTask = nullptr;
}

void WeatherController::scheduleRefreshes()
{
    // An active timer is kept, so choosing a new place does not restart the interval. A place set
    // 600 seconds into it is refreshed at once and again 300 seconds later.
    if (!m_isRunning || !hasLocation() || m_refreshTask.isActive())
        return;
    // A continuous sleep between refreshes; the refresh that comes with starting is the caller's.
    m_refreshTask = m_scheduler.every(RefreshInterval, Scheduler::Duration{0}, [this] {
        if (m_isRunning && m_selection)
            refresh();
    });
}

void WeatherController::stop()
{
    // Cleared first, so that code reacting to the changes published below already finds weather
    // off. The chosen place is kept, and start() can resume with it.
    m_isRunning = false;
    m_refreshTask.cancel();
    cancelRequest();
    cancelLocationRequest();
    publishState(WeatherState());
}

void WeatherController::cancelRequest()
{
    // The token is replaced before the download is cancelled, so whatever result the cancelled
    // download still delivers no longer matches.
    m_requestID = QUuid::createUuid();
    if (m_requestTask) {
        m_requestTask->cancel();
        m_requestTask = nullptr;
    }
    setLoading(false);
}

// --- The place

void WeatherController::restoreLocation()
{
    // No place is chosen while the file cannot be used.
    const WeatherSavedPlace::Restored restored = m_place.restore();
    // Not stored in m_persistenceError, so the next refresh that starts a request replaces this
    // message.
    if (restored.error)
        setLastError(restored.error);
    if (!restored.place)
        return;
    m_selection = restored.place;
    // Written without a signal: this runs only from the constructor, before anyone can be
    // connected.
    m_state.locationName = restored.place->name;
}

void WeatherController::setLocation(double latitude, double longitude, const QString &name)
{
    // Refused input returns before anything is cancelled, so the old place and a running request
    // carry on.
    const std::optional<WeatherLocation> place = WeatherSavedPlace::typed(latitude, longitude, name);
    if (!place) {
        setLastError(coordinatesText());
        return;
    }
    cancelLocationRequest();
    // Also clears the loading flag; otherwise the refresh() below would return early and the new
    // place would get no forecast.
    cancelRequest();

    setSelection(place);
    // Publishes the new name with empty weather, so the old place's readings never appear under
    // it.
    WeatherState empty;
    empty.locationName = place->name;
    publishState(empty);
    // A failed save does not undo the choice: the place is used for this session, and the message
    // is kept for refresh() to show again.
    m_persistenceError = m_place.save(*place);
    setLastError(m_persistenceError);

    if (m_isRunning) {
        refresh();
        scheduleRefreshes();
    }
}

bool WeatherController::clearLocation()
{
    // Remembered here because stop() clears the flag.
    const bool wasRunning = m_isRunning;
    stop();
    setSelection(std::nullopt);
    m_persistenceError.reset();
    setLastError(std::nullopt);
    publishState(WeatherState());

    // The place is already forgotten in memory at this point; a file that could not be deleted
    // only leaves a message and makes the result false.
    if (const std::optional<QString> failure = m_place.remove())
        setLastError(failure);
    // Weather stays enabled; without a place nothing runs until one is chosen.
    if (wasRunning)
        m_isRunning = true;
    return !m_lastError.has_value();
}

// --- The device fix

void WeatherController::requestLocation()
{
    if (!m_isRunning) {
        setLastError(QStringLiteral("Enable weather before requesting a location."));
        return;
    }
    if (m_isRequestingLocation)
        return;
    // Either of the two descriptions is enough; only when both are absent is the request refused.
    if (!m_bundle.hasUsageDescription(QStringLiteral("NSLocationUsageDescription"))
        && !m_bundle.hasUsageDescription(QStringLiteral("NSLocationWhenInUseUsageDescription"))) {
        setLastError(QStringLiteral("Device location needs the installed app's location permission description. "
                                    "Enter coordinates instead."));
        return;
    }
    if (!m_location) {
        setLastError(locationUnavailableText());
        return;
    }
    setLastError(std::nullopt);
    // Set before start(), so a handler that ended the request at once would still have a flag to
    // clear.
    setRequestingLocation(true);

    DeviceLocationRequest::Handlers handlers;
    // The handlers hold a bare this. That relies on the request being owned here and cancelled in
    // the destructor.
    handlers.delivered = [this](const QList<LocationFix> &fixes) { locationsDelivered(fixes); };
    handlers.denied = [this] {
        cancelLocationRequest();
        setLastError(QStringLiteral("Location access is off. Turn on Location Services in the desktop's privacy "
                                    "settings, or enter coordinates."));
    };
    handlers.failed = [this](const LocationFailure &failure) { locationFailed(failure.description); };
    handlers.timedOut = [this] {
        cancelLocationRequest();
        setLastError(QStringLiteral("Location took too long. Try again or enter coordinates."));
    };
    handlers.unavailable = [this] {
        cancelLocationRequest();
        setLastError(locationUnavailableText());
    };
    m_locationRequest->start(*m_location, KilometreAccuracy, LocationTimeout, std::move(handlers));
}

void WeatherController::cancelLocationRequest()
{
    m_locationRequest->cancel();
    setRequestingLocation(false);
}

void WeatherController::locationsDelivered(const QList<LocationFix> &fixes)
{
    const QDateTime now = m_clock.now();
    // Goes from the end of the list to its start and takes the first usable fix; the remaining
    // ones are ignored.
    for (auto it = fixes.crbegin(); it != fixes.crend(); ++it) {
        // Written as a negated comparison so that a NaN accuracy is skipped along with negative
        // ones.
        if (!(it->horizontalAccuracy >= 0) || !it->timestamp.isValid()
            || std::fabs(double(now.msecsTo(it->timestamp)) / 1000.0) >= RecentFixSeconds
            || !DeviceLocationRequest::validCoordinates(it->latitude, it->longitude))
            continue;
        // Ends the fix as any typed place does.
        setLocation(roundToHundredths(it->latitude), roundToHundredths(it->longitude), currentLocationName());
        return;
    }
    // With no usable fix, an empty list included, the request ends here instead of waiting for
    // another delivery.
    cancelLocationRequest();
    setLastError(QStringLiteral("A recent device location was not available. Try again or enter coordinates."));
}

void WeatherController::locationFailed(const QString &description)
{
    cancelLocationRequest();
    QString reason = description;
    // The sentence below adds its own full stop, so "No signal.." becomes "No signal" first and
    // the text reads "Device location failed: No signal. You can enter coordinates instead."
    while (reason.endsWith(u'.'))
        reason.chop(1);
    setLastError(QStringLiteral("Device location failed: ") + reason
                 + QStringLiteral(". You can enter coordinates instead."));
}

// --- Publishing

void WeatherController::setLastError(const std::optional<QString> &message)
{
    publishAlways(this, m_lastError, message, &WeatherController::lastErrorChanged);
}

void WeatherController::setLoading(bool loading)
{
    // The flag is more than display: refresh() refuses to start while it is set, so each way a
    // request ends has to clear it.
    publishAlways(this, m_isLoading, loading, &WeatherController::isLoadingChanged);
}

void WeatherController::setRequestingLocation(bool requesting)
{
    publishAlways(this, m_isRequestingLocation, requesting, &WeatherController::isRequestingLocationChanged);
}

void WeatherController::setSelection(const std::optional<WeatherLocation> &selection)
{
    publishAlways(this, m_selection, selection, &WeatherController::selectionChanged);
}

void WeatherController::publishState(const WeatherState &state)
{
    // Apart from the restored name set during construction, m_state changes only here, always as a
    // whole.
    publishAlways(this, m_state, state, &WeatherController::stateChanged);
}
