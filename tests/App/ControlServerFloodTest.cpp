#include "TestSupport/App/ControlSession.h"
#include "TestSupport/ReconnectingClients.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The built program's control server while clients that never send a byte, or never end their
// request, hold its connections and come back the moment they are closed, as a stuck or hostile
// tool on the same machine does.

using namespace std::chrono_literals;

TEST(ControlServerFloodTest, APromptClientIsServedWhileSilentClientsReconnectAsSoonAsTheyAreClosed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
    ASSERT_EQ(session.request("GET", "/state").status, 200);

    const double cpuBefore = session.process().processorSeconds();
    ASSERT_GE(cpuBefore, 0);
    const auto started = std::chrono::steady_clock::now();
    int answered = 0;
    int asked = 0;
    auto slowest = 0ms;
    long flood = 0;
    {
        ReconnectingClients silent(session.port(), 96);
        std::this_thread::sleep_for(500ms);
        while (std::chrono::steady_clock::now() - started < 10s) {
            const auto sent = std::chrono::steady_clock::now();
            const LoopbackClient::Reply reply = session.request("GET", "/state");
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                    - sent);
            ++asked;
            if (reply.status == 200)
                ++answered;
            slowest = std::max(slowest, took);
            std::this_thread::sleep_for(100ms);
        }
        flood = silent.connections();
    }
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const auto cpu = std::chrono::milliseconds(qint64((session.process().processorSeconds() - cpuBefore) * 1000));
    const double load = static_cast<double>(cpu.count()) / static_cast<double>(wall.count());
    std::printf("flood: %ld silent connections; %d of %d prompt requests answered, slowest %lld ms; "
                "server CPU %lld ms in %lld ms (%.0f %%)\n",
                flood, answered, asked, static_cast<long long>(slowest.count()), static_cast<long long>(cpu.count()),
                static_cast<long long>(wall.count()), 100 * load);

    EXPECT_EQ(answered, asked);
    EXPECT_LT(slowest, 2s);
    // The silent clients cost the server little whatever their number (the sanitizers multiply
    // every instruction several times over).
#ifdef __SANITIZE_ADDRESS__
    EXPECT_LT(load, 0.6);
#else
    EXPECT_LT(load, 0.15);
#endif
    // And once they are gone it serves at once.
    EXPECT_EQ(session.request("GET", "/state").status, 200);
}

namespace {

struct PromptCount
{
    int asked = 0;
    // Answered with 200 within a second.
    int prompt = 0;
    std::chrono::milliseconds slowest{0};
};

// A client that sends its request in one piece, ten times a second for `length`.
PromptCount askPromptly(ControlSession &session, std::chrono::milliseconds length)
{
    const QByteArray request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(session.port())
        + "\r\nX-Tessaryn-Token: " + session.token().toLatin1() + "\r\n\r\n";
    PromptCount count;
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < length) {
        const auto sent = std::chrono::steady_clock::now();
        LoopbackClient client(session.port(), [] {});
        client.send(request);
        client.halfClose();
        const LoopbackClient::Reply reply = LoopbackClient::parse(client.readReply(2s));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                - sent);
        ++count.asked;
        if (reply.status == 200 && took < 1s)
            ++count.prompt;
        count.slowest = std::max(count.slowest, took);
        std::this_thread::sleep_for(100ms);
    }
    return count;
}

} // namespace

// Clients that connect and close again at once, as fast as the server accepts them, spend its
// accepts: with nothing sent, with one byte, or with a whole request sent before the close. A
// client that sends its request in one piece and waits for the reply is still answered, and
// within a second.
TEST(ControlServerFloodTest, APromptClientIsServedWhileOthersConnectSendALittleAndCloseInALoop)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
    ASSERT_EQ(session.request("GET", "/state").status, 200);

    const struct
    {
        const char *name;
        QByteArray sent;
    } cases[] = {
        {"nothing", {}},
        {"one byte", "G"},
        // Without the token, which only the program's own descriptor file holds.
        {"a whole request",
         "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(session.port()) + "\r\n\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop = false;
        std::atomic<long> flood = 0;
        std::thread closer([&] {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(session.port());
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (descriptor < 0)
                    break;
                if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
                    flood.fetch_add(1);
                    if (!c.sent.isEmpty())
                        ::send(descriptor, c.sent.constData(), size_t(c.sent.size()), MSG_NOSIGNAL);
                }
                ::close(descriptor);
                next += 500us;
                std::this_thread::sleep_until(next);
            }
        });
        std::this_thread::sleep_for(500ms);
        const PromptCount count = askPromptly(session, 5s);
        stop = true;
        closer.join();
        std::printf("flood (%s): %ld connections closed at once; %d of %d requests answered within 1 s, "
                    "slowest %lld ms\n",
                    c.name, flood.load(), count.prompt, count.asked, static_cast<long long>(count.slowest.count()));

        EXPECT_GT(flood, 5000) << "the flood did not connect as fast as it meant to";
#ifndef __SANITIZE_ADDRESS__
        // A bound of time, which the sanitizers' several-fold slowdown of every accept says
        // nothing about on a loaded machine: there the flood's code paths are what is checked.
        EXPECT_GE(count.prompt * 10, count.asked * 9) << count.prompt << " of " << count.asked;
#endif
        EXPECT_EQ(session.request("GET", "/state").status, 200);
    }
}

// Many requests at the same moment, more than the server has room for: each is answered, or
// refused with a status that says why, never closed without a word.
TEST(ControlServerFloodTest, FiveHundredSimultaneousRequestsAreEachAnsweredOrRefusedWithAStatus)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
    ASSERT_EQ(session.request("GET", "/state").status, 200);

    const QByteArray request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(session.port())
        + "\r\nX-Tessaryn-Token: " + session.token().toLatin1() + "\r\n\r\n";
    constexpr int Count = 500;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(session.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> sockets;
    std::vector<QByteArray> received(Count);
    for (int i = 0; i < Count; ++i) {
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        sockets.push_back({descriptor, POLLIN, 0});
    }
    for (const pollfd &socket : sockets)
        ASSERT_EQ(::send(socket.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());

    // Every reply read to its end; the bound only tells a server that hangs.
    int open = Count;
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (open > 0 && std::chrono::steady_clock::now() < limit) {
        if (::poll(sockets.data(), sockets.size(), 1000) <= 0)
            continue;
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (sockets[i].fd < 0 || sockets[i].revents == 0)
                continue;
            char bytes[4096];
            const ssize_t got = ::recv(sockets[i].fd, bytes, sizeof bytes, 0);
            if (got > 0) {
                received[i].append(bytes, got);
                continue;
            }
            ::close(sockets[i].fd);
            sockets[i].fd = -1;
            --open;
        }
    }
    for (const pollfd &socket : sockets) {
        if (socket.fd >= 0)
            ::close(socket.fd);
    }
    EXPECT_EQ(open, 0) << "connections the server neither answered nor closed";

    int answered = 0;
    int refused = 0;
    QList<QByteArray> other;
    for (const QByteArray &bytes : received) {
        const LoopbackClient::Reply reply = LoopbackClient::parse(bytes);
        if (reply.status == 200
            && ControlSession::json(reply).value(QStringLiteral("app")) == QStringLiteral("Tessaryn"))
            ++answered;
        else if (reply.status == 503 && reply.headers.contains("retry-after") && !reply.errorMessage().isEmpty())
            ++refused;
        else
            other.append(bytes.left(200));
    }
    std::printf("%d simultaneous requests: %d answered, %d refused as busy, %lld otherwise\n", Count, answered, refused,
                static_cast<long long>(other.size()));
    EXPECT_TRUE(other.isEmpty()) << other.size() << " without a status, the first: \"" << other.value(0).toStdString()
                                 << '"';
    EXPECT_GT(answered, 0);
    EXPECT_EQ(session.request("GET", "/state").status, 200);
}

// Test tools that poll the state flat out neither starve one another nor hold the program when
// it is asked to quit.
TEST(ControlServerFloodTest, EightClientsPollingTheStateAreAllAnsweredAndQuitIsPrompt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
    ASSERT_EQ(session.request("GET", "/state").status, 200);

    const QByteArray request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(session.port())
        + "\r\nX-Tessaryn-Token: " + session.token().toLatin1() + "\r\n\r\n";
    std::atomic<bool> stop = false;
    // Replies stop counting once quit is asked for: from then on connections are refused.
    std::atomic<bool> counting = true;
    std::atomic<int> answered = 0;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([&] {
            while (!stop) {
                LoopbackClient client(session.port(), [] {});
                const LoopbackClient::Reply reply = client.exchange(request);
                if (!counting)
                    continue;
                const bool whole = reply.status == 200
                    && reply.headers.value("content-length").toLongLong() == reply.body.size()
                    && ControlSession::json(reply).value(QStringLiteral("app")) == QStringLiteral("Tessaryn");
                (whole ? answered : wrong).fetch_add(1);
            }
        });
    }
    std::this_thread::sleep_for(2s);
    counting = false;
    const int beforeQuit = answered;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.process().sendSignal(SIGTERM));
    const bool ended = session.process().waitForFinished(10000);
    const auto took = std::chrono::steady_clock::now() - asked;
    stop = true;
    for (std::thread &client : clients)
        client.join();

    EXPECT_GT(beforeQuit, 16) << "every client was answered meanwhile";
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(session.process().exitCode(), 0);
    // Sanitized, the leak check at exit alone takes seconds, clients or none.
#ifdef __SANITIZE_ADDRESS__
    EXPECT_LT(took, 8s) << "quit waited for the control server";
#else
    EXPECT_LT(took, 2s) << "quit waited for the control server";
#endif
}
