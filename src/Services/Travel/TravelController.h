#pragma once

#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Models/TravelState.h"
#include "Platform/MapService.h"
#include "Services/Travel/TravelTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

class Clock;
class LocationService;
class TravelLeaveAlert;
class TravelOrigin;
class TravelPublication;
class TravelRoute;
class TravelSettingsFile;
struct HUD;

// Tells the user when to leave for the next calendar event that has a physical place. While
// running and switched on it re-evaluates every 30 seconds and whenever it is handed new events
// or a setting changes: it follows the next timed event of the coming 24 hours whose location
// names a place, asks the map service for the travel time from a saved, fixed origin (at most
// once every 15 minutes), publishes the leave time and raises one "Time to leave" HUD per event
// occurrence when that time comes. Its settings, origin and the alerts already raised live in
// "travel-settings.json". The published values, the settings file, the origin, the route work and
// the leave alert are pieces of their own; the controller follows the events and runs them.
class TravelController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelController)
public:
    // The values its pieces share; see TravelTypes.h.
    using Origin = TravelOriginPoint;
    using TravelSettings = ::TravelSettings;
    using SelectedEvent = TravelSelectedEvent;
    using RouteResult = TravelRouteResult;
    using RouteFailure = TravelRouteFailure;

    // The clock and scheduler must outlive the controller, and so must the map and location
    // services (null when the host has none). The bundle names the location usage descriptions.
    // The settings file lives in `dataDirectory` ("." and ".." components resolved); it is read
    // here, once.
    TravelController(const Clock &clock, Scheduler &scheduler, MapService *maps, LocationService *location,
                     BundleInfo bundle, QString dataDirectory, QObject *parent = nullptr);
    ~TravelController() override;

    // The snapshot observers see: the private details masked while they must be hidden.
    const TravelState &state() const;
    QString status() const;
    std::optional<QString> lastError() const;
    // Where a damaged settings file was kept, or that a readable one was made private.
    std::optional<QString> lastNotice() const;
    bool isRequestingLocation() const;
    bool isCalculating() const;
    const TravelSettings &settings() const;
    QString dataDirectory() const;
    QString settingsFilePath() const;

    bool isRunning() const { return m_running; }
    // Marks the controller running, then keeps its heartbeat and evaluates.
    void start();
    // Stops all work, forgets the events and resets the snapshot.
    void stop();

    // The upcoming calendar events last handed in.
    const QList<CalendarEvent> &events() const { return m_events; }
    // Replaces the events, then evaluates.
    void replaceEvents(const QList<CalendarEvent> &events);

    bool hidePrivateDetails() const;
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
    // Who provides routes and places, for the texts that credit it; empty without a map service.
    MapServiceCredits mapCredits() const;
    // Takes one device location fix as the origin.
    void requestLocation();
    // Typed coordinates become the origin.
    void setOrigin(double latitude, double longitude);
    // Forgets the origin, whether or not alerts are on.
    void clearOrigin();

    // The pieces the controller is made of. What it publishes is the publication's; the settings
    // and their file are the settings file's.
    TravelPublication &publication() const { return *m_publication; }
    TravelSettingsFile &settingsFile() const { return *m_settings; }
    const TravelLeaveAlert &leaveAlert() const { return *m_alert; }

    // Receives the leave alert.
    std::function<void(const HUD &)> onHUD;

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
    // `service` is the map service's name, as mapCredits() gives it.
    static QString routeFailureText(RouteFailure failure, const QString &service);
    static QString routeServiceFailureText(const QString &service);
    static QString routeUnavailableText();

    static constexpr Scheduler::Duration HeartbeatInterval = TravelLimits::HeartbeatInterval;
    static constexpr Scheduler::Duration RouteTimeout = TravelLimits::RouteTimeout;
    static constexpr Scheduler::Duration LocationTimeout = TravelLimits::LocationTimeout;
    static constexpr double RouteLifetimeSeconds = TravelLimits::RouteLifetimeSeconds;
    static constexpr qint64 MaximumSettingsBytes = TravelLimits::MaximumSettingsBytes;
    static constexpr int MaximumNotifiedDeadlines = TravelLimits::MaximumNotifiedDeadlines;

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const TravelState &state);
    void statusChanged(const QString &status);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void isRequestingLocationChanged(bool requesting);
    void isCalculatingChanged(bool calculating);
    void settingsChanged(const TravelController::TravelSettings &settings);

private:
    void reconcileHeartbeat();
    // Forgets the followed event and its route, with all work for them.
    void dropSelection();
    // The snapshot with nothing known but the switch, published.
    void publishIdle(bool enabled);
    // No fresh travel time: no leave time and no wake-up for it.
    void withdrawLeaveTime();
    // Saves the chosen origin and starts over from it.
    void acceptOrigin(const std::optional<Origin> &origin);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    TravelPublication *m_publication = nullptr;
    TravelSettingsFile *m_settings = nullptr;
    TravelRoute *m_route = nullptr;
    TravelLeaveAlert *m_alert = nullptr;
    TravelOrigin *m_origin = nullptr;
    MapService *m_maps = nullptr;

    bool m_running = false;
    QList<CalendarEvent> m_events;
    std::optional<SelectedEvent> m_selected;
    ScheduledTask m_heartbeat;
    // Which heartbeat is current: a tick of a replaced one finds another number.
    quint64 m_heartbeatGeneration = 0;
};
