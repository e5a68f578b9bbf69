#pragma once

#include "Base/Scheduler.h"
#include "Services/Travel/TravelTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <memory>
#include <optional>

class Clock;
class MapRequest;
class MapService;
class TravelPublication;
class TravelSettingsFile;
struct MapDirectionsReply;
struct MapSearchReply;

// The route work for the followed event: a place search near the origin, then the travel time
// for the chosen mode, within 30 seconds, keeping the last result in memory. Each attempt is
// stamped in the settings first, so a failed one counts against the rate as well. Late answers
// of cancelled work are dropped by their token.
class TravelRoute final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelRoute)
public:
    using SelectedEvent = TravelSelectedEvent;
    using Origin = TravelOriginPoint;
    using RouteResult = TravelRouteResult;
    using RouteFailure = TravelRouteFailure;

    // Everything given must outlive the route; `maps` is null when the host has none.
    TravelRoute(const Clock &clock, Scheduler &scheduler, MapService *maps, TravelSettingsFile &settings,
                TravelPublication &publication, QObject *parent = nullptr);
    ~TravelRoute() override;

    // Starts a search for the event from the origin.
    void calculate(const SelectedEvent &selected, const Origin &origin);
    // Drops the work in flight: its answers no longer count.
    void cancel();
    // The last successful calculation, kept until forgotten or replaced.
    const std::optional<RouteResult> &result() const { return m_result; }
    void forget() { m_result.reset(); }

    // `service` is the map service's name, as its credits give it.
    static QString failureText(RouteFailure failure, const QString &service);
    static QString serviceFailureText(const QString &service);
    static QString timeoutText(const QString &service);
    static QString unavailableText();

Q_SIGNALS:
    // A travel time arrived and is the result now.
    void found();
    // The attempt ended without a travel time; the error and status lines say why.
    void failed();

private:
    QString serviceName() const;
    void searchFinished(const QUuid &token, const SelectedEvent &selected, const Origin &origin,
                        const MapSearchReply &reply);
    void directionsFinished(const QUuid &token, const SelectedEvent &selected, const QString &destination,
                            const MapDirectionsReply &reply);
    void fail(const QUuid &token, const QString &message);
    void finish(const QUuid &token);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    MapService *m_maps;
    TravelSettingsFile &m_settings;
    TravelPublication &m_publication;
    std::optional<RouteResult> m_result;
    ScheduledTask m_timeout;
    QUuid m_id = QUuid::createUuid();
    std::unique_ptr<MapRequest> m_search;
    std::unique_ptr<MapRequest> m_directions;
};
