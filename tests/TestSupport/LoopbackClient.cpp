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

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

LoopbackClient::LoopbackClient(quint16 port, Pump pump) : m_pump(std::move(pump))
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // On loopback the kernel completes the handshake from the listen backlog, so a blocking
    // connect returns at once even before the server accepts.
    const sockaddr_in address = loopback(port);
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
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
        m_fd = -1;
    }
}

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
        const ssize_t n = ::send(m_fd, bytes.data() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(POLLOUT, std::chrono::seconds(10)))
                return false;
            continue;
        }
        return false;
    }
    m_pump();
    return m_fd >= 0;
}

void LoopbackClient::halfClose()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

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

QByteArray LoopbackClient::readReply(std::chrono::milliseconds limit)
{
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (m_fd >= 0 && timer.elapsed() < limit.count()) {
        const qsizetype blank = received.indexOf("\r\n\r\n");
        if (blank >= 0) {
            const Reply head = parse(received);
            const qsizetype length = head.headers.value("content-length", "-1").toLongLong();
            if (length >= 0 && received.size() - blank - 4 >= length)
                return received;
        }
        char buffer[16384];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
        waitFor(POLLIN, std::chrono::milliseconds(50));
    }
    return received;
}

bool LoopbackClient::staysSilent(std::chrono::milliseconds wait)
{
    if (waitFor(POLLIN, wait))
        return false;
    return true;
}

LoopbackClient::Reply LoopbackClient::exchange(const QByteArray &request, bool halfCloseAfterSend)
{
    send(request);
    if (halfCloseAfterSend)
        halfClose();
    return parse(readReply());
}

LoopbackClient::Reply LoopbackClient::parse(const QByteArray &bytes)
{
    Reply reply;
    const qsizetype blank = bytes.indexOf("\r\n\r\n");
    if (!bytes.startsWith("HTTP/1.1 ") || blank < 0)
        return reply;
    reply.head = bytes.left(blank);
    reply.body = bytes.mid(blank + 4);
    const QList<QByteArray> lines = reply.head.split('\n');
    reply.status = lines.front().mid(9, 3).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    return reply;
}

QString LoopbackClient::Reply::errorMessage() const
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toString();
}
