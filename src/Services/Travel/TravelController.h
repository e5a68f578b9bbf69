#pragma once

#include "Models/ActivityModels.h"
#include "Models/TravelState.h"
#include "Base/Scheduler.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class Clock;
struct MivoHUD;

// Tells the user when to leave for the next calendar event that has a physical place. While
// running it re-evaluates every 30 seconds and whenever it is handed new events.
class TravelController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelController)
public:
    // Where routes start: a typed or located place the user agreed to use.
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
        QMap<QString, QDateTime> notifiedDeadlines;

        bool operator==(const TravelSettings &) const = default;
    };

    // `clock` and `scheduler` must outlive the controller; its settings file lives in `dataDirectory`
    // ("." and ".." components resolved).
    TravelController(const Clock &clock, Scheduler &scheduler, QString dataDirectory, QObject *parent = nullptr);
    ~TravelController() override;

    // The snapshot observers see: the private details masked while they must be hidden.
    const TravelState &state() const { return m_state; }
    QString status() const { return m_status; }
    std::optional<QString> lastError() const { return m_lastError; }
    const TravelSettings &settings() const { return m_settings; }
    QString dataDirectory() const { return m_dataDirectory; }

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

    // One re-evaluation of the next event, its route and its leave time.
    void evaluate();

    // Receives the leave alert.
    std::function<void(const MivoHUD &)> onHUD;

    static QString offText();
    static QString pausedText();

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const TravelState &state);
    void statusChanged(const QString &status);
    void lastErrorChanged(const std::optional<QString> &lastError);

private:
    friend class TravelControllerTestAccess;

    static TravelState idleState(bool enabled);

    void publishState();
    // Runs the 30-second heartbeat while running and switched on, else stops it.
    void reconcileHeartbeat();
    void setStatus(const QString &status);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    QString m_dataDirectory;
    TravelState m_state = idleState(false);
    TravelState m_rawState = idleState(false);
    bool m_hidePrivateDetails = false;
    std::optional<QString> m_lastError;
    QString m_status;
    TravelSettings m_settings;
    bool m_running = false;
    QList<MivoEvent> m_events;
    ScheduledTask m_heartbeat;
};
