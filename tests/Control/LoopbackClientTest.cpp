#include "TestSupport/LoopbackClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The control tests' client, where no reply comes: a failure says whether the server closed the
// connection or the wait ran out, and after how long; a reply that arrived while the test process
// was not scheduled is still read.

using namespace std::chrono_literals;

namespace {

// A one-connection server on a port of the kernel's choosing: accepts, reads the request, waits
// `delay` and then does `then` with the connection.
class OneShotServer
{
public:
    OneShotServer(std::chrono::milliseconds delay, std::function<void(int connection)> then)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 1) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, delay, then = std::move(then)] {
            const int connection = ::accept(m_fd, nullptr, nullptr);
            if (connection < 0)
                return;
            char request[4096];
            (void)::recv(connection, request, sizeof request, 0);
            std::this_thread::sleep_for(delay);
            then(connection);
            ::close(connection);
        });
    }
    ~OneShotServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OneShotServer(const OneShotServer &) = delete;
    OneShotServer &operator=(const OneShotServer &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port = 0;
    std::thread m_thread;
};

const QByteArray Request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const QByteArray Reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";

} // namespace

TEST(LoopbackClientTest, AnExchangeWithoutAReplySaysWhetherTheConnectionClosedOrTheWaitRanOut)
{
    {
        OneShotServer closing(100ms, [](int) {});
        ASSERT_NE(closing.port(), 0);
        LoopbackClient client(closing.port(), [] {});
        const LoopbackClient::Reply reply = client.exchange(Request, true, 5s);
        EXPECT_EQ(reply.status, 0);
        EXPECT_TRUE(reply.unanswered.startsWith(QStringLiteral("no HTTP reply: the connection was closed after ")))
            << reply.describe();
        EXPECT_EQ(reply.describe(), reply.unanswered.toStdString());
    }
    {
        // Silent until the client has given up.
        OneShotServer silent(900ms, [](int) {});
        LoopbackClient client(silent.port(), [] {});
        const LoopbackClient::Reply reply = client.exchange(Request, true, 300ms);
        EXPECT_EQ(reply.status, 0);
        EXPECT_TRUE(reply.unanswered.startsWith(QStringLiteral("no HTTP reply: no reply within "))) << reply.describe();
        EXPECT_TRUE(reply.unanswered.contains(QStringLiteral("timed out"))) << reply.describe();
    }
    {
        OneShotServer answering(0ms, [](int connection) { (void)::send(connection, Reply.data(), Reply.size(), 0); });
        LoopbackClient client(answering.port(), [] {});
        const LoopbackClient::Reply reply = client.exchange(Request, true, 5s);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.unanswered.isEmpty()) << reply.describe();
        EXPECT_EQ(reply.describe(), "{}");
    }
}

TEST(LoopbackClientTest, AReplyThatArrivedWhileTheClientWasNotScheduledIsRead)
{
    OneShotServer answering(100ms, [](int connection) { (void)::send(connection, Reply.data(), Reply.size(), 0); });
    ASSERT_NE(answering.port(), 0);
    // The first pump is the send's; the second, in the wait for the reply, stands for a test
    // process left unscheduled past the limit while the reply arrives.
    int pumps = 0;
    LoopbackClient client(answering.port(), [&] {
        if (++pumps == 2)
            std::this_thread::sleep_for(600ms);
    });
    const LoopbackClient::Reply reply = client.exchange(Request, true, 300ms);
    EXPECT_EQ(reply.status, 200) << reply.describe();
}
