/*
 * Maps each request to its answer by checking path, then method, then query, and only then the
 * content. The page is answered at once and the state through a reply object built on first use,
 * while renders, audio acceptance and commands may answer later through callbacks. Work that may
 * finish later is kept as a task on its connection, so closing the connection cancels it. A
 * command passes its checks, runs through one of the two dispatch functions, and ends in a single
 * place that sends either the refusal or a fresh snapshot.
 */
#include "Control/DevelopmentRoutes.h"

#include "Control/DevelopmentControlPage.h"
#include "Control/DevelopmentStateReplies.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QUrl>

#include <memory>
#include <utility>

namespace {

const QString StatePath = QStringLiteral("/state");
const QString CommandPath = QStringLiteral("/command");
const QString RenderPath = QStringLiteral("/render");
const QString PagePath = QStringLiteral("/");

bool isHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// What a strict URL reference parser refuses in a target that passed the request grammar:
// characters that must be escaped and percent signs that start no escape.
bool isValidReference(const QString &target)
{
    static const QString unsafe = QStringLiteral("\"<>[]^`{|}");
    for (qsizetype i = 0; i < target.size(); ++i) {
        const QChar c = target.at(i);
        if (unsafe.contains(c))
            return false;
        // An escape needs two more characters after the percent sign. In "/render?a=%4" the sign
        // stands at index 10 of 12 characters, so 10 + 2 reaches the size and the target is
        // refused before either lookup could run past the end.
        if (c == u'%' && (i + 2 >= target.size() || !isHexDigit(target.at(i + 1)) || !isHexDigit(target.at(i + 2))))
            return false;
    }
    return true;
}

// The escaped bytes are read as UTF-8, so "%C3%A9" becomes one letter. A plus sign stays a plus
// sign and is not turned into a space.
QString percentDecoded(const QString &text) { return QUrl::fromPercentEncoding(text.toLatin1()); }

} // namespace

DevelopmentRoutes::DevelopmentRoutes(Snapshot snapshot, Dispatch dispatch)
    : m_snapshot(std::move(snapshot)),
      m_dispatch(std::move(dispatch))
{
}

DevelopmentRoutes::~DevelopmentRoutes() = default;

DevelopmentStateReplies &DevelopmentRoutes::stateReplies(DevelopmentServer &server)
{
    // The reply object's callback holds a reference to one server, so a request from a different
    // server needs a new object. Replacing it also drops the requests still waiting in the old
    // one.
    if (!m_stateReplies || m_stateServer != &server) {
        m_stateServer = &server;
        // The routes outlive the server's use of them, and the replies die with the routes.
        m_stateReplies = std::make_unique<DevelopmentStateReplies>(
            server.scheduler(), m_snapshot,
            [&server](ConnectionId connection, const QByteArray &reply) { server.respondEncoded(connection, reply); });
    }
    return *m_stateReplies;
}

QString DevelopmentRoutes::unknownEndpointText() { return QStringLiteral("Unknown development endpoint."); }

QString DevelopmentRoutes::commandFailureText()
{
    return QStringLiteral(
        "The command could not return a valid app state. It may have been applied; inspect the app before retrying.");
}

QString DevelopmentRoutes::audioAcceptanceUnavailableText()
{
    return QStringLiteral("Audio acceptance requires running system monitoring, no other acceptance, and an unchanged "
                          "monitoring generation.");
}

QString DevelopmentRoutes::audioAcceptanceFailureText()
{
    return QStringLiteral("Audio refresh acceptance could not return evidence.");
}

QString DevelopmentRoutes::unknownSurfaceText() { return QStringLiteral("Unknown render surface."); }

QString DevelopmentRoutes::renderFailureText() { return QStringLiteral("Native rendering failed."); }

void DevelopmentRoutes::install(DevelopmentServer &server)
{
    server.setRouter([this](DevelopmentServer &s, ConnectionId connection, const RequestHead &head,
                            const QByteArray &body) { route(s, connection, head, body); });
}

QList<DevelopmentRoutes::QueryItem> DevelopmentRoutes::queryItems(const QString &target)
{
    const qsizetype mark = target.indexOf(u'?');
    if (mark < 0 || !isValidReference(target))
        return {};
    const QString query = target.mid(mark + 1);
    if (query.isEmpty())
        return {};
    QList<QueryItem> items;
    // The pieces are split before decoding, so an escaped separator stays part of its text:
    // "surface=a%26b&x" gives "surface" with the value "a&b", and "x" without a value. A trailing
    // "&" adds an item with an empty name.
    for (const QString &piece : query.split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        // Only the first "=" divides a piece, so "a=b=c" is the name "a" with the value "b=c".
        // "a=" has an empty value, which differs from the missing value of a bare "a".
        if (equals < 0)
            items.append({percentDecoded(piece), std::nullopt});
        else
            items.append({percentDecoded(piece.left(equals)), percentDecoded(piece.mid(equals + 1))});
    }
    return items;
}

QString DevelopmentRoutes::mediaType(const QString &contentType)
{
    const QString lower = contentType.toLower();
    const qsizetype semicolon = lower.indexOf(u';');
    QStringList pieces;
    if (semicolon < 0)
        pieces = {lower};
    else
        pieces = {lower.left(semicolon), lower.mid(semicolon + 1)};
    // Empty pieces go before the first is taken, so ";application/json" still yields
    // "application/json". A value of " Application/JSON ; charset=utf-8" arrives here as two
    // pieces, and the first is trimmed below to "application/json".
    pieces.removeAll(QString());
    if (pieces.isEmpty())
        return QString();
    QString type = pieces.first();
    qsizetype begin = 0;
    qsizetype end = type.size();
    while (begin < end && (type.at(begin) == u' ' || type.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (type.at(end - 1) == u' ' || type.at(end - 1) == u'\t'))
        --end;
    return type.mid(begin, end - begin);
}

// The order of the checks decides which error a request with several mistakes gets. An unknown
// path is reported whatever its method, and a DELETE of "/state?x=1" gets the 405, not the
// complaint about its query.
void DevelopmentRoutes::route(DevelopmentServer &server, ConnectionId connection, const RequestHead &head,
                              const QByteArray &body)
{
    const qsizetype mark = head.target.indexOf(u'?');
    const QString path = mark < 0 ? head.target : head.target.left(mark);

    QString expected;
    if (path == PagePath || path == StatePath || path == RenderPath)
        expected = QStringLiteral("GET");
    else if (path == CommandPath)
        expected = QStringLiteral("POST");
    else
        return server.respond(connection, ControlError::missing(unknownEndpointText()));

    if (head.method != expected) {
        // The Allow header names the one method this path takes and must bring its own line end,
        // because it is passed on as raw header text.
        server.respond(connection, 405, QJsonObject{{QStringLiteral("error"), QStringLiteral("Method not allowed.")}},
                       QByteArrayLiteral("Allow: ") + expected.toLatin1() + QByteArrayLiteral("\r\n"));
        return;
    }
    // Comparing the whole target with the path also catches a bare question mark: "/state?"
    // differs from "/state" and is refused.
    if (path != RenderPath && head.target != path)
        return server.respond(connection,
                              ControlError::invalid(QStringLiteral("This endpoint does not accept a query.")));

    if (path == PagePath) {
        server.respond(connection, 200, QByteArrayLiteral("text/html; charset=utf-8"), DevelopmentControlPage::html());
    } else if (path == StatePath) {
        stateReplies(server).request(connection);
    } else if (path == RenderPath) {
        routeRender(server, connection, head);
    } else {
        routeCommand(server, connection, head, body);
    }
}

void DevelopmentRoutes::routeRender(DevelopmentServer &server, ConnectionId connection, const RequestHead &head)
{
    // A query no URL parser accepts names no surface; the default is only for no query at all.
    const QList<QueryItem> items = queryItems(head.target);
    // The reference is checked again here because queryItems returns an empty list both for no
    // query and for a malformed one. A bare "surface" is refused for lacking a value, while
    // "surface=" passes and hands the renderer an empty name.
    if (!isValidReference(head.target) || items.size() > 1
        || (items.size() == 1 && (items.first().name != QStringLiteral("surface") || !items.first().value)))
        return server.respond(connection, ControlError::invalid(QStringLiteral("Use one render surface.")));
    if (!server.isOpen(connection))
        return;
    if (!m_render)
        return server.respond(connection, ControlError::invalid(unknownSurfaceText()));
    // "/render" and "/render?" both give no items and so take the default surface.
    const QString surface = items.isEmpty() ? QStringLiteral("notch")
                                            : items.first().value.value_or(QStringLiteral("notch"));
    // The server outlives its connections' tasks: closing a connection or the server cancels them.
    server.keepTask(connection,
                    DevelopmentTasks::later(server.scheduler(), [&server, connection, surface, render = m_render] {
                        // The lambda owns copies of the render function and the surface name, so a
                        // later setRender does not change a render that is already queued.
                        return render(surface, [&server, connection](const DevelopmentTasks::Rendered &rendered) {
                            if (const auto *png = std::get_if<QByteArray>(&rendered))
                                server.respond(connection, 200, QByteArrayLiteral("image/png"), *png);
                            else
                                server.respond(connection, std::get<ControlError>(rendered));
                        });
                    }));
}

void DevelopmentRoutes::routeCommand(DevelopmentServer &server, ConnectionId connection, const RequestHead &head,
                                     const QByteArray &body)
{
    if (mediaType(head.header(QStringLiteral("content-type"))) != QStringLiteral("application/json")) {
        server.respond(
            connection, 415,
            QJsonObject{{QStringLiteral("error"), QStringLiteral("Content-Type must be application/json.")}});
        return;
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A JSON array passes this check but is refused by the next one, so it gets the message about
    // the missing action.
    if (parseError.error != QJsonParseError::NoError || (!document.isObject() && !document.isArray()))
        return server.respond(connection,
                              ControlError::invalid(QStringLiteral("The command body must be a JSON object.")));

    const QJsonObject object = document.object();
    const QJsonValue action = object.value(QStringLiteral("action"));
    // The limit counts UTF-8 bytes, not characters: 64 two-byte letters make 128 and pass, 65 make
    // 130 and are refused.
    if (!document.isObject() || !action.isString() || action.toString().isEmpty()
        || action.toString().toUtf8().size() > 128)
        return server.respond(connection, ControlError::invalid(QStringLiteral("A command action is required.")));

    // This action is taken out before either dispatch function is consulted, so neither of them
    // receives it.
    if (action.toString() == QStringLiteral("system.refreshAudio")) {
        const QJsonValue caller = object.value(QStringLiteral("caller"));
        // Leaving the caller out is allowed, but an explicit JSON null is not, since null is
        // neither undefined nor a string.
        if (!caller.isUndefined()
            && !(caller.isString()
                 && (caller.toString() == QStringLiteral("developmentAPI")
                     || caller.toString() == QStringLiteral("nativePicker"))))
            return server.respond(connection,
                                  ControlError::invalid(QStringLiteral(
                                      "Use developmentAPI or nativePicker for the audio refresh caller.")));
        if (!server.isOpen(connection))
            return;
        // Without a system controller no acceptance window can open.
        if (!m_acceptance)
            return server.respond(connection, ControlError::rejected(audioAcceptanceUnavailableText()));
        // A missing caller converts to an empty string and therefore counts the same as
        // developmentAPI.
        const bool mountPicker = caller.toString() == QStringLiteral("nativePicker");
        server.keepTask(
            connection,
            DevelopmentTasks::later(server.scheduler(), [&server, connection, mountPicker, acceptance = m_acceptance] {
                return acceptance(mountPicker, [&server, connection](const DevelopmentTasks::Accepted &accepted) {
                    if (const auto *reply = std::get_if<QJsonObject>(&accepted))
                        server.respond(connection, 200, *reply);
                    else
                        server.respond(connection, std::get<ControlError>(accepted));
                });
            }));
        return;
    }

    if (m_answeredDispatch) {
        // The answer may come after the connection closed or the server went: closing cancels
        // the task, and the answer then does nothing.
        auto open = std::make_shared<bool>(true);
        m_answeredDispatch(
            action.toString(), object,
            [&server, connection, open, snapshot = m_snapshot](const std::optional<ControlError> &refusal) {
                // The exchange lets only the first answer through. A second call, or one after the
                // task was cancelled, finds the flag already false and must not touch the server
                // reference.
                if (!std::exchange(*open, false))
                    return;
                answerCommand(server, connection, refusal, snapshot);
            });
        // The dispatch may have answered inside the call above. The flag is then false and there
        // is nothing left to cancel, so no task is kept.
        if (*open)
            server.keepTask(connection, DevelopmentTasks::cancellable([open] { *open = false; }));
        return;
    }
    if (!m_dispatch)
        return server.respond(connection, ControlError::invalid(QStringLiteral("Unknown command action.")));
    // The dispatch runs to its end before answerCommand builds the snapshot, so the reply shows
    // the state after the command.
    answerCommand(server, connection, m_dispatch(action.toString(), object), m_snapshot);
}

void DevelopmentRoutes::answerCommand(DevelopmentServer &server, ConnectionId connection,
                                      const std::optional<ControlError> &refusal, const Snapshot &snapshot)
{
    if (refusal)
        return server.respond(connection, *refusal);
    // An unset snapshot function counts as a snapshot that could not be built. The command has
    // already run by now, which is why the failure text warns against a blind retry.
    std::optional<QJsonObject> state = snapshot ? snapshot() : std::nullopt;
    if (!state)
        return server.respond(connection, ControlError::failed(commandFailureText()));
    // The status is added to the snapshot's own top level, so a client reads the state and the
    // outcome from one object.
    state->insert(QStringLiteral("commandStatus"), QStringLiteral("submitted"));
    server.respond(connection, 200, *state);
}
