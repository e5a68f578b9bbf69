#pragma once

#include "TestSupport/LoopbackConnect.h"

#include <QtCore/QByteArray>

#include <atomic>
#include <chrono>
#include <deque>
#include <stop_token>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

// Clients that connect `perSecond` times a second, each sending `opening` (one byte unless
// given) as soon as it is connected and then waiting, reading nothing, until the server ends the
// connection (with a reply or without) or `patience` passes: a hostile or stuck tool that spends
// the server's accepts without ever finishing a request. One thread of their own drives them all.
class ByteAndWaitFlood final
{
public:
    ByteAndWaitFlood(quint16 port, int perSecond, std::chrono::milliseconds patience = std::chrono::milliseconds(10000),
                     QByteArray opening = "G")
        : m_port(port),
          m_beat(std::chrono::microseconds(1000000 / perSecond)),
          m_patience(patience),
          m_opening(std::move(opening)),
          m_thread([this](const std::stop_token &stop) { run(stop); })
    {
    }

    // Connections that were made and sent their opening.
    long connections() const { return m_connections; }
    // Of those, the ones the server ended before their patience ran out.
    long endedByServer() const { return m_ended; }

private:
    using Clock = std::chrono::steady_clock;

    struct Open
    {
        Clock::time_point since;
        bool sent = false;
    };

    void run(const std::stop_token &stop)
    {
        const int poller = ::epoll_create1(EPOLL_CLOEXEC);
        if (poller < 0)
            return;
        std::unordered_map<int, Open> open;
        std::deque<std::pair<int, Clock::time_point>> byAge;
        const auto forget = [&](int fd) {
            open.erase(fd);
            ::close(fd);
        };
        auto next = Clock::now();
        epoll_event events[256];
        while (!stop.stop_requested()) {
            auto now = Clock::now();
            // A thread held up by a loaded machine does not make up for the time it lost in a burst.
            if (now - next > std::chrono::milliseconds(100))
                next = now;
            for (; next <= now; next += m_beat) {
                const int fd = beginLoopbackConnect(m_port);
                if (fd < 0)
                    continue;
                epoll_event wanted{};
                wanted.events = EPOLLOUT;
                wanted.data.fd = fd;
                ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &wanted);
                open[fd] = Open{now, false};
                byAge.emplace_back(fd, now);
            }
            for (; !byAge.empty() && now - byAge.front().second >= m_patience; byAge.pop_front()) {
                const auto found = open.find(byAge.front().first);
                if (found != open.end() && found->second.since == byAge.front().second)
                    forget(found->first);
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            const int ready = ::epoll_wait(poller, events, 256,
                                           int(std::max<long>(0, std::min<long>(wait.count(), 1))));
            for (int i = 0; i < ready; ++i) {
                const int fd = events[i].data.fd;
                const auto found = open.find(fd);
                if (found == open.end())
                    continue;
                Open &socket = found->second;
                const bool failed = (events[i].events & (EPOLLERR | EPOLLHUP)) != 0;
                if (!socket.sent && !failed && (events[i].events & EPOLLOUT)) {
                    if (::send(fd, m_opening.constData(), size_t(m_opening.size()), MSG_NOSIGNAL) != m_opening.size()) {
                        forget(fd);
                        continue;
                    }
                    socket.sent = true;
                    ++m_connections;
                    epoll_event wanted{};
                    wanted.events = EPOLLIN | EPOLLRDHUP;
                    wanted.data.fd = fd;
                    ::epoll_ctl(poller, EPOLL_CTL_MOD, fd, &wanted);
                    continue;
                }
                // Anything the server says, or its end, ends the wait.
                if (socket.sent)
                    ++m_ended;
                forget(fd);
            }
        }
        for (const auto &entry : open)
            ::close(entry.first);
        ::close(poller);
    }

    quint16 m_port;
    std::chrono::microseconds m_beat;
    std::chrono::milliseconds m_patience;
    QByteArray m_opening;
    std::atomic<long> m_connections{0};
    std::atomic<long> m_ended{0};
    // Last: its end stops the loop and waits for it before the rest goes.
    std::jthread m_thread;
};
