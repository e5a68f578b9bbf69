/*
 * Passes opened URLs from one process to another over a Unix socket in a shared directory. On the
 * receiving side listen creates the socket, accept admits peers, readFrom gathers bytes until
 * parseMessage has a verdict, and drop ends a connection. m_connections ties these together: a
 * socket is served only while it has an entry there. send is the blocking other side and uses no
 * object state. Both sides check the peer's user before item data is read or written.
 */
#include "App/MivoHandoff.h"

#include "Base/UniqueFd.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray Greeting = QByteArrayLiteral("TESSARYN-OPEN 1\n");
const QByteArray ItemPrefix = QByteArrayLiteral("U ");
const QByteArray End = QByteArrayLiteral("END\n");
const QByteArray Acknowledgement = QByteArrayLiteral("OK\n");

// Asks the kernel who is at the other end, so the answer does not depend on what the peer sends.
// An empty result means unknown, and both callers refuse it.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool fillAddress(const QByteArray &path, sockaddr_un *address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    // The strict bound leaves room for the terminating zero that the cleared structure supplies.
    // With Linux's 108-byte sun_path, 107 bytes fit and 108 are refused, not cut to a different
    // name.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Returns false in every case, so a caller can record the error and leave in one statement; error
// may be null.
bool fail(MivoError *error, MivoError value)
{
    if (error)
        *error = std::move(value);
    return false;
}

enum class Parse { Incomplete, Complete, Invalid };

// Reads a whole message; anything malformed or oversized is refused as a whole.
Parse parseMessage(const QByteArray &buffer, QList<QUrl> *urls)
{
    // A buffer that is still a prefix of the greeting, even an empty one, may yet become valid:
    // "TESS" waits for more, "TESX" is refused at once.
    if (!buffer.startsWith(Greeting))
        return Greeting.startsWith(buffer) ? Parse::Incomplete : Parse::Invalid;
    QList<QUrl> items;
    qsizetype position = Greeting.size();
    while (true) {
        const qsizetype newline = buffer.indexOf('\n', position);
        // The limit also covers a line whose newline has not arrived, so a peer cannot go on
        // sending one endless line.
        if (newline < 0)
            return buffer.size() - position > MivoHandoff::MaximumLine ? Parse::Invalid : Parse::Incomplete;
        if (newline - position > MivoHandoff::MaximumLine)
            return Parse::Invalid;
        const QByteArray line = buffer.mid(position, newline + 1 - position);
        position = newline + 1;
        if (line == End) {
            // END must be the last thing in the buffer; bytes after it spoil the whole message.
            // urls is written only past this check.
            if (position != buffer.size())
                return Parse::Invalid;
            *urls = std::move(items);
            return Parse::Complete;
        }
        if (!line.startsWith(ItemPrefix))
            return Parse::Invalid;
        const QByteArray encoded = line.mid(ItemPrefix.size(), line.size() - ItemPrefix.size() - 1);
        items.append(encoded.isEmpty() ? QUrl() : QUrl::fromEncoded(encoded, QUrl::StrictMode));
    }
}

} // namespace

MivoHandoff::MivoHandoff(Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_allowedUser(::geteuid())
{
}

MivoHandoff::~MivoHandoff() { close(); }

QString MivoHandoff::socketFileName() { return QStringLiteral("incoming.socket"); }

bool MivoHandoff::isListening() const { return m_server && m_server->isListening(); }

bool MivoHandoff::listen(const QString &directory, MivoError *error)
{
    close();
    const QString path = directory + u'/' + socketFileName();
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address;
    if (!fillAddress(encoded, &address))
        return fail(error, MivoError::posix(ENAMETOOLONG));

    // A socket of ours is what a copy that ended without cleaning up leaves behind; the lock
    // we hold says that copy is gone. Anything else at the name is not ours to remove.
    struct stat existing = {};
    // lstat does not follow a symbolic link, so a link at this name is judged as itself and
    // refused.
    if (::lstat(encoded.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid())
            return fail(error, MivoError::cocoa(MivoError::FileWriteNoPermission));
        if (::unlink(encoded.constData()) != 0)
            return fail(error, MivoError::posix(errno));
    } else if (errno != ENOENT) {
        return fail(error, MivoError::posix(errno));
    }

    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return fail(error, MivoError::posix(errno));
    // bind creates the file, and its mode is narrowed before listen is called. No client can
    // connect in between, because a bound socket refuses connections until it listens.
    if (::bind(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return fail(error, MivoError::posix(errno));
    // The directory is private already; the socket itself is too.
    if (::chmod(encoded.constData(), 0600) != 0 || ::listen(socket.get(), MaximumConnections) != 0) {
        // Saved first because unlink may overwrite errno.
        const int e = errno;
        ::unlink(encoded.constData());
        return fail(error, MivoError::posix(e));
    }

    auto *server = new QLocalServer(this);
    if (!server->listen(qintptr(socket.get()))) {
        delete server;
        ::unlink(encoded.constData());
        return fail(error, MivoError::posix(EIO));
    }
    socket.release(); // the server owns it now
    // Set only once everything has succeeded, so close removes no socket file that this object did
    // not create.
    m_server = server;
    m_socketPath = path;
    connect(m_server, &QLocalServer::newConnection, this, &MivoHandoff::accept);
    return true;
}

void MivoHandoff::close()
{
    // Connections go before the server, which is the parent of their sockets and would delete them
    // with itself. Each drop erases its entry, which ends the loop.
    while (!m_connections.empty())
        drop(m_connections.begin()->first);
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (!m_socketPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_socketPath).constData());
        m_socketPath.clear();
    }
}

void MivoHandoff::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied. A refused
    // peer is cut off without a reply, which send reports as a failure.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const auto user = peerUser(socket->socketDescriptor());
        if (!user || *user != m_allowedUser || m_connections.size() >= size_t(MaximumConnections)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection connection;
        // Set once and not renewed by later reads, so the time limit covers the whole message
        // however slowly it trickles in.
        connection.deadline = m_scheduler.after(ReadTimeout, [this, socket] { drop(socket); });
        m_connections.emplace(socket, std::move(connection));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // Bytes may have arrived before readyRead was connected; without this call they could wait
        // until the deadline.
        readFrom(socket);
    }
}

void MivoHandoff::readFrom(QLocalSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &connection = found->second;
    connection.buffer += socket->readAll();
    if (connection.buffer.size() > MaximumMessage) {
        drop(socket);
        return;
    }
    QList<QUrl> urls;
    switch (parseMessage(connection.buffer, &urls)) {
    case Parse::Incomplete:
        return;
    case Parse::Invalid:
        drop(socket);
        return;
    case Parse::Complete:
        break;
    }
    // The entry is used for the last time here: disconnectFromServer may emit disconnected at
    // once, and drop then erases what connection refers to.
    connection.buffer.clear();
    connection.deadline.cancel();
    socket->write(Acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT received(urls);
}

void MivoHandoff::drop(QLocalSocket *socket)
{
    // The deadline, the disconnected signal, a bad message and close can all lead here; only the
    // call that erases the entry goes on.
    if (m_connections.erase(socket) == 0)
        return;
    // Cut before abort, whose disconnected signal would otherwise call drop again. Deletion is
    // deferred because this may run inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool MivoHandoff::send(const QString &directory, const QList<QUrl> &urls, std::chrono::milliseconds timeout,
                       MivoError *error)
{
    // One deadline covers connecting, writing and the reply: with 1000 ms given and 300 spent
    // connecting, 700 remain. The result is kept at zero or above because the wait calls take -1
    // as no limit.
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };

    QLocalSocket socket;
    socket.connectToServer(directory + u'/' + socketFileName());
    if (!socket.waitForConnected(remaining()))
        return fail(error, MivoError::posix(ECONNREFUSED));
    // The listener must be a process of ours too, or the items (links carry a token) stay here.
    const auto user = peerUser(socket.socketDescriptor());
    if (!user || *user != ::geteuid()) {
        socket.abort();
        return fail(error, MivoError::cocoa(MivoError::FileWriteNoPermission));
    }

    QByteArray message = Greeting;
    // An invalid URL is sent as an empty item, so the receiver still gets one entry for each URL
    // passed in.
    for (const QUrl &url : urls)
        message += ItemPrefix + (url.isValid() ? url.toEncoded(QUrl::FullyEncoded) : QByteArray()) + '\n';
    message += End;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining()))
            return fail(error, MivoError::posix(ETIMEDOUT));
    }

    QByteArray reply;
    // The reply may come in pieces, such as "O" and then "K\n". A wait that fails, by timeout or a
    // closed connection, leaves it short and the comparison below fails.
    while (reply.size() < Acknowledgement.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining()))
            break;
        reply += socket.read(Acknowledgement.size() - reply.size());
    }
    socket.abort();
    // False here does not prove that the items were not taken; the acknowledgement may only have
    // come too late.
    if (reply != Acknowledgement)
        return fail(error, MivoError::posix(ETIMEDOUT));
    return true;
}
