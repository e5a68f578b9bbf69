/*
 * Answers a connection with one short JSON error and gives it up. The send function owns the
 * descriptor, drains pending input up to a limit, writes the reply once without waiting and shuts
 * down the sending side; busy and unusable supply the status and text.
 */
#include "Control/ConnectionRefusal.h"

#include "Control/DevelopmentHTTP.h"

#include <cerrno>
#include <sys/socket.h>

void ConnectionRefusal::send(UniqueFd descriptor, int status, const QString &message)
{
    if (!descriptor)
        return;
    // What the peer sent is read first: closing with unread input resets the connection, which
    // may destroy the reply before the peer reads it.
    char scratch[8192];
    // The limit keeps a peer that sends without pause from holding the caller: at 8192 bytes a
    // read, eight full reads reach 65536.
    for (qsizetype drained = 0; drained < DrainBytes;) {
        const ssize_t got = ::recv(descriptor.get(), scratch, sizeof scratch, MSG_DONTWAIT);
        // Ends on end of stream, on an empty buffer or on an error; an interrupted call is retried
        // and counts as zero bytes.
        if (got <= 0 && !(got < 0 && errno == EINTR))
            break;
        drained += got > 0 ? got : 0;
    }
    const QByteArray extra = status == 503
        ? QByteArrayLiteral("Retry-After: ") + QByteArray::number(BusyRetrySeconds) + QByteArrayLiteral("\r\n")
        : QByteArray();
    const QByteArray reply = DevelopmentHTTP::reply(status, "application/json", DevelopmentHTTP::errorBody(message),
                                                    extra);
    ::send(descriptor.get(), reply.constData(), size_t(reply.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(descriptor.get(), SHUT_WR);
}

void ConnectionRefusal::busy(UniqueFd descriptor)
{
    send(std::move(descriptor), 503,
         QStringLiteral("The control server is busy with other connections. Try again in a moment."));
}

void ConnectionRefusal::unusable(UniqueFd descriptor)
{
    send(std::move(descriptor), 400, DevelopmentHTTP::invalidRequestText());
}
