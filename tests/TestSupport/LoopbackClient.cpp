/*
 * A plain HTTP client over one loopback TCP socket, for tests that need control over the bytes
 * sent and over how the connection ends. After a blocking connect the socket is non-blocking, and
 * each wait goes through waitFor, which keeps calling the test's pump so that a server on the same
 * thread can get its turn. exchange() ties the parts together: it sends, reads until a whole reply
 * or an ending, and parses. A descriptor of -1 means no connection, and the methods check for it
 * before they send or read.
 */
#include "TestSupport/LoopbackClient.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Port and address go into the structure in network byte order, hence htons and htonl.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// A failure does not throw: it leaves the descriptor at -1 and the reason in m_connectError, which
// readReply later passes on in its Ending.
LoopbackClient::LoopbackClient(quint16 port, Pump pump) : m_pump(std::move(pump))
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_connectError = errno;
        return;
    }
    // On loopback the kernel completes the handshake from the listen backlog, so a blocking
    // connect returns at once even before the server accepts.
    const sockaddr_in address = loopback(port);
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // Saved before the close, which may overwrite errno.
        m_connectError = errno;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

LoopbackClient::~LoopbackClient() { close(); }

void LoopbackClient::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second call harmless, such as the destructor's after an explicit close.
        m_fd = -1;
    }
}

// Polls in slices of 5 ms so that the pump runs in between. True means only that poll reported
// something, which can also be an error or a hang-up; the caller's next send or recv tells which.
// A limit of zero returns false without pumping.
bool LoopbackClient::waitFor(short events, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limit.count()) {
        m_pump();
        pollfd entry{m_fd, events, 0};
        if (::poll(&entry, 1, 5) > 0)
            return true;
    }
    return false;
}

bool LoopbackClient::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // The kernel may take only part of the bytes, so the loop goes on from `sent`.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
        // would end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The ten seconds bound each stall, not the whole request.
            if (!waitFor(POLLOUT, std::chrono::seconds(10)))
                return false;
            continue;
        }
        return false;
    }
    m_pump();
    return m_fd >= 0;
}

// Ends only the sending side: the server sees the end of input, and its reply can still be read.
void LoopbackClient::halfClose()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

// `ended` tells a finished connection from a limit that ran out. A connection error counts as an
// end too, and what arrived before it is returned in either case.
QByteArray LoopbackClient::readToEnd(bool *ended, std::chrono::milliseconds limit)
{
    QByteArray received;
    if (ended)
        *ended = false;
    QElapsedTimer timer;
    timer.start();
    while (m_fd >= 0 && timer.elapsed() < limit.count()) {
        char buffer[16384];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            if (ended)
                *ended = true;
            break;
        }
        waitFor(POLLIN, std::chrono::milliseconds(50));
    }
    return received;
}

// Returns as soon as one reply is whole, without waiting for the server to close. A reply without
// a Content-Length is never taken as whole, so it is read until the connection ends or the limit
// passes.
QByteArray LoopbackClient::readReply(std::chrono::milliseconds limit, Ending *ending)
{
    QByteArray received;
    Ending end;
    end.error = m_connectError;
    QElapsedTimer timer;
    timer.start();
    // Kinds that pass no error keep the connect error set above, which is what notConnected
    // reports.
    const auto ended = [&](Ending::Kind kind, int error = 0) {
        if (!ending)
            return;
        end.kind = kind;
        end.after = std::chrono::milliseconds(timer.elapsed());
        end.received = received.size();
        if (error)
            end.error = error;
        *ending = end;
    };
    if (m_fd < 0) {
        ended(Ending::Kind::notConnected);
        return received;
    }
    while (true) {
        const qsizetype blank = received.indexOf("\r\n\r\n");
        if (blank >= 0) {
            const Reply head = parse(received);
            const qsizetype length = head.headers.value("content-length", "-1").toLongLong();
            // The 4 is the blank line's own bytes: with it at offset 40 and a length of 10, the
            // reply is whole at 54 bytes.
            if (length >= 0 && received.size() - blank - 4 >= length) {
                ended(Ending::Kind::replied);
                return received;
            }
        }
        // A test process that was not scheduled for a while still takes what arrived meanwhile:
        // once the limit has passed, the queue is read once more before the read gives up.
        const bool late = timer.elapsed() >= limit.count();
        char buffer[16384];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        if (n == 0) {
            ended(Ending::Kind::closed);
            return received;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            ended(Ending::Kind::failed, errno);
            return received;
        }
        if (late) {
            ended(Ending::Kind::timedOut);
            return received;
        }
        waitFor(POLLIN, std::chrono::milliseconds(50));
    }
}

QString LoopbackClient::Ending::text() const
{
    const QString bytes = QStringLiteral(", %1 bytes received").arg(received);
    switch (kind) {
    case Kind::replied:
        return QStringLiteral("a reply came after %1 ms").arg(after.count());
    case Kind::closed:
        return QStringLiteral("the connection was closed after %1 ms").arg(after.count()) + bytes;
    case Kind::failed:
        return QStringLiteral("the connection failed after %1 ms (%2)").arg(after.count()).arg(qt_error_string(error))
            + bytes;
    case Kind::timedOut:
        return QStringLiteral("no reply within %1 ms: the read timed out with the connection open").arg(after.count())
            + bytes;
    case Kind::notConnected:
        break;
    }
    return QStringLiteral("no connection (%1)").arg(qt_error_string(error));
}

// A server that closes counts as not silent, since poll reports the end of a stream as readable.
// Nothing is read, so bytes that came are left for the next read.
bool LoopbackClient::staysSilent(std::chrono::milliseconds wait)
{
    if (waitFor(POLLIN, wait))
        return false;
    return true;
}

// Reads even when sending failed, because a server may answer and close before it has taken the
// whole request. The limit covers the reading alone.
LoopbackClient::Reply LoopbackClient::exchange(const QByteArray &request, bool halfCloseAfterSend,
                                               std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    const bool sent = send(request);
    if (halfCloseAfterSend)
        halfClose();
    Ending ending;
    const QByteArray bytes = readReply(limit, &ending);
    Reply reply = parse(bytes);
    // Status 0 marks bytes that did not parse as a reply; only then is `unanswered` filled.
    if (reply.status == 0) {
        // Timed from the first byte sent, which the server may have been slow to take.
        ending.after = std::chrono::milliseconds(timer.elapsed());
        reply.unanswered = QStringLiteral("no HTTP reply: ") + ending.text()
            + (sent ? QString() : QStringLiteral("; the request was not sent whole"));
        // At most 200 bytes, with control characters escaped so that they stay on one line: a line
        // end shows as %0D%0A.
        if (!bytes.isEmpty())
            reply.unanswered += QStringLiteral("; received: ")
                + QString::fromLatin1(bytes.left(200).toPercentEncoding(" :/{}\","));
    }
    return reply;
}

// Without the expected start or the blank line, the reply comes back with status 0. The body is
// everything after the blank line, whatever the Content-Length says.
LoopbackClient::Reply LoopbackClient::parse(const QByteArray &bytes)
{
    Reply reply;
    const qsizetype blank = bytes.indexOf("\r\n\r\n");
    if (!bytes.startsWith("HTTP/1.1 ") || blank < 0)
        return reply;
    reply.head = bytes.left(blank);
    reply.body = bytes.mid(blank + 4);
    const QList<QByteArray> lines = reply.head.split('\n');
    // "HTTP/1.1 " is nine characters long, so "HTTP/1.1 404 Not Found" gives 404.
    reply.status = lines.front().mid(9, 3).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming removes the carriage return left by the split at '\n'. Names are stored in
        // lower case, so look them up that way, as readReply does.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    return reply;
}

std::string LoopbackClient::Reply::describe() const
{
    return status == 0 ? unanswered.toStdString() : body.toStdString();
}

// Empty when the body is not a JSON object or its "error" is not a string.
QString LoopbackClient::Reply::errorMessage() const
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toString();
}
