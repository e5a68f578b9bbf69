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

// Clients that each send `head` one byte every `interval`, the first as soon as they are
// connected, and connect again the moment the server ends their connection (with a reply or
// without): slow or hostile tools that never finish a request in time. One thread of their own
// drives them all.
class TricklingClients final
{
public:
    TricklingClients(quint16 port, int count, QByteArray head, std::chrono::milliseconds interval)
        : m_port(port),
          m_head(std::move(head)),
          m_interval(interval),
          m_sockets(static_cast<size_t>(count)),
          m_thread([this](const std::stop_token &stop) { run(stop); })
    {
    }

    long connections() const { return m_connections; }

private:
    using Clock = std::chrono::steady_clock;

    struct Socket
    {
        int fd = -1;
        bool connected = false;
        qsizetype sent = 0;
        Clock::time_point next{};
    };

    void run(const std::stop_token &stop)
    {
        std::vector<pollfd> entries(m_sockets.size());
        while (!stop.stop_requested()) {
            for (size_t i = 0; i < m_sockets.size(); ++i) {
                Socket &socket = m_sockets[i];
                if (socket.fd < 0 && (socket.fd = beginLoopbackConnect(m_port)) >= 0) {
                    socket = Socket{socket.fd, false, 0, Clock::now()};
                    ++m_connections;
                }
                entries[i] = pollfd{socket.fd, short(socket.connected ? POLLIN : POLLOUT), 0};
            }
            if (::poll(entries.data(), entries.size(), 20) < 0)
                continue;
            const auto now = Clock::now();
            for (size_t i = 0; i < m_sockets.size(); ++i) {
                Socket &socket = m_sockets[i];
                if (socket.fd < 0)
                    continue;
                const short events = entries[i].revents;
                bool ended = (events & (POLLHUP | POLLERR)) || (socket.connected && (events & POLLIN));
                if (!ended && !socket.connected && (events & POLLOUT)) {
                    socket.connected = true;
                    socket.next = now;
                }
                if (!ended && socket.connected && socket.sent < m_head.size() && now >= socket.next) {
                    ended = ::send(socket.fd, m_head.constData() + socket.sent, 1, MSG_NOSIGNAL) != 1;
                    ++socket.sent;
                    socket.next += m_interval;
                }
                if (ended) {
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

    quint16 m_port;
    QByteArray m_head;
    std::chrono::milliseconds m_interval;
    std::vector<Socket> m_sockets;
    std::atomic<long> m_connections{0};
    // Last: its end stops the loop and waits for it before the rest goes.
    std::jthread m_thread;
};
