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

// Clients that send the start of a head and reconnect the moment they are dropped spend the
// server's accepts as fast as it makes them; a client that sends its request in one piece is
// still answered, and within a second.
TEST(ControlServerFloodTest, APromptClientIsServedWhileClientsThatNeverEndTheirHeadReconnect)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
    ASSERT_EQ(session.request("GET", "/state").status, 200);

    PromptCount count;
    long flood = 0;
    {
        ReconnectingClients slow(session.port(), 75,
                                 "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(session.port())
                                     + "\r\n");
        std::this_thread::sleep_for(500ms);
        count = askPromptly(session, 6s);
        flood = slow.connections();
    }
    std::printf("flood: %ld connections that never end their head; %d of %d requests answered within 1 s, "
                "slowest %lld ms\n",
                flood, count.prompt, count.asked, static_cast<long long>(count.slowest.count()));
    RecordProperty("answeredWithinSecondPercent", 100 * count.prompt / std::max(count.asked, 1));

    EXPECT_GT(flood, 1000) << "the flood did not reconnect as fast as it was dropped";
    EXPECT_GE(count.prompt * 10, count.asked * 9) << count.prompt << " of " << count.asked;
    EXPECT_EQ(session.request("GET", "/state").status, 200);
}

// Clients without the token send what they send in one piece, are answered (refused), read
// nothing, hold their connection a while and come back: an answered connection that lingers
// gives way to a newcomer, so the client with the token is still answered within a second. Bytes
// no request begins with are refused at once.
TEST(ControlServerFloodTest, APromptClientIsServedWhileAnsweredClientsLingerAndReconnect)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
    ASSERT_EQ(session.request("GET", "/state").status, 200);

    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(session.port()) + "\r\n";
    const QByteArray tokenless = "GET /state HTTP/1.1\r\n" + host + "\r\n";
    // The start of a TLS handshake, as a client that takes the port for HTTPS sends it.
    QByteArray handshake = QByteArray::fromHex("1603010200010001fc0303");
    for (int i = 0; handshake.size() < 517; ++i)
        handshake += char(i * 37 + 11);
    struct Flood
    {
        const char *name;
        int clients;
        QByteArray sent;
        // 0: each comes back as soon as it is closed.
        std::chrono::milliseconds hold = 2200ms;
    };
    const QList<Flood> floods{
        {"40 clients sending a whole request", 40, tokenless},
        {"75 clients sending a whole request", 75, tokenless},
        {"40 clients sending a 20 KB header", 40,
         "GET /state HTTP/1.1\r\n" + host + "X-Pad: " + QByteArray(20 * 1024, 'p') + "\r\n\r\n"},
        {"40 clients sending pipelined requests", 40, tokenless.repeated(8)},
        {"75 clients sending TLS handshakes and holding on", 75, handshake},
        {"75 clients sending TLS handshakes and coming back when closed", 75, handshake, 0ms},
    };
    for (const Flood &f : floods) {
        PromptCount count;
        long flood = 0;
        {
            ReconnectingClients lingering(session.port(), f.clients, f.sent, f.hold);
            std::this_thread::sleep_for(500ms);
            count = askPromptly(session, 4s);
            flood = lingering.connections();
        }
        std::printf("%s: %ld connections; %d of %d requests answered within 1 s, slowest %lld ms\n", f.name, flood,
                    count.prompt, count.asked, static_cast<long long>(count.slowest.count()));
        EXPECT_GE(flood, f.clients) << f.name;
        EXPECT_GE(count.prompt * 10, count.asked * 9) << f.name << ": " << count.prompt << " of " << count.asked;
    }
    EXPECT_EQ(session.request("GET", "/state").status, 200);
}

// One thread of one process connecting and closing at once, about two thousand times a second: the
// connections it leaves behind are already closed when the server comes to them and cost it none
// of its accepts, so a client that sends its request in one piece is answered within a second.
TEST(ControlServerFloodTest, APromptClientIsServedWhileAnotherConnectsAndClosesInALoop)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ControlSession session(root.path());
    ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
    ASSERT_EQ(session.request("GET", "/state").status, 200);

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
            if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                flood.fetch_add(1);
            ::close(descriptor);
            next += 500us;
            std::this_thread::sleep_until(next);
        }
    });
    std::this_thread::sleep_for(500ms);
    const PromptCount count = askPromptly(session, 5s);
    stop = true;
    closer.join();
    std::printf("flood: %ld connections closed at once; %d of %d requests answered within 1 s, slowest %lld ms\n",
                flood.load(), count.prompt, count.asked, static_cast<long long>(count.slowest.count()));
    RecordProperty("answeredWithinSecondPercent", 100 * count.prompt / std::max(count.asked, 1));

    EXPECT_GT(flood, 5000) << "the flood did not connect as fast as it meant to";
    EXPECT_GE(count.prompt * 10, count.asked * 9) << count.prompt << " of " << count.asked;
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
