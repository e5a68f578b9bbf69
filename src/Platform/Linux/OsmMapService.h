#pragma once

#include "Base/Scheduler.h"
#include "Network/IsolatedDownload.h"
#include "Platform/MapService.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QNetworkAccessManager;

// Place search from OpenStreetMap's Nominatim and travel times from OSRM on OpenStreetMap's
// routing servers, over HTTPS, each request an isolated single-use download (no cache, cookies or
// credentials; a size cap; time-outs). As the services' usage rules ask, every request names the
// program in its User-Agent, requests to each service leave at most once a second, and answers
// are kept for the session, so the same question is asked once.
class OsmMapService final : public QObject, public MapService
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OsmMapService)
public:
    static QString defaultSearchRoot() { return QStringLiteral("https://nominatim.openstreetmap.org"); }
    static QString defaultRoutingRoot() { return QStringLiteral("https://routing.openstreetmap.de"); }
    // The name routes carry as their source.
    static QString sourceName() { return QStringLiteral("OpenStreetMap"); }
    MapServiceCredits credits() const override;

    static constexpr qint64 MaximumSearchBytes = 256 * 1024;
    static constexpr qint64 MaximumRouteBytes = 64 * 1024;
    static constexpr Scheduler::Duration InactivityLimit{10'000};
    static constexpr Scheduler::Duration TotalLimit{20'000};
    static constexpr std::chrono::milliseconds RequestSpacing{1'000};
    static constexpr qsizetype MaximumKeptAnswers = 64;
    static constexpr int SearchLimit = 5;

    // `baseOverride`, when given, sends both services' requests to that root instead (https, or
    // http to a loopback host: a development stub); a root that is neither makes every request
    // fail. The clock and scheduler must outlive the service.
    OsmMapService(const Clock &clock, Scheduler &scheduler, QString userAgent,
                  const std::optional<QString> &baseOverride = std::nullopt, QObject *parent = nullptr);
    ~OsmMapService() override;

    std::unique_ptr<MapRequest> search(const MapSearchRequest &request,
                                       std::function<void(const MapSearchReply &)> completion) override;
    std::unique_ptr<MapRequest> directions(const MapDirectionsRequest &request,
                                           std::function<void(const MapDirectionsReply &)> completion) override;

    // Both services can be addressed.
    bool isUsable() const { return m_searchRoot.isValid() && m_routingRoot.isValid(); }
    // "nominatim.openstreetmap.org, routing.openstreetmap.de", or the override's host.
    QString hosts() const;

    // The request addresses, for a search and for directions; invalid when none can be made.
    QUrl searchURL(const MapSearchRequest &request) const;
    QUrl routeURL(const MapDirectionsRequest &request) const;

private:
    class Request;
    struct Pending;
    // Requests to one service: when the next may leave, and the answers kept.
    template<class Reply> struct Service
    {
        std::chrono::nanoseconds nextSlot{0};
        QHash<QString, Reply> kept;
        QStringList keptOrder;
    };

    // Answers from the kept answers, or asks the service and keeps a good answer.
    template<class Reply>
    std::unique_ptr<MapRequest> ask(Service<Reply> &service, const QUrl &url, qint64 maximumBytes,
                                    Reply (*read)(const IsolatedDownload::Result &),
                                    std::function<void(const Reply &)> completion);
    static MapSearchReply searchReply(const IsolatedDownload::Result &result);
    static MapDirectionsReply routeReply(const IsolatedDownload::Result &result);
    // Sends `url` when the service's next slot comes, and hands the body or the failure on.
    std::unique_ptr<MapRequest> fetch(std::chrono::nanoseconds &nextSlot, const QUrl &url, qint64 maximumBytes,
                                      std::function<void(const IsolatedDownload::Result &)> done);
    // Hands `deliver` to the event loop; a cancelled request never runs it.
    std::unique_ptr<MapRequest> answerLater(std::function<void()> deliver);
    template<class Reply> static void keep(Service<Reply> &service, const QString &key, const Reply &reply);
    static QString failureText(const IsolatedDownload::Failure &failure, const QString &service);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    QString m_userAgent;
    QUrl m_searchRoot;
    QUrl m_routingRoot;
    QNetworkAccessManager *m_network;
    Service<MapSearchReply> m_searches;
    Service<MapDirectionsReply> m_routes;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
