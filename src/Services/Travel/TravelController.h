#pragma once

#include "Base/BundleInfo.h"
#include "Base/MivoDamagedFiles.h"
#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Models/TravelState.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DeviceLocationRequest;
class LocationService;
class MapRequest;
class MapService;
struct LocationFailure;
struct LocationFix;
struct MapDirectionsReply;
struct MapSearchReply;
struct MivoHUD;

// Tells the user when to leave for the next calendar event that has a physical place. While
// running and switched on it re-evaluates every 30 seconds and whenever it is handed new events
// or a setting changes: it follows the next timed event of the coming 24 hours whose location
// names a place, asks the map service for the travel time from a saved, fixed origin (at most
// once every 15 minutes), publishes the leave time and raises one "Time to leave" HUD per event
// occurrence when that time comes. Its settings, origin and the alerts already raised live in
// "travel-settings.json".
class TravelController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelController)
public:
    // Where routes start: typed coordinates or one device fix the user agreed to use.
    struct Origin
    {
        double latitude = 0;
        double longitude = 0;
        QString source; // "manual" or "device"
        bool consented = false;
        QDateTime selectedAt;

        bool operator==(const Origin &) const = default;
    };

    // What the feature remembers across launches.
    struct TravelSettings
    {
        bool enabled = false;
        MivoTravelMode mode = MivoTravelMode::automobile;
        double bufferMinutes = 10;
        std::optional<Origin> origin;
        std::optional<QDateTime> lastRouteAttempt;
        // Alerts already raised: deadline key to the event's start.
        QMap<QString, QDateTime> notifiedDeadlines;

        bool operator==(const TravelSettings &) const = default;
    };

    // The event followed, its map query and the key naming event, place, origin and mode.
    struct SelectedEvent
    {
        MivoEvent event;
        QString query;
        QString key;

        bool operator==(const SelectedEvent &) const = default;
    };

    // One successful route calculation, kept in memory only.
    struct RouteResult
    {
        QString key;
        QString destination;
        double seconds = 0;
        QDateTime updatedAt;
        // The name of the map service that answered.
        QString source;

        bool operator==(const RouteResult &) const = default;
    };

    enum class RouteFailure { noDestination, noRoute, storage };

    // The clock and scheduler must outlive the controller, and so must the map and location
    // services (null when the host has none). The bundle names the location usage descriptions.
    // The settings file lives in `dataDirectory` ("." and ".." components resolved); it is read
    // here, once.
    TravelController(const Clock &clock, Scheduler &scheduler, MapService *maps, LocationService *location,
                     BundleInfo bundle, QString dataDirectory, QObject *parent = nullptr);
    ~TravelController() override;

    // The snapshot observers see: the private details masked while they must be hidden.
    const TravelState &state() const { return m_state; }
    QString status() const { return m_status; }
    std::optional<QString> lastError() const { return m_lastError; }
    // Where a damaged settings file was kept, or that a readable one was made private.
    std::optional<QString> lastNotice() const { return m_lastNotice; }
    bool isRequestingLocation() const { return m_isRequestingLocation; }
    bool isCalculating() const { return m_isCalculating; }
    const TravelSettings &settings() const { return m_settings; }
    QString dataDirectory() const { return m_dataDirectory; }
    QString settingsFilePath() const;

    bool isRunning() const { return m_running; }
    // Marks the controller running, then keeps its heartbeat and evaluates.
    void start();
    // Stops all work, forgets the events and resets the snapshot.
    void stop();

    // The upcoming calendar events last handed in.
    const QList<MivoEvent> &events() const { return m_events; }
    // Replaces the events, then evaluates.
    void replaceEvents(const QList<MivoEvent> &events);

    bool hidePrivateDetails() const { return m_hidePrivateDetails; }
    // Masks or unmasks the event title and destination, then republishes.
    void setHidePrivateDetails(bool hide);

    // Validates and stores the switch, the mode ("driving", "automobile" or "walking") and the
    // buffer (0 to 120 minutes), saves them and evaluates; a refusal only sets lastError.
    void configure(bool enabled, const QString &mode, double bufferMinutes);

    // One re-evaluation of the next event, its route and its leave time.
    void evaluate();

    // The origin: its coordinates (none without one) and a label of where it came from.
    std::optional<double> originLatitude() const;
    std::optional<double> originLongitude() const;
    QString originSource() const;
    // Takes one device location fix as the origin.
    void requestLocation();
    // Typed coordinates become the origin.
    void setOrigin(double latitude, double longitude);
    // Forgets the origin, whether or not alerts are on.
    void clearOrigin();

    // Receives the leave alert.
    std::function<void(const MivoHUD &)> onHUD;

    // The SHA-256 of the texts joined by U+001F, as 64 lowercase hexadecimal digits.
    static QString digest(const QStringList &parts);
    // The map query an event's location text names, or none when it names no physical place.
    static std::optional<QString> destinationQuery(const QString &location);
    // Settings as the file holds them, and back; decoding applies every rule of the file.
    static QByteArray encodeSettings(const TravelSettings &settings);
    static std::optional<TravelSettings> decodeSettings(const QByteArray &bytes);

    static QString offText();
    static QString pausedText();
    static QString storageWarning();
    static QString routeFailureText(RouteFailure failure);
    static QString routeServiceFailureText();
    static QString routeUnavailableText();

    static constexpr Scheduler::Duration HeartbeatInterval{30'000};
    static constexpr Scheduler::Duration RouteTimeout{30'000};
    static constexpr Scheduler::Duration LocationTimeout{30'000};
    static constexpr double RouteLifetimeSeconds = 900;
    static constexpr qint64 MaximumSettingsBytes = 65'536;
    static constexpr int MaximumNotifiedDeadlines = 128;

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const TravelState &state);
    void statusChanged(const QString &status);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void isRequestingLocationChanged(bool requesting);
    void isCalculatingChanged(bool calculating);
    void settingsChanged(const TravelController::TravelSettings &settings);

private:
    friend class TravelControllerTestAccess;

    static TravelState idleState(bool enabled);

    // Publishing
    void publishState();
    void setStatus(const QString &status);
    void setLastError(const std::optional<QString> &message);
    void setCalculating(bool calculating);
    void setRequestingLocation(bool requesting);
    void publishSettings(TravelSettings settings);

    void reconcileHeartbeat();
    // Forgets the followed event and its route, with all work for them.
    void dropSelection();
    QList<SelectedEvent> selectableEvents(const QDateTime &now) const;

    // The settings file
    void loadSettings();
    void saveSettings();

    // The route
    void calculateRoute(const SelectedEvent &selected, const Origin &origin);
    void searchFinished(const QUuid &token, const SelectedEvent &selected, const Origin &origin,
                        const MapSearchReply &reply);
    void directionsFinished(const QUuid &token, const SelectedEvent &selected, const QString &destination,
                            const MapDirectionsReply &reply);
    void failRoute(const QUuid &token, const QString &message);
    void cancelRouteWork();
    void finishRouteWork(const QUuid &token);

    // The leave time
    void scheduleDeadline();
    void cancelDeadline();
    void emitIfDue(const QDateTime &now);

    // The origin
    void cancelLocationRequest();
    void locationDenied();
    void locationsDelivered(const QList<LocationFix> &fixes);
    void locationFailed(const LocationFailure &failure);
    void acceptOrigin(std::optional<Origin> origin);
    bool hasDeviceOrigin() const;

    const Clock &m_clock;
    Scheduler &m_scheduler;
    MapService *m_maps;
    LocationService *m_location;
    BundleInfo m_bundle;
    QString m_dataDirectory;

    TravelState m_state = idleState(false);
    TravelState m_rawState = idleState(false);
    bool m_hidePrivateDetails = false;
    std::optional<QString> m_lastError;
    QString m_status;
    bool m_isRequestingLocation = false;
    bool m_isCalculating = false;
    TravelSettings m_settings;
    bool m_running = false;
    QList<MivoEvent> m_events;
    std::optional<SelectedEvent> m_selected;
    std::optional<RouteResult> m_route;
    ScheduledTask m_heartbeat;
    // Which heartbeat is current: a tick of a replaced one finds another number.
    quint64 m_heartbeatGeneration = 0;
    ScheduledTask m_routeTimeout;
    QUuid m_routeID = QUuid::createUuid();
    std::unique_ptr<MapRequest> m_search;
    std::unique_ptr<MapRequest> m_directions;
    ScheduledTask m_deadlineTask;
    QUuid m_deadlineID = QUuid::createUuid();
    std::optional<QDateTime> m_scheduledDeadline;
    std::unique_ptr<DeviceLocationRequest> m_locationRequest;
    std::optional<QString> m_persistenceError;
    std::optional<QString> m_lastNotice;
    MivoDamagedFiles m_files;
};
