#pragma once

#include "Base/UniqueFd.h"

#include <QtCore/QString>

// A short error reply written to a connection the control server takes no slot for, which is then
// closed: a client hears why instead of finding its connection closed. Never blocks: what the
// socket's buffer does not take at once is not sent.
class ConnectionRefusal final
{
public:
    ConnectionRefusal() = delete;

    // More than a request head; a peer that has sent more is reset rather than drained.
    static constexpr qsizetype DrainBytes = 65536;
    // Replies and how long a client should wait before it tries again.
    static constexpr int BusyRetrySeconds = 1;

    // {"error": message} with the status; 503 also says when to try again.
    static void send(UniqueFd descriptor, int status, const QString &message);
    // The server has no room: 503.
    static void busy(UniqueFd descriptor);
    // What the peer sent can never become a request: 400.
    static void unusable(UniqueFd descriptor);
};
