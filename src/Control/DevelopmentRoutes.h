#pragma once

#include "Control/DevelopmentServer.h"
#include "Control/DevelopmentTasks.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

class DevelopmentStateReplies;

// The route table of the control server: the control page, the state snapshot, the command
// endpoint and the surface renderer, with their method, query and content-type rules. What the
// routes answer with comes from two functions, so the table can be driven without a store.
class DevelopmentRoutes final
{
public:
    using ControlError = DevelopmentServer::ControlError;
    using RequestHead = DevelopmentServer::RequestHead;
    using ConnectionId = DevelopmentServer::ConnectionId;

    // Builds the state snapshot now; nothing when it cannot be encoded.
    using Snapshot = std::function<std::optional<QJsonObject>()>;
    // Runs one command; the error that answers it, nothing when it was submitted.
    using Dispatch = std::function<std::optional<ControlError>(const QString &action, const QJsonObject &body)>;
    // Runs one command whose end `answer` hears, at once or later: the error that answers it,
    // nothing once it was carried out.
    using Answer = std::function<void(const std::optional<ControlError> &refusal)>;
    using AnsweredDispatch = std::function<void(const QString &action, const QJsonObject &body, Answer answer)>;

    // One item of a render query: its name and, when it had an "=", its value.
    struct QueryItem
    {
        QString name;
        std::optional<QString> value;
        bool operator==(const QueryItem &) const = default;
    };

    DevelopmentRoutes(Snapshot snapshot, Dispatch dispatch);
    // Requests for the state still waiting go without an answer; their connections close with
    // the server.
    ~DevelopmentRoutes();
    DevelopmentRoutes(const DevelopmentRoutes &) = delete;
    DevelopmentRoutes &operator=(const DevelopmentRoutes &) = delete;

    // Answers one request that passed the access rules.
    void route(DevelopmentServer &server, ConnectionId connection, const RequestHead &head, const QByteArray &body);
    // The asynchronous answers; until set, renders know no surface and the audio refresh
    // acceptance cannot open.
    void setRender(DevelopmentTasks::Render render) { m_render = std::move(render); }
    void setAudioAcceptance(DevelopmentTasks::AudioAcceptance acceptance) { m_acceptance = std::move(acceptance); }
    // Commands that may answer later; once set, it takes every command in place of the dispatch.
    void setAnsweredDispatch(AnsweredDispatch dispatch) { m_answeredDispatch = std::move(dispatch); }

    // Makes this table the server's router; the routes must outlive the server's use of it.
    void install(DevelopmentServer &server);

    // The items of the target's query, as a URL parser reads them: names and values
    // percent-decoded, none for an empty query or a target that is no valid URL reference.
    static QList<QueryItem> queryItems(const QString &target);
    // The media type of a Content-Type value: lower case, before the first ";" (an empty first
    // piece is skipped), without surrounding spaces and tabs.
    static QString mediaType(const QString &contentType);

    static QString unknownEndpointText();
    static QString commandFailureText();
    static QString audioAcceptanceUnavailableText();
    static QString audioAcceptanceFailureText();
    static QString unknownSurfaceText();
    static QString renderFailureText();

private:
    void routeCommand(DevelopmentServer &server, ConnectionId connection, const RequestHead &head,
                      const QByteArray &body);
    void routeRender(DevelopmentServer &server, ConnectionId connection, const RequestHead &head);
    // Answers a command that ended: its refusal, or the state it left.
    static void answerCommand(DevelopmentServer &server, ConnectionId connection,
                              const std::optional<ControlError> &refusal, const Snapshot &snapshot);
    // The state's replies to the server's connections, made with the first request for the state.
    DevelopmentStateReplies &stateReplies(DevelopmentServer &server);

    Snapshot m_snapshot;
    Dispatch m_dispatch;
    AnsweredDispatch m_answeredDispatch;
    DevelopmentTasks::Render m_render;
    DevelopmentTasks::AudioAcceptance m_acceptance;
    DevelopmentServer *m_stateServer = nullptr;
    std::unique_ptr<DevelopmentStateReplies> m_stateReplies;
};
