#pragma once

#include "Base/BundleInfo.h"
#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Base/UniqueFd.h"
#include "Control/ControlError.h"
#include "Control/DevelopmentConnection.h"
#include "Control/DevelopmentHTTP.h"
#include "Control/SlotEviction.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DevelopmentListener;
class Paths;

// The opt-in loopback HTTP/1.1 server through which test tools drive the running application.
// Started only for --control-port; every request must carry the per-launch token, which is
// published in the private descriptor file "control.json" and nowhere else.
//
// The sockets are served on the main thread: the listener and the connections are driven by
// socket notifiers, so an idle server sleeps until a client connects. Reply bytes may be made on
// another thread and handed in.
class DevelopmentServer final
{
public:
    using RequestHead = DevelopmentHTTP::RequestHead;
    using HTTPFailure = DevelopmentHTTP::HTTPFailure;
    using ConnectionId = quint64;

    using ControlError = ::ControlError;

    // What the server needs of the application around it.
    struct Environment
    {
        Scheduler *scheduler = nullptr;
        const Clock *clock = nullptr;
        // The process's own command line; the port must be given explicitly there.
        QStringList arguments;
        BundleInfo bundle;
        // The data directory that receives "control.json".
        const Paths *paths = nullptr;
        // Publishes a failure for the user (the store's lastError).
        std::function<void(const QString &message)> publishError;
        // Writes to standard error; the process's own when not set.
        std::function<void(const QByteArray &text)> standardError;
    };

    // Answers one complete request that passed the access rules. It replies through respond()
    // now, or keeps a task with keepTask() that replies later.
    using Router = std::function<void(DevelopmentServer &server, ConnectionId connection, const RequestHead &head,
                                      const QByteArray &body)>;

    static constexpr int MaxConnections = 32;
    static constexpr std::chrono::milliseconds ConnectionLifetime{15000};
    // A client sends its request at once; one that has not finished the request head by then,
    // counted from its accept, is closed, so slow or idle connections cannot hold the slots for the
    // whole lifetime. A head that arrived in time but was not read yet is not.
    static constexpr std::chrono::milliseconds HeadDeadline{3000};
    // At the limit a connection without a complete head gives way to a newcomer whose head is
    // complete, but not before this long: a client that has only just connected, or pauses inside
    // its head, has had no chance to send its request. Connections that were answered and linger
    // give way first, to any newcomer.
    static constexpr std::chrono::milliseconds HeadGrace{250};
    // A request that arrives in many small pieces would cost the main thread a wake-up for each.
    // A connection's first few short reads follow at once (a request rarely needs more); after
    // them it is read at most once per pause, however slowly or often its client sends.
    static constexpr int PromptShortReads = 4;
    static constexpr std::chrono::milliseconds ReadPause{16};
    static constexpr const char *TokenHeader = "x-tessaryn-token";

    // Opens nothing and writes nothing; the token is made here, once per server.
    DevelopmentServer(Environment environment, quint16 port);
    // Closes the listener and every connection; the descriptor file is the business of stop().
    ~DevelopmentServer();
    DevelopmentServer(const DevelopmentServer &) = delete;
    DevelopmentServer &operator=(const DevelopmentServer &) = delete;

    // Checks the configuration, prepares the data directory and starts listening on
    // 127.0.0.1. Becoming ready (and writing "control.json") or failing is reported later on the
    // main thread. Returns the description of a refusal, nothing when started.
    std::optional<QString> start();
    // Closes the listener and every connection without a reply, and removes "control.json"
    // while it still holds this server's token. Safe in any state and more than once.
    void stop();
    // Publishes the failure, writes it to standard error and stops.
    void reportFailure(const QString &detail);

    // The number that follows the first --control-port, or 0 when there is none or it is not a
    // decimal port number.
    static quint16 portFromArguments(const QStringList &arguments);
    // Digits with at most one leading sign, within 0 to 65535.
    static std::optional<quint16> parsePort(QStringView text);
    // Two random UUIDs from the system's secure source, upper case, back to back: 72 characters.
    static QString makeToken();
    // "Development controls are unavailable: " + detail + the remedy line.
    static QString failureMessage(const QString &detail);

    quint16 port() const { return m_port; }
    const QString &token() const { return m_token; }
    bool isStarted() const { return m_listener != nullptr; }
    QString descriptorPath() const { return m_descriptorPath; }
    QString startedAt() const { return m_startedAt; }
    QString bundlePath() const { return m_bundlePath; }
    QString sourceTree() const { return m_sourceTree; }
    int connectionCount() const { return static_cast<int>(m_clients.size()); }

    // Until the routes are installed every request is an unknown endpoint.
    void setRouter(Router router);

    // The JSON reply: sorted keys, no indentation; an object that cannot be encoded becomes 500.
    void respond(ConnectionId connection, int status, const QJsonObject &json, const QByteArray &extraHeaders = {});
    // {"error": message} with the error's status.
    void respond(ConnectionId connection, const ControlError &error);
    // The general reply writer. The first reply wins; a closed connection gets none.
    void respond(ConnectionId connection, int status, const QByteArray &contentType, const QByteArray &data,
                 const QByteArray &extraHeaders = {});
    // A whole reply made by DevelopmentHTTP::reply (on any thread); the same rules.
    void respondEncoded(ConnectionId connection, const QByteArray &reply);
    // Keeps work that will answer the connection later; it is cancelled when the connection
    // closes. False (and the task dropped) when the connection is gone already.
    bool keepTask(ConnectionId connection, ScheduledTask task);
    bool isOpen(ConnectionId connection) const { return m_clients.count(connection) != 0; }
    // Where later answers are scheduled.
    Scheduler &scheduler() const { return m_scheduler; }
    // Forgets and closes the connection without a reply.
    void close(ConnectionId connection);

private:
    struct Client;

    void listenerReady(quint64 generation);
    void listenerFailed(quint64 generation, const QString &description);
    // Takes a new connection when there is a slot for it, or one gives way.
    bool admit(UniqueFd &descriptor, DevelopmentConnection::Arrival arrival, std::chrono::nanoseconds acceptedAt);
    // Closes a connection whose head has not arrived by its deadline.
    void headDeadlinePassed(ConnectionId connection);
    // What the connection has sent, read or not.
    SlotEviction::Sent sentBy(const Client &client) const;
    // Answers a peer that ended its side when what it sent is refused anyway (the listener's
    // screen); true when it did.
    bool refuseEnded(UniqueFd &descriptor);
    void received(ConnectionId connection, const QByteArray &data, bool peerFinished);
    // Reads the connection's next piece now, or after the pause once its prompt reads are spent.
    void readNext(ConnectionId connection, Client &client, bool shortRead);
    void resumeReads();
    // Frees a slot for a newcomer by closing the connection that gives way (SlotEviction); false
    // when none does.
    bool makeRoom(DevelopmentConnection::Arrival newcomer);
    std::optional<QString> publishDescriptor();
    void removeOwnDescriptor();
    void retire(std::shared_ptr<void> object);
    void writeStandardError(const QByteArray &text) const;

    Environment m_environment;
    Scheduler &m_scheduler;
    SystemClock m_systemClock;
    // The environment's clock, or the system's.
    const Clock &m_clock;
    quint16 m_port;
    QString m_token;
    QString m_startedAt;
    QString m_bundlePath;
    QString m_sourceTree;
    QString m_descriptorPath;
    std::shared_ptr<DevelopmentListener> m_listener;
    quint64 m_listenerGeneration = 0;
    std::map<ConnectionId, std::shared_ptr<Client>> m_clients;
    ConnectionId m_nextConnection = 1;
    bool m_offerPosted = false;
    // Connections waiting out the read pause; one timer serves them all.
    std::vector<ConnectionId> m_paused;
    ScheduledTask m_resumeReads;
    Router m_router;
    // Lets posted work find out whether the server still exists.
    std::shared_ptr<DevelopmentServer *> m_self;
};
