#include "Base/Clock.h"
#include "Base/MivoNumberText.h"
#include "Base/MivoText.h"
#include "Platform/MapService.h"
#include "Services/Travel/MivoLinkDetector.h"
#include "Services/Travel/TravelController.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cmath>

namespace {

constexpr qsizetype MaximumLocationBytes = 2048;
constexpr qsizetype MaximumQueryCharacters = 300;
constexpr qsizetype PiecesKept = 3;
constexpr double SearchRegionMetres = 100'000;
constexpr double LongestTripSeconds = 604'800;

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isPieceSeparator(QChar c) { return isNewline(c) || c == u';' || c == u'|' || c == u'\u2022'; }

bool isTrimmed(QChar c)
{
    return c.isSpace() || isNewline(c) || c == u',' || c == u'\u2013' || c == u'\u2014' || c == u'-';
}

QString trimPiece(const QString &piece)
{
    qsizetype start = 0;
    qsizetype end = piece.size();
    while (start < end && isTrimmed(piece.at(start)))
        ++start;
    while (end > start && isTrimmed(piece.at(end - 1)))
        --end;
    return piece.sliced(start, end - start);
}

// Letters as Unicode classes them, surrogate pairs included.
bool hasLetter(const QString &text)
{
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetter(c))
            return true;
    return false;
}

bool onlyStopWords(const QString &piece)
{
    static const QSet<QString> stopWords{
        QStringLiteral("meeting"),    QStringLiteral("location"), QStringLiteral("link"), QStringLiteral("call"),
        QStringLiteral("conference"), QStringLiteral("details"),  QStringLiteral("here"), QStringLiteral("with"),
        QStringLiteral("at"),         QStringLiteral("via"),      QStringLiteral("on"),   QStringLiteral("to"),
        QStringLiteral("the"),        QStringLiteral("open"),     QStringLiteral("click")};
    QString word;
    int words = 0;
    bool allStop = true;
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        ++words;
        allStop = allStop && stopWords.contains(word);
        word.clear();
    };
    for (const char32_t c : piece.toLower().toUcs4()) {
        if (QChar::isLetter(c))
            word.append(QString::fromUcs4(&c, 1));
        else
            endWord();
    }
    endWord();
    return words > 0 && allStop;
}

const QRegularExpression &meetingPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?i)\b(online|virtual|remote|zoom|teams|webex|skype|facetime|google\s+(meet|hangouts)|)"
                       R"(hangouts|slack|chime|whereby|ringcentral|gotomeeting|jitsi|meeting\s+id|passcode|password|)"
                       R"(dial[ -]?in|join|video|webinar|conference\s+call|phone|teleconference|telephone|tbd|)"
                       R"(to\s+be\s+determined)\b)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &labelPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?i)^(meeting|location|link|call|video)\s*[:\-]?$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool survives(const QString &piece)
{
    if (onlyStopWords(piece))
        return false;
    if (!hasLetter(piece) && !MivoNumberText::parseCoordinatePair(piece))
        return false;
    if (meetingPattern().match(piece).hasMatch() || labelPattern().match(piece).hasMatch())
        return false;
    if (piece.contains(QStringLiteral("://")))
        return false;
    return !MivoText::exceedsCharacters(piece, MaximumQueryCharacters);
}

bool isValidCoordinate(const MapCoordinate &c)
{
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90
        && std::fabs(c.longitude) <= 180;
}

QString present(const std::optional<QString> &text) { return text ? *text : QString(); }

} // namespace

QString TravelController::routeFailureText(RouteFailure failure)
{
    switch (failure) {
    case RouteFailure::noDestination:
        return QStringLiteral(
            "Apple Maps found no destination. Add a street address or place name to the event location.");
    case RouteFailure::noRoute:
        return QStringLiteral(
            "Apple Maps found no route for this travel mode. Check the destination or choose another mode.");
    case RouteFailure::storage:
        return storageWarning();
    }
    return routeServiceFailureText();
}

QString TravelController::routeServiceFailureText()
{
    return QStringLiteral("Apple Maps could not calculate travel time. Check the event address and your connection.");
}

QString TravelController::routeUnavailableText()
{
    return QStringLiteral("Route unavailable. Another attempt is allowed after 15 minutes.");
}

std::optional<QString> TravelController::destinationQuery(const QString &location)
{
    const qsizetype bytes = location.toUtf8().size();
    if (bytes == 0 || bytes > MaximumLocationBytes)
        return std::nullopt;

    QString text = location;
    const QList<MivoLinkDetector::Match> links = MivoLinkDetector::find(text);
    for (auto it = links.crbegin(); it != links.crend(); ++it)
        text.replace(it->start, it->length, QStringLiteral(" "));

    QStringList kept;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isPieceSeparator(text.at(i)))
            continue;
        const QString piece = trimPiece(text.sliced(start, i - start));
        if (!piece.isEmpty() && survives(piece))
            kept.append(piece);
        start = i + 1;
    }
    const QString query = kept.mid(0, PiecesKept).join(QStringLiteral(", "));
    if (query.isEmpty() || MivoText::exceedsCharacters(query, MaximumQueryCharacters))
        return std::nullopt;
    return query;
}

// --- Route work

void TravelController::calculateRoute(const SelectedEvent &selected, const Origin &origin)
{
    // Stamped before any request leaves, so a failed attempt counts as well.
    TravelSettings next = m_settings;
    next.lastRouteAttempt = m_clock.now();
    publishSettings(std::move(next));
    saveSettings();

    setLastError(m_persistenceError);
    setCalculating(true);
    setStatus(QStringLiteral("Finding the event location in Apple Maps…"));
    m_routeID = QUuid::createUuid();
    const QUuid token = m_routeID;

    m_routeTimeout = m_scheduler.after(RouteTimeout, [this, token] {
        if (m_routeID != token || !m_isCalculating)
            return;
        cancelRouteWork();
        setLastError(QStringLiteral("Apple Maps took too long. No leave alert will use an expired route."));
        setStatus(routeUnavailableText());
    });

    if (!m_maps) {
        // No map service on this host: the same outcome as a service error, after the call returns.
        m_scheduler.post([self = QPointer<TravelController>(this), token] {
            if (self)
                self->failRoute(token, routeServiceFailureText());
        });
        return;
    }
    MapSearchRequest request;
    request.query = selected.query;
    request.resultTypes = MapSearchRequest::address | MapSearchRequest::pointOfInterest;
    request.center = MapCoordinate{origin.latitude, origin.longitude};
    request.latitudinalMeters = SearchRegionMetres;
    request.longitudinalMeters = SearchRegionMetres;
    // The request dies with the controller, and with it any answer still to come.
    m_search = m_maps->search(request, [this, token, selected, origin](const MapSearchReply &reply) {
        searchFinished(token, selected, origin, reply);
    });
}

void TravelController::searchFinished(const QUuid &token, const SelectedEvent &selected, const Origin &origin,
                                      const MapSearchReply &reply)
{
    if (m_routeID != token || !m_selected || m_selected->key != selected.key)
        return;
    if (reply.error)
        return failRoute(token, routeServiceFailureText());
    const MapItem *found = nullptr;
    for (const MapItem &item : reply.items) {
        if (isValidCoordinate(item.coordinate)) {
            found = &item;
            break;
        }
    }
    if (!found)
        return failRoute(token, routeFailureText(RouteFailure::noDestination));

    QString destination = present(found->placemarkTitle);
    if (destination.isEmpty())
        destination = present(found->name);
    if (destination.isEmpty())
        destination = selected.query;
    destination = MivoText::leadingCharacters(destination, MaximumQueryCharacters);

    MapDirectionsRequest request;
    request.source = MapCoordinate{origin.latitude, origin.longitude};
    request.destination = *found;
    // The mode is read now, not when the work started.
    request.transportType = m_settings.mode == MivoTravelMode::walking ? MapTransportType::walking
                                                                       : MapTransportType::automobile;
    request.requestsAlternateRoutes = false;
    request.arrivalDate = selected.event.start;
    // The finished search is released once the directions are asked for; its answer has come.
    std::unique_ptr<MapRequest> finished = std::move(m_search);
    m_directions = m_maps->directions(request, [this, token, selected, destination](const MapDirectionsReply &answer) {
        directionsFinished(token, selected, destination, answer);
    });
    setStatus(QStringLiteral("Calculating travel time with Apple Maps…"));
}

void TravelController::directionsFinished(const QUuid &token, const SelectedEvent &selected, const QString &destination,
                                          const MapDirectionsReply &reply)
{
    if (m_routeID != token || !m_selected || m_selected->key != selected.key)
        return;
    if (reply.error)
        return failRoute(token, routeServiceFailureText());
    std::optional<double> seconds;
    for (const double time : reply.travelTimes) {
        if (std::isfinite(time) && time > 0 && time <= LongestTripSeconds && (!seconds || time < *seconds))
            seconds = time;
    }
    if (!seconds)
        return failRoute(token, routeFailureText(RouteFailure::noRoute));

    m_route = RouteResult{selected.key, destination, *seconds, m_clock.now(), reply.source};
    finishRouteWork(token);
    setLastError(m_persistenceError);
    evaluate();
}

void TravelController::failRoute(const QUuid &token, const QString &message)
{
    if (m_routeID != token)
        return;
    finishRouteWork(token);
    setLastError(message);
    setStatus(routeUnavailableText());
    m_rawState.available = false;
    publishState();
    m_rawState.leaveAt.reset();
    publishState();
    cancelDeadline();
}

void TravelController::cancelRouteWork()
{
    m_routeID = QUuid::createUuid();
    m_routeTimeout.cancel();
    m_search.reset();
    m_directions.reset();
    setCalculating(false);
}

void TravelController::finishRouteWork(const QUuid &token)
{
    if (m_routeID != token)
        return;
    m_routeTimeout.cancel();
    m_search.reset();
    m_directions.reset();
    setCalculating(false);
}
