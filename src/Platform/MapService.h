#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

// A point on the map in degrees. The service may return points that are not valid coordinates;
// callers check them.
struct MapCoordinate
{
    double latitude = 0;
    double longitude = 0;

    bool operator==(const MapCoordinate &) const = default;
};

// One place the search found.
struct MapItem
{
    MapCoordinate coordinate;
    // The placemark's title (usually the address) and the item's own name; either may be missing.
    std::optional<QString> placemarkTitle;
    std::optional<QString> name;

    bool operator==(const MapItem &) const = default;
};

// A place search: free text within a region around a centre.
struct MapSearchRequest
{
    // What the search looks for; both may be asked at once.
    enum ResultType { address = 1, pointOfInterest = 2 };

    QString query;
    int resultTypes = address | pointOfInterest;
    MapCoordinate center;
    double latitudinalMeters = 0;
    double longitudinalMeters = 0;

    bool operator==(const MapSearchRequest &) const = default;
};

enum class MapTransportType { automobile, walking };

// Travel times from a point to a found place, for one way of travelling and an arrival time.
struct MapDirectionsRequest
{
    MapCoordinate source;
    MapItem destination;
    MapTransportType transportType = MapTransportType::automobile;
    bool requestsAlternateRoutes = false;
    QDateTime arrivalDate;

    bool operator==(const MapDirectionsRequest &) const = default;
};

// What a search answers: the items in the service's order, or the service's error text.
struct MapSearchReply
{
    QList<MapItem> items;
    std::optional<QString> error;
};

// What directions answer: the expected travel time of each route in seconds (not checked), or
// the service's error text, and the name of the service that answered.
struct MapDirectionsReply
{
    QList<double> travelTimes;
    std::optional<QString> error;
    QString source;
};

// A request on its way. Cancelling or destroying it guarantees its completion will not run;
// a completion never runs inside the call that started the request, and may destroy the request.
class MapRequest
{
public:
    MapRequest() = default;
    virtual ~MapRequest() = default;
    MapRequest(const MapRequest &) = delete;
    MapRequest &operator=(const MapRequest &) = delete;

    virtual void cancel() = 0;
};

// Who provides a map service, in the words its users read: the credit under an estimate, the
// privacy note naming where the requests go, and the attribution its data's licence asks for.
struct MapServiceCredits
{
    // The service as a whole ("Estimate by …").
    QString name;
    // Where the place text is sent to be found, and where the two points are sent for a route.
    QString placeSearch;
    QString routing;
    // The attribution to show beside its routes and places, and the page it links to; both empty
    // when the data asks for none.
    QString attribution;
    QUrl attributionLink;

    bool operator==(const MapServiceCredits &) const = default;
};

// Place search and travel-time directions of the host's map service. Completions arrive on the
// main thread.
class MapService
{
public:
    MapService() = default;
    virtual ~MapService() = default;
    MapService(const MapService &) = delete;
    MapService &operator=(const MapService &) = delete;

    virtual MapServiceCredits credits() const = 0;

    virtual std::unique_ptr<MapRequest> search(const MapSearchRequest &request,
                                               std::function<void(const MapSearchReply &)> completion) = 0;
    virtual std::unique_ptr<MapRequest> directions(const MapDirectionsRequest &request,
                                                   std::function<void(const MapDirectionsReply &)> completion) = 0;
};
