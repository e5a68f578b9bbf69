#pragma once

#include "TestSupport/LoopbackConnect.h"

#include <QtCore/QByteArray>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <stop_token>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Connections each opened again as soon as the server closes it, all driven by one thread of
// their own so the program under test has the rest of the machine. Each sends `opening` once
// connected: nothing, or the start of a request head it never ends. With a `hold`, each instead
// keeps its connection that long without reading a byte, whatever the server does meanwhile,
// and then closes it and opens another.
class ReconnectingClients final
{
public:
    ReconnectingClients(quint16 port, int count, QByteArray opening = {},
                        std::chrono::milliseconds hold = std::chrono::milliseconds(0))
        : m_port(port),
          m_opening(std::move(opening)),
          m_hold(hold),
          m_sockets(static_cast<size_t>(count)),
          m_thread([this](const std::stop_token &stop) { run(stop); })
    {
    }

    long connections() const { return m_connections; }

private:
    struct Socket
    {
        int fd = -1;
        bool opened = false; // the opening is sent
        std::chrono::steady_clock::time_point since{};
    };

    void run(const std::stop_token &stop)
    {
        std::vector<pollfd> entries(m_sockets.size());
        while (!stop.stop_requested()) {
            for (size_t i = 0; i < m_sockets.size(); ++i) {
                Socket &socket = m_sockets[i];
                if (socket.fd < 0 && (socket.fd = beginLoopbackConnect(m_port)) >= 0) {
                    socket.opened = m_opening.isEmpty();
                    socket.since = std::chrono::steady_clock::now();
                    ++m_connections;
                }
                // A holding client never reads: it waits for nothing but its time, so it is left
                // out of the poll (a negative descriptor) once its opening is sent.
                const bool waitsForTime = socket.opened && holding();
                entries[i] = pollfd{waitsForTime ? -1 : socket.fd, short(socket.opened ? POLLIN : POLLOUT), 0};
            }
            if (::poll(entries.data(), entries.size(), 20) < 0)
                continue;
            for (size_t i = 0; i < m_sockets.size(); ++i) {
                Socket &socket = m_sockets[i];
                if (socket.fd < 0)
                    continue;
                const short events = entries[i].revents;
                bool closed = holding() ? std::chrono::steady_clock::now() - socket.since >= m_hold
                                        : (events & (POLLHUP | POLLERR)) || (socket.opened && (events & POLLIN));
                if (!closed && !socket.opened && (events & POLLOUT))
                    closed = !(
                        socket.opened = ::send(socket.fd, m_opening.constData(), size_t(m_opening.size()), MSG_NOSIGNAL)
                            == m_opening.size());
                // Readable means closed by the server (or failed): open another at once.
                if (closed) {
                    ::close(socket.fd);
                    socket.fd = -1;
                }
            }
        }
        for (const Socket &socket : m_sockets) {
            if (socket.fd >= 0)
                ::close(socket.fd);
        }
    }

    bool holding() const { return m_hold.count() > 0; }

    quint16 m_port;
    QByteArray m_opening;
    std::chrono::milliseconds m_hold;
    std::vector<Socket> m_sockets;
    std::atomic<long> m_connections{0};
    // Last: its end stops the loop and waits for it before the rest goes.
    std::jthread m_thread;
};
