/*
 * Runs a small HTTP server for development controls: it listens on a port, publishes a descriptor
 * file with the port and token, and carries each connection from accept to close. The listener
 * hands descriptors to admit, received feeds their bytes to a request reader, and a complete
 * request goes to the router, which answers through one of the respond methods. Clients live in a
 * map keyed by a growing identifier, and callbacks carry that identifier, so an event for a closed
 * connection finds nothing. Objects that may still be running a callback are destroyed by a posted
 * event.
 */
#include "Control/DevelopmentServer.h"

#include "Base/Clock.h"
#include "Base/Paths.h"
#include "Control/ConnectionRefusal.h"
#include "Control/DevelopmentConnection.h"
#include "Control/DevelopmentListener.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUuid>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// One admitted connection with its reader, timers and pending answer. It is held by shared pointer
// so that close can take it out of the map at once while its destruction waits for a posted event.
struct DevelopmentServer::Client
{
    Client(UniqueFd descriptor, Scheduler &scheduler, quint16 port, const QByteArray &token)
        : connection(std::move(descriptor), scheduler),
          reader(port, token)
    {
    }

    DevelopmentConnection connection;
    DevelopmentHTTP::RequestReader reader;
    // The uptime at the accept, not at admission; both deadlines and the choice of a connection to
    // evict are measured from it.
    std::chrono::nanoseconds acceptedAt{};
    // Any byte received: a connection that has begun its request goes after silent ones.
    bool spoke = false;
    // Set with the first answer and not cleared again. From then on further answers, received data
    // and resumed reads are ignored for this connection.
    bool responding = false;
    // Has a meaning only once responding is set.
    std::chrono::nanoseconds answeredAt{};
    // Reads that returned less than a full piece.
    int shortReads = 0;
    ScheduledTask timeout;
    // Cancelled once the request head is complete.
    ScheduledTask headDeadline;
    // A render or another answer that comes later.
    ScheduledTask task;
};

namespace {

QString explicitPortRefusal() { return QStringLiteral("Controls require an explicit --control-port from 1 to 65535."); }

QString randomUuidText()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof words);
    // These two lines overwrite only the marker bits and keep the others random: a byte of 0xAB
    // becomes 0x4B here, and 0xFF becomes 0xBF in the next line.
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// The environment must supply a scheduler, which is dereferenced here; the clock is optional and
// falls back to the system's. The m_self handle dies with the server, so posted work that holds a
// weak pointer to it can tell that the server is gone.
DevelopmentServer::DevelopmentServer(Environment environment, quint16 port)
    : m_environment(std::move(environment)),
      m_scheduler(*m_environment.scheduler),
      m_clock(m_environment.clock ? *m_environment.clock : m_systemClock),
      m_port(port),
      m_token(makeToken()),
      m_self(std::make_shared<DevelopmentServer *>(this))
{
    const QDateTime now = m_clock.now();
    m_startedAt = now.toUTC().toString(Qt::ISODate);
    const QString bundle = m_environment.bundle.bundlePath();
    // The canonical path is empty when the bundle path does not exist; the cleaned path then
    // stands in for it.
    const QString resolved = QFileInfo(bundle).canonicalFilePath();
    m_bundlePath = resolved.isEmpty() ? QDir::cleanPath(bundle) : resolved;
    m_sourceTree = m_environment.bundle.sourceTreeSHA256();
    // Without paths the descriptor path stays empty, which makes removeOwnDescriptor return at
    // once.
    if (m_environment.paths)
        m_descriptorPath = QDir(m_environment.paths->dataDirectory()).filePath(QStringLiteral("control.json"));
}

// Clients are cancelled in place instead of through close, which would erase from the map during
// the loop and could post a new slot offer. The descriptor file is left alone here; removing it
// belongs to stop.
DevelopmentServer::~DevelopmentServer()
{
    m_resumeReads.cancel();
    if (m_listener)
        m_listener->close();
    for (auto &[id, client] : m_clients) {
        client->timeout.cancel();
        client->headDeadline.cancel();
        client->task.cancel();
        client->connection.cancel();
    }
}

// Zero stands for a missing flag, a missing value and an unusable value alike; start refuses it.
quint16 DevelopmentServer::portFromArguments(const QStringList &arguments)
{
    const qsizetype index = arguments.indexOf(QStringLiteral("--control-port"));
    if (index < 0 || index + 1 >= arguments.size())
        return 0;
    return parsePort(arguments.at(index + 1)).value_or(0);
}

// Accepts an optional sign followed by decimal digits, so "+8080" and "08080" both give 8080. Zero
// is a valid result here, and it is left to start to turn it down.
std::optional<quint16> DevelopmentServer::parsePort(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<quint32>(c.unicode() - u'0');
        // Checking after each digit keeps the sum from overflowing: the value before a step is at
        // most 65535, so the largest possible result is 655359. "70000" fails on its fifth digit.
        if (value > 65535)
            return std::nullopt;
    }
    // "-0" is zero; any other negative number lies outside the range.
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<quint16>(value);
}

// Two random identifiers of 36 characters each make a token of 72.
QString DevelopmentServer::makeToken() { return randomUuidText() + randomUuidText(); }

QString DevelopmentServer::failureMessage(const QString &detail)
{
    return QStringLiteral("Development controls are unavailable: ") + detail
        + QStringLiteral("\nCheck --control-port and the private data directory, then restart Tessaryn.");
}

// Returns a message only for what is wrong before listening begins. A port that cannot be opened
// still returns nothing here and is reported later through reportFailure, so an empty result does
// not mean that the server is reachable.
std::optional<QString> DevelopmentServer::start()
{
    if (m_listener)
        return ControlError::invalid(QStringLiteral("Controls are already running.")).description();
    if (m_port == 0)
        return ControlError::invalid(explicitPortRefusal()).description();

    // The port must stand on this process's own command line, not only come from a caller.
    const QStringList &arguments = m_environment.arguments;
    const qsizetype flag = arguments.indexOf(QStringLiteral("--control-port"));
    // An unparsable argument gives an empty optional, which compares unequal to the port and is
    // refused too.
    if (flag < 0 || flag + 1 >= arguments.size() || parsePort(arguments.at(flag + 1)) != m_port)
        return ControlError::invalid(explicitPortRefusal()).description();

    const Paths *paths = m_environment.paths;
    CodedError error = CodedError::file(CodedError::FileWriteInvalidFileName);
    // The directory is prepared first because the descriptor with the token is written into it
    // once the listener is ready.
    if (!paths || !paths->preparePrivateDirectory(paths->dataDirectory(), &error))
        return error.description;

    auto listener = std::make_shared<DevelopmentListener>(
        m_scheduler, m_clock,
        [this](UniqueFd &descriptor, DevelopmentConnection::Arrival arrival, std::chrono::nanoseconds acceptedAt) {
            return admit(descriptor, arrival, acceptedAt);
        },
        [this](UniqueFd &descriptor) { return refuseEnded(descriptor); });
    // The posted event carries this number and is dropped when it no longer matches; stop raises
    // the number as well.
    const quint64 generation = ++m_listenerGeneration;
    const std::optional<QString> refusal = listener->listen(m_port);
    const bool listening = !refusal;
    const QString failure = refusal.value_or(QString());
    // The listener is kept even when listening failed, because listenerFailed ignores an event
    // without a listener. Until that event runs, a second start is refused as already running.
    m_listener = std::move(listener);

    // Readiness and failure arrive as later events, as from an asynchronous listener; an event
    // of a listener that was replaced or stopped meanwhile is dropped.
    std::weak_ptr<DevelopmentServer *> weak = m_self;
    m_scheduler.post([weak, generation, listening, failure] {
        if (auto self = weak.lock()) {
            if (listening)
                (*self)->listenerReady(generation);
            else
                (*self)->listenerFailed(generation, failure);
        }
    });
    return std::nullopt;
}

void DevelopmentServer::listenerReady(quint64 generation)
{
    if (!m_listener || generation != m_listenerGeneration)
        return;
    // The descriptor is written only now, so a client that finds the file finds a port that is
    // already listening.
    if (auto failure = publishDescriptor())
        reportFailure(*failure);
}

void DevelopmentServer::listenerFailed(quint64 generation, const QString &description)
{
    if (!m_listener || generation != m_listenerGeneration)
        return;
    reportFailure(description);
}

std::optional<QString> DevelopmentServer::publishDescriptor()
{
    const QJsonObject descriptor{
        {QStringLiteral("port"), static_cast<int>(m_port)},
        {QStringLiteral("token"), m_token},
        {QStringLiteral("pid"), static_cast<qint32>(::getpid())},
    };
    const QByteArray bytes = QJsonDocument(descriptor).toJson(QJsonDocument::Indented);
    CodedError error = CodedError::file(CodedError::FileWriteInvalidFileName);
    if (!m_environment.paths || !m_environment.paths->writePrivateControlDescriptor(bytes, m_descriptorPath, &error))
        return error.description;
    return std::nullopt;
}

// Tells both the error callback and standard error, then stops the server. Stopping clears the
// listener, which lets start be tried again.
void DevelopmentServer::reportFailure(const QString &detail)
{
    const QString message = failureMessage(detail);
    if (m_environment.publishError)
        m_environment.publishError(message);
    writeStandardError(QByteArrayLiteral("Tessaryn: ") + message.toUtf8() + '\n');
    stop();
}

void DevelopmentServer::writeStandardError(const QByteArray &text) const
{
    if (m_environment.standardError) {
        m_environment.standardError(text);
        return;
    }
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

// The listener goes first: with m_listener empty, closing the connections below posts no offers of
// their freed slots.
void DevelopmentServer::stop()
{
    if (m_listener) {
        m_listener->close();
        retire(std::exchange(m_listener, nullptr));
    }
    // Makes a readiness or failure event that is still queued from this run fail its generation
    // check.
    ++m_listenerGeneration;

    // The identifiers are copied because close erases from the map that would otherwise be
    // iterated.
    std::vector<ConnectionId> open;
    open.reserve(m_clients.size());
    for (const auto &entry : m_clients)
        open.push_back(entry.first);
    for (ConnectionId id : open)
        close(id);
    m_paused.clear();
    m_resumeReads.cancel();

    removeOwnDescriptor();
}

void DevelopmentServer::removeOwnDescriptor()
{
    if (m_descriptorPath.isEmpty())
        return;
    const std::optional<QByteArray> bytes = Paths::readPrivateControlDescriptor(m_descriptorPath);
    if (!bytes)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return;
    // A file of a later launch belongs to that launch; only our own token lets us remove it.
    const QJsonValue token = document.object().value(QStringLiteral("token"));
    if (!token.isString() || token.toString() != m_token)
        return;
    ::unlink(QFile::encodeName(m_descriptorPath).constData());
}

// The result tells the listener who owns the descriptor: true means it was taken or closed, false
// means it stays with the listener to wait for a slot.
bool DevelopmentServer::admit(UniqueFd &descriptor, DevelopmentConnection::Arrival arrival,
                              std::chrono::nanoseconds acceptedAt)
{
    if (!m_listener) {
        descriptor.reset();
        return true;
    }
    // At the limit a connection gives way; when none may, the newcomer waits with the listener.
    if (static_cast<int>(m_clients.size()) >= MaxConnections && !makeRoom(arrival))
        return false;

    // The callbacks below capture the identifier and look the client up again, so they do not keep
    // it alive and do nothing after it was closed.
    const ConnectionId id = m_nextConnection++;
    auto client = std::make_shared<Client>(std::move(descriptor), m_scheduler, m_port, m_token.toLatin1());
    client->acceptedAt = acceptedAt;
    client->connection.setReceiveHandler(
        [this, id](const QByteArray &data, bool peerFinished) { received(id, data, peerFinished); });
    client->connection.setFinishHandler([this, id] { close(id); });
    // Both count from the accept, the time a newcomer waited for its slot included. The lifetime
    // is absolute: neither data nor a running render extends it.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.uptime() - acceptedAt);
    // A connection that waited two seconds for its slot gets two seconds less. The result is held
    // at zero, so a time already used up ends the connection through the timer instead of in the
    // middle of admission.
    client->timeout = m_scheduler.after(std::max(ConnectionLifetime - waited, std::chrono::milliseconds(0)),
                                        [this, id] { close(id); });
    client->headDeadline = m_scheduler.after(std::max(HeadDeadline - waited, std::chrono::milliseconds(0)),
                                             [this, id] { headDeadlinePassed(id); });
    m_clients.emplace(id, client);
    // The first read comes after the client is in the map, because received drops data for an
    // identifier it cannot find.
    client->connection.read(DevelopmentHTTP::MaxReceiveBytes);
    return true;
}

void DevelopmentServer::headDeadlinePassed(ConnectionId id)
{
    const auto found = m_clients.find(id);
    if (found == m_clients.end())
        return;
    // A head that has arrived but was not read yet (a busy main thread reads late) is read and
    // answered rather than dropped unanswered; the lifetime still ends the connection.
    if (sentBy(*found->second) == SlotEviction::Sent::WholeHead)
        return;
    close(id);
}

// Judges progress from the parsed state and from bytes still queued in the socket. The bytes are
// only peeked at, so the next regular read still gets them.
SlotEviction::Sent DevelopmentServer::sentBy(const Client &client) const
{
    if (client.responding || client.reader.headParsed())
        return SlotEviction::Sent::WholeHead;
    // Deep enough to hold a whole head and its blank line.
    char unread[DevelopmentHTTP::MaxHeadBytes + 4];
    const qsizetype queued = client.connection.peekUnread(unread, sizeof unread);
    if (queued > 0 && client.reader.headEndsWithin(QByteArrayView(unread, queued)))
        return SlotEviction::Sent::WholeHead;
    return client.spoke || queued > 0 ? SlotEviction::Sent::PartOfAHead : SlotEviction::Sent::Nothing;
}

// Answers a waiting connection whose peer has finished sending, without giving it a slot, but only
// when its bytes amount to a refusal. On true the descriptor has been handed over; on false it is
// untouched and its data is still queued.
bool DevelopmentServer::refuseEnded(UniqueFd &descriptor)
{
    // All the peer sent is queued, no more than a request may hold; more is left to a slot.
    int queued = 0;
    // The 4 covers the blank line that ends the head.
    const qsizetype most = DevelopmentHTTP::MaxHeadBytes + 4 + DevelopmentHTTP::MaxBodyBytes;
    if (::ioctl(descriptor.get(), FIONREAD, &queued) != 0 || queued <= 0 || queued > most)
        return false;
    QByteArray bytes(queued, Qt::Uninitialized);
    // Peeking leaves the bytes for a slot to read later if this turns out to be a proper request.
    // Anything but the full count means the picture is incomplete, so no judgement is made.
    const ssize_t got = ::recv(descriptor.get(), bytes.data(), size_t(queued), MSG_PEEK | MSG_DONTWAIT);
    if (got != queued)
        return false;
    // Read as a slot would read it, ended: the same refusal, or a request for a slot.
    DevelopmentHTTP::RequestReader reader(m_port, m_token.toLatin1());
    const auto result = reader.feed(bytes, true);
    const auto *refusal = std::get_if<HTTPFailure>(&result);
    if (!refusal)
        return false;
    ConnectionRefusal::send(std::move(descriptor), refusal->status, refusal->message);
    return true;
}

// Feeds new bytes to the reader and acts on its verdict: read on, refuse, or route. Data that
// arrives after the answer has begun is ignored.
void DevelopmentServer::received(ConnectionId id, const QByteArray &data, bool peerFinished)
{
    const auto found = m_clients.find(id);
    if (found == m_clients.end() || found->second->responding)
        return;
    Client &client = *found->second;
    client.spoke = client.spoke || !data.isEmpty();
    auto result = client.reader.feed(data, peerFinished);
    // The head deadline ends when the head is parsed or when the request is settled by a refusal.
    // The connection's lifetime timer keeps running in both cases.
    if (client.reader.headParsed() || !std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(result))
        client.headDeadline.cancel();
    if (std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(result)) {
        readNext(id, client, data.size() < DevelopmentHTTP::MaxReceiveBytes);
    } else if (auto *refusal = std::get_if<HTTPFailure>(&result)) {
        respond(id, refusal->status, QJsonObject{{QStringLiteral("error"), refusal->message}});
    } else {
        auto &request = std::get<DevelopmentHTTP::RequestReader::Complete>(result);
        if (m_router)
            m_router(*this, id, request.head, request.body);
        else
            respond(id, ControlError::missing(QStringLiteral("Unknown development endpoint.")));
    }
}

// Full pieces are read on at once and do not raise the count. Short ones do, and past
// PromptShortReads each further one waits for the pause timer, so a peer sending single bytes
// cannot keep the main thread busy.
void DevelopmentServer::readNext(ConnectionId id, Client &client, bool shortRead)
{
    // Full pieces are bounded by the head and body limits; only short ones can go on and on.
    if (!shortRead || ++client.shortReads <= PromptShortReads) {
        client.connection.read(DevelopmentHTTP::MaxReceiveBytes);
        return;
    }
    m_paused.push_back(id);
    // One timer serves all paused connections, so one that joins while it runs waits only for the
    // remainder.
    if (!m_resumeReads.isActive())
        m_resumeReads = m_scheduler.after(ReadPause, [this] { resumeReads(); });
}

void DevelopmentServer::resumeReads()
{
    // The list is emptied before the loop, so a connection that pauses again joins the next round.
    // Connections closed or answered in the meantime are passed over.
    for (const ConnectionId id : std::exchange(m_paused, {})) {
        const auto found = m_clients.find(id);
        if (found != m_clients.end() && !found->second->responding)
            found->second->connection.read(DevelopmentHTTP::MaxReceiveBytes);
    }
}

// Describes every taken slot to SlotEviction::choose and closes the one it names. An empty choice
// means that nobody may be evicted and the newcomer has to wait.
bool DevelopmentServer::makeRoom(DevelopmentConnection::Arrival newcomer)
{
    std::vector<SlotEviction::Slot> taken;
    taken.reserve(m_clients.size());
    // Identifiers grow with every accept, so the map's order is the order of arrival.
    for (const auto &[id, client] : m_clients) {
        taken.push_back({id, client->acceptedAt, client->connection.isLingering(), client->answeredAt,
                         client->responding || client->reader.headParsed()});
    }
    // The state of a head is passed as a function, because finding it can mean peeking at a
    // socket; it can then be asked for a single slot.
    const std::optional<ConnectionId> leaving = SlotEviction::choose(
        taken, newcomer, m_clock.uptime(), HeadGrace, [this](ConnectionId id) { return sentBy(*m_clients.at(id)); });
    if (!leaving)
        return false;
    close(*leaving);
    return true;
}

void DevelopmentServer::setRouter(Router router) { m_router = std::move(router); }

void DevelopmentServer::respond(ConnectionId connection, int status, const QJsonObject &json,
                                const QByteArray &extraHeaders)
{
    // When the object cannot be encoded, a ready-made body goes out with status 500, and the
    // caller's extra headers are left out.
    if (const std::optional<QByteArray> body = DevelopmentHTTP::jsonBody(json))
        respond(connection, status, QByteArrayLiteral("application/json"), *body, extraHeaders);
    else
        respond(connection, 500, QByteArrayLiteral("application/json"),
                DevelopmentHTTP::encodingFailureBody().toByteArray());
}

void DevelopmentServer::respond(ConnectionId connection, const ControlError &error)
{
    respond(connection, error.status(), QJsonObject{{QStringLiteral("error"), error.message}});
}

void DevelopmentServer::respond(ConnectionId connection, int status, const QByteArray &contentType,
                                const QByteArray &data, const QByteArray &extraHeaders)
{
    // Skips building the reply for a connection that can no longer take it; respondEncoded makes
    // its own check as well.
    if (isOpen(connection))
        respondEncoded(connection, DevelopmentHTTP::reply(status, contentType, data, extraHeaders));
}

// The other respond methods end here, so this check is what limits a connection to one answer: the
// first wins and later ones are dropped without an error.
void DevelopmentServer::respondEncoded(ConnectionId connection, const QByteArray &reply)
{
    const auto found = m_clients.find(connection);
    if (found == m_clients.end() || found->second->responding)
        return;
    Client &client = *found->second;
    client.responding = true;
    client.answeredAt = m_clock.uptime();
    client.reader.release();
    // The connection reports the end of the send (and the peer's end) later; then it closes.
    client.connection.sendFinal(reply);
}

// Each connection holds one task, and a new one replaces the one before. False means the
// connection is gone and the task was not kept.
bool DevelopmentServer::keepTask(ConnectionId connection, ScheduledTask task)
{
    const auto found = m_clients.find(connection);
    if (found == m_clients.end())
        return false;
    found->second->task = std::move(task);
    return true;
}

void DevelopmentServer::close(ConnectionId connection)
{
    const auto found = m_clients.find(connection);
    if (found == m_clients.end())
        return;
    // The client leaves the map before anything is cancelled, so a callback that comes back to
    // this identifier finds no entry and the work is not done twice.
    std::shared_ptr<Client> client = std::move(found->second);
    m_clients.erase(found);
    client->timeout.cancel();
    client->headDeadline.cancel();
    client->task.cancel();
    client->connection.cancel();
    retire(std::move(client));
    // A slot is free for whoever waits for one, once the current work is done.
    if (m_listener && m_listener->waitingCount() > 0 && !m_offerPosted) {
        // The flag folds several closings into one offer; it is cleared when the posted event
        // runs, before the offer, so closings during the offer can post another.
        m_offerPosted = true;
        std::weak_ptr<DevelopmentServer *> weak = m_self;
        m_scheduler.post([weak] {
            if (auto self = weak.lock()) {
                (*self)->m_offerPosted = false;
                if ((*self)->m_listener)
                    (*self)->m_listener->offerWaiting();
            }
        });
    }
}

// The posted lambda does nothing but hold the reference until the scheduler runs and discards it.
// Through shared_ptr<void> it serves clients and listeners alike and still calls the right
// destructor.
void DevelopmentServer::retire(std::shared_ptr<void> object)
{
    // This may run inside one of the object's own socket signals; it is destroyed afterwards.
    m_scheduler.post([object = std::move(object)] {});
}
