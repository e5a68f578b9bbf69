/*
 * Passes files and links from a new launch to the copy already running, over a Unix-domain socket
 * in a directory the caller names. send() writes one message, a greeting, item lines, an optional
 * activation and an end line, then waits for the acknowledgement. On the other side accept()
 * enters each connection in m_connections, readFrom() gathers its bytes until parseMessage() finds
 * a whole message, and the items are emitted before the acknowledgement is written. Both ends
 * compare the peer's user id before they exchange items. Connections leave the map through drop().
 */
#include "App/Handoff.h"

#include "Base/UniqueFd.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The constants include their newline because the parser compares whole lines, newline included.
const QByteArray Greeting = QByteArrayLiteral("TESSARYN-OPEN 1\n");
const QByteArray ItemPrefix = QByteArrayLiteral("U ");
const QByteArray Activate = QByteArrayLiteral("ACTIVATE\n");
const QByteArray End = QByteArrayLiteral("END\n");
const QByteArray Acknowledgement = QByteArrayLiteral("OK\n");

// The kernel supplies these credentials, so the other process cannot state a user id of its choice
// in the message.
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
    // The comparison is >= so that a terminating zero still fits: with Linux's 108-byte sun_path
    // the longest accepted path is 107 bytes.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Returns false in every case, so a caller can store the error and leave in one statement. The
// error pointer may be null.
bool fail(CodedError *error, CodedError value)
{
    if (error)
        *error = std::move(value);
    return false;
}

} // namespace

// Starts from the first byte on each call and keeps no state between calls, so the caller passes
// everything received so far. The message is written only when the result is Complete.
Handoff::Parse Handoff::parseMessage(const QByteArray &buffer, Message *message)
{
    // A buffer that is still a beginning of the greeting, even an empty one, waits for more;
    // "TESS" is Incomplete and "HELLO" is Invalid at once.
    if (!buffer.startsWith(Greeting))
        return Greeting.startsWith(buffer) ? Parse::Incomplete : Parse::Invalid;
    Message read;
    qsizetype position = Greeting.size();
    while (true) {
        const qsizetype newline = buffer.indexOf('\n', position);
        // The limit holds for an unfinished line too, so one that never ends is refused without
        // waiting for its newline.
        if (newline < 0)
            return buffer.size() - position > Handoff::MaximumLine ? Parse::Invalid : Parse::Incomplete;
        if (newline - position > Handoff::MaximumLine)
            return Parse::Invalid;
        const QByteArray line = buffer.mid(position, newline + 1 - position);
        position = newline + 1;
        if (line == End) {
            // The end line must be the last thing in the buffer; a connection carries a single
            // message.
            if (position != buffer.size())
                return Parse::Invalid;
            *message = std::move(read);
            return Parse::Complete;
        }
        if (line == Activate) {
            if (read.activate)
                return Parse::Invalid;
            read.activate = true;
            continue;
        }
        if (!line.startsWith(ItemPrefix))
            return Parse::Invalid;
        const QByteArray encoded = line.mid(ItemPrefix.size(), line.size() - ItemPrefix.size() - 1);
        // Nothing is skipped: an empty item becomes an empty QUrl and text that strict parsing
        // refuses an invalid one, so receivers must expect both. For "U a\n" the length is 4 - 2 -
        // 1 = 1, leaving "a".
        read.urls.append(encoded.isEmpty() ? QUrl() : QUrl::fromEncoded(encoded, QUrl::StrictMode));
    }
}

Handoff::Handoff(Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_allowedUser(::geteuid())
{
}

Handoff::~Handoff() { close(); }

QString Handoff::socketFileName() { return QStringLiteral("incoming.socket"); }

bool Handoff::isListening() const { return m_server && m_server->isListening(); }

bool Handoff::listen(const QString &directory, CodedError *error)
{
    close();
    const QString path = directory + u'/' + socketFileName();
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address;
    if (!fillAddress(encoded, &address))
        return fail(error, CodedError::posix(ENAMETOOLONG));

    // A socket of ours is what a copy that ended without cleaning up leaves behind; the lock
    // we hold says that copy is gone. Anything else at the name is not ours to remove.
    struct stat existing = {};
    // lstat() judges the name itself and does not follow a symbolic link, so a link to a socket is
    // refused like any other foreign file.
    if (::lstat(encoded.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid())
            return fail(error, CodedError::file(CodedError::FileWriteNoPermission));
        if (::unlink(encoded.constData()) != 0)
            return fail(error, CodedError::posix(errno));
    } else if (errno != ENOENT) {
        return fail(error, CodedError::posix(errno));
    }

    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return fail(error, CodedError::posix(errno));
    // Connecting is refused until ::listen() is called, so the mode set in between is in place
    // before the first connection.
    if (::bind(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return fail(error, CodedError::posix(errno));
    // The directory is private already; the socket itself is too.
    if (::chmod(encoded.constData(), 0600) != 0 || ::listen(socket.get(), MaximumConnections) != 0) {
        // Saved because unlink() may overwrite errno.
        const int e = errno;
        ::unlink(encoded.constData());
        return fail(error, CodedError::posix(e));
    }

    auto *server = new QLocalServer(this);
    if (!server->listen(qintptr(socket.get()))) {
        delete server;
        ::unlink(encoded.constData());
        return fail(error, CodedError::posix(EIO));
    }
    socket.release(); // the server owns it now
    m_server = server;
    // Set only once listening has succeeded, so close() removes no name that this object did not
    // bind.
    m_socketPath = path;
    connect(m_server, &QLocalServer::newConnection, this, &Handoff::accept);
    return true;
}

void Handoff::close()
{
    // drop() erases the entry, so the first element is fetched anew each time instead of stepping
    // an iterator that has become invalid.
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

void Handoff::accept()
{
    // Several connections may be pending when the signal arrives, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const auto user = peerUser(socket->socketDescriptor());
        // A connection over the limit is closed without a reply, which send() reads as a busy copy
        // and tries again.
        if (!user || *user != m_allowedUser || m_connections.size() >= size_t(MaximumConnections)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection connection;
        // Set once per connection and not restarted by later reads, so a sender that trickles
        // bytes still has to finish within ReadTimeout.
        connection.deadline = m_scheduler.after(ReadTimeout, [this, socket] { drop(socket); });
        m_connections.emplace(socket, std::move(connection));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // Bytes may have arrived before readyRead was connected. The map entry must exist by now,
        // since readFrom() ignores sockets it does not find there.
        readFrom(socket);
    }
}

void Handoff::readFrom(QLocalSocket *socket)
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
    Message message;
    switch (parseMessage(connection.buffer, &message)) {
    case Parse::Incomplete:
        return;
    case Parse::Invalid:
        drop(socket);
        return;
    case Parse::Complete:
        break;
    }
    connection.buffer.clear();
    // This is the last use of the connection reference: a slot run by the signal below may erase
    // the entry and leave it dangling. That signal is left out only for a message that has an
    // activation and no items.
    connection.deadline.cancel();
    // Taken before it is acknowledged: what the other launch is told arrived has been kept.
    if (!message.urls.isEmpty() || !message.activate)
        Q_EMIT received(message.urls);
    // A receiver may have closed the hand-off meanwhile.
    if (m_connections.find(socket) == m_connections.end())
        return;
    socket->write(Acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    if (message.activate)
        Q_EMIT activationRequested();
}

void Handoff::drop(QLocalSocket *socket)
{
    // Erasing first makes a second call harmless, whether it comes from the deadline, the
    // disconnected signal or close(). Deletion is deferred because this may run inside one of the
    // socket's own signals.
    if (m_connections.erase(socket) == 0)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QString Handoff::oversizedLinkText()
{
    return QStringLiteral("A link longer than 64 KiB was not passed to the running copy of Tessaryn.");
}

QString Handoff::busyText()
{
    return QStringLiteral(
        "The running copy of Tessaryn was busy and did not take the files and links. Try again in a moment.");
}

QString Handoff::failedText(const CodedError &error)
{
    return QStringLiteral("The files and links could not be passed to the running copy of Tessaryn: ")
        + error.description;
}

Handoff::Sent Handoff::send(const QString &directory, const QList<QUrl> &urls, std::chrono::milliseconds timeout,
                            bool activate)
{
    Sent sent;
    QByteArray message = Greeting;
    for (const QUrl &url : urls) {
        // An invalid URL travels as an empty item and arrives as an empty QUrl, so the number of
        // items is kept. The size test below counts the prefix but not the newline, just as the
        // parser measures a line.
        const QByteArray encoded = url.isValid() ? url.toEncoded(QUrl::FullyEncoded) : QByteArray();
        // The listener refuses a whole message with a line over the limit; such a link alone stays here.
        if (ItemPrefix.size() + encoded.size() > MaximumLine) {
            sent.oversized.append(url);
            continue;
        }
        message += ItemPrefix + encoded + '\n';
    }
    if (activate)
        message += Activate;
    message += End;
    // Applies only if every URL was too long and no activation was asked for. With an empty list
    // and no activation the message is still sent.
    if (!activate && !sent.oversized.isEmpty() && sent.oversized.size() == urls.size()) {
        sent.delivered = true; // nothing else to deliver
        return sent;
    }

    const QDeadlineTimer deadline(timeout);
    // One deadline covers all attempts together. The value is kept from going below zero because
    // Qt's wait functions take a negative time as no limit.
    const auto remaining = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(directory + u'/' + socketFileName());
        if (!socket.waitForConnected(remaining())) {
            // A full backlog keeps the connection waiting like a busy copy; no socket, or one
            // that refuses, means nobody listens.
            const bool full = socket.error() == QLocalSocket::SocketResourceError
                || socket.error() == QLocalSocket::SocketTimeoutError;
            if (full && deadline.remainingTime() > 0) {
                QThread::msleep(std::min<unsigned long>(RetryInterval.count(), remaining()));
                continue;
            }
            // Stays true if an earlier attempt reached a listener, even when this one finds none.
            sent.listening = sent.listening || full;
            sent.busy = full;
            sent.failure = CodedError::posix(full ? EBUSY : ECONNREFUSED);
            return sent;
        }
        // The listener must be a process of ours too, or the items (links carry a token) stay here.
        const auto user = peerUser(socket.socketDescriptor());
        if (!user || *user != ::geteuid()) {
            socket.abort();
            sent.failure = CodedError::file(CodedError::FileWriteNoPermission);
            return sent;
        }
        sent.listening = true;
        socket.write(message);
        bool written = true;
        // A timeout or a lost connection makes written false, which also skips the wait for a
        // reply.
        while (written && socket.bytesToWrite() > 0)
            written = socket.waitForBytesWritten(remaining());
        QByteArray reply;
        while (written && reply.size() < Acknowledgement.size()) {
            // Bytes already buffered are taken first, since waiting for new ones could run out the
            // time although the reply is there.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining()))
                break;
            reply += socket.read(Acknowledgement.size() - reply.size());
        }
        // Read before abort(), after which the socket would count as unconnected in any case.
        const bool dropped = socket.state() != QLocalSocket::ConnectedState;
        socket.abort();
        if (reply == Acknowledgement) {
            sent.delivered = true;
            // An earlier refused attempt may have left a failure and the busy mark behind.
            sent.failure.reset();
            sent.busy = false;
            return sent;
        }
        // Closed unanswered: every connection of the listener was taken. An attempt the time ran
        // out on after such a refusal is the same busy copy.
        const bool refused = dropped && reply.isEmpty();
        // If the first attempt is refused and the second times out without a byte, busy stays true
        // and the failure is EBUSY. If part of a reply came, such as "O", busy is false and the
        // failure is ETIMEDOUT.
        sent.busy = refused || (sent.busy && reply.isEmpty());
        sent.failure = CodedError::posix(sent.busy ? EBUSY : ETIMEDOUT);
        if (!refused || deadline.remainingTime() <= 0)
            return sent;
        // The pause is cut to the time left, so the wait between attempts does not run past the
        // deadline.
        QThread::msleep(std::min<unsigned long>(RetryInterval.count(), remaining()));
    }
}
