#pragma once

#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"
#include "Models/WeatherState.h"
#include "Services/Weather/WeatherForecast.h"
#include "Services/Weather/WeatherSavedPlace.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <memory>
#include <optional>

class Clock;
class DeviceLocationRequest;
class LocationService;
class WeatherDownload;
class QNetworkAccessManager;
struct LocationFix;
struct WeatherResponse;

// The service behind everything the application shows about the weather: it keeps the chosen
// place (WeatherSavedPlace), fetches its forecast when asked and every 900 seconds while weather
// is on, checks the current conditions of each reply and publishes the result as one
// WeatherState. The place is typed as coordinates or taken from one device location fix.
class WeatherController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherController)
public:
    // A place the user chose or located.
    using WeatherLocation = WeatherSavedPlace::Place;

    // A weather code's condition, and the checked forecast of a reply (WeatherForecast).
    using Condition = WeatherForecast::Condition;
    using Forecast = WeatherForecast::Forecast;

    // The clock, the scheduler and the location service (null when the host has none) must
    // outlive the controller. The bundle names the location usage descriptions; the place file
    // lives in `dataDirectory`. Restores the saved place; starts nothing.
    WeatherController(const Clock &clock, Scheduler &scheduler, LocationService *location, BundleInfo bundle,
                      QString dataDirectory, QObject *parent = nullptr);
    ~WeatherController() override;

    const WeatherState &state() const { return m_state; }
    std::optional<QString> lastError() const { return m_lastError; }
    bool isLoading() const { return m_isLoading; }
    bool isRequestingLocation() const { return m_isRequestingLocation; }
    const std::optional<WeatherLocation> &selection() const { return m_selection; }
    bool hasLocation() const { return m_selection.has_value(); }
    bool isRunning() const { return m_isRunning; }
    // Forecast downloads begun since launch; never reset.
    quint64 requestAttempts() const { return m_requestAttempts; }
    // The last failure to save the place; none after a successful save.
    std::optional<QString> persistenceError() const { return m_persistenceError; }
    // Where a damaged place file was kept before it was replaced.
    std::optional<QString> lastNotice() const { return m_place.lastNotice(); }
    QString dataDirectory() const { return m_dataDirectory; }
    QString locationFilePath() const { return m_place.filePath(); }

    // The service's address: "https://host[:port]", or "http://" for a loopback host only.
    // Anything else makes refresh() fail to create its request.
    void setBaseURL(const QString &baseURL) { m_baseURL = baseURL; }
    QString baseURL() const { return m_baseURL; }
    static QString defaultBaseURL() { return QStringLiteral("https://api.open-meteo.com"); }
    // The forecast request for a place under a base address; invalid when the base is not allowed.
    static QUrl forecastURL(const QString &baseURL, double latitude, double longitude);

    // Turns weather on; with a place it refreshes at once and every 900 seconds.
    void start();
    // One forecast request for the chosen place; needs weather on and a place.
    void refresh();
    // Starts the periodic refresh while running with a place, unless it already runs.
    void scheduleRefreshes();
    // Ends all weather work and publishes the empty weather.
    void stop();

    // Validates, chooses and saves a place, and refreshes when running.
    void setLocation(double latitude, double longitude, const QString &name);
    // Forgets the place and deletes its file; false when a message was left.
    bool clearLocation();
    // Takes one device location fix that becomes the place "Current location".
    void requestLocation();

    // The weather-code table: every code gives a condition; only 0, 1 and 2 differ by night.
    static Condition condition(qint64 code, bool isDay) { return WeatherForecast::condition(code, isDay); }
    // The forecast rows of a reply for the wall-clock moment `now`.
    static Forecast forecast(const WeatherResponse &response, const QDateTime &now)
    {
        return WeatherForecast::forecast(response, now);
    }

    static constexpr Scheduler::Duration RefreshInterval{900'000};
    static constexpr Scheduler::Duration LocationTimeout{30'000};

    // Texts the operations publish.
    static QString locationReadText() { return WeatherSavedPlace::readText(); }
    static QString locationInvalidText() { return WeatherSavedPlace::invalidText(); }
    static QString coordinatesText() { return WeatherSavedPlace::coordinatesText(); }
    static QString saveFailedText(const QString &reason) { return WeatherSavedPlace::saveFailedText(reason); }

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const WeatherState &state);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void isLoadingChanged(bool isLoading);
    void isRequestingLocationChanged(bool isRequestingLocation);
    void selectionChanged(const std::optional<WeatherLocation> &selection);

private:
    void restoreLocation();
    void cancelRequest();
    void applyReply(const QUuid &token, const WeatherLocation &place, const WeatherResponse &response);
    void failRequest(const QUuid &token, const QString &message);
    void cancelLocationRequest();
    void locationsDelivered(const QList<LocationFix> &fixes);
    void locationFailed(const QString &description);
    void setLastError(const std::optional<QString> &message);
    void setLoading(bool loading);
    void setRequestingLocation(bool requesting);
    void setSelection(const std::optional<WeatherLocation> &selection);
    void publishState(const WeatherState &state);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    // Every forecast request goes through this one manager (see IsolatedNetwork).
    QNetworkAccessManager *m_network;
    LocationService *m_location;
    BundleInfo m_bundle;
    QString m_dataDirectory;
    QString m_baseURL = defaultBaseURL();

    WeatherState m_state;
    std::optional<QString> m_lastError;
    bool m_isLoading = false;
    bool m_isRequestingLocation = false;
    quint64 m_requestAttempts = 0;
    std::optional<WeatherLocation> m_selection;
    bool m_isRunning = false;
    QPointer<WeatherDownload> m_requestTask;
    ScheduledTask m_refreshTask;
    std::unique_ptr<DeviceLocationRequest> m_locationRequest;
    QUuid m_requestID = QUuid::createUuid();
    std::optional<QString> m_persistenceError;
    WeatherSavedPlace m_place;
};
