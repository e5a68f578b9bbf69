#include "Base/Paths.h"
#include "Control/DevelopmentRoutes.h"
#include "TestSupport/ControlServers.h"
#include "TestSupport/LeavesWithoutWaiting.h"
#include "TestSupport/LoopbackClient.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The server and its routes on the real clock and timers, polled by clients on threads of their
// own as test tools do. Reading the state costs the main thread two milliseconds, as the
// application's own snapshot can.
class DevelopmentStatePollingTest : public ::testing::Test
{
protected:
    static constexpr int Clients = 8;

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_paths = ControlServers::pathsUnder(m_root.path());
        m_routes = std::make_unique<DevelopmentRoutes>(
            [this]() -> std::optional<QJsonObject> {
                ++m_snapshots;
                const auto until = std::chrono::steady_clock::now() + 2ms;
                while (std::chrono::steady_clock::now() < until) { }
                return m_state;
            },
            [](const QString &, const QJsonObject &) { return std::optional<DevelopmentServer::ControlError>(); });
        QString why;
        m_server = ControlServers::listeningOnSomePort(
            m_scheduler, m_clock, *m_paths, [this](DevelopmentServer &server) { m_routes->install(server); },
            [] { run(50ms); }, &m_port, &why);
        ASSERT_NE(m_port, 0) << why.toStdString();
        ASSERT_TRUE(m_server->isStarted());
        m_request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
            + "\r\nX-Tessaryn-Token: " + m_server->token().toLatin1() + "\r\n\r\n";
    }

    void TearDown() override
    {
        stopClients();
        if (m_server)
            m_server->stop();
        m_routes.reset();
        m_server.reset();
        run(10ms);
    }

    // Runs the main thread's event loop for a while, or until the condition holds.
    static void run(std::chrono::milliseconds limit, const std::function<bool()> &done = nullptr)
    {
        QEventLoop loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        QTimer check;
        if (done) {
            QObject::connect(&check, &QTimer::timeout, &loop, [&] {
                if (done())
                    loop.quit();
            });
            check.start(2);
        }
        if (!(done && done()))
            loop.exec();
    }

    // Clients that each send one request after the other until stopped or `each` are answered.
    void startClients(int each = 0)
    {
        for (int i = 0; i < Clients; ++i) {
            ++m_running;
            m_clients.emplace_back([this, each] {
                for (int n = 0; !m_stop && (each == 0 || n < each); ++n) {
                    LoopbackClient client(m_port, [] {});
                    const LoopbackClient::Reply reply = client.exchange(m_request);
                    const bool right = reply.status == 200
                        && reply.headers.value("content-length").toLongLong() == reply.body.size()
                        && QJsonDocument::fromJson(reply.body).object() == m_state;
                    (right ? m_answered : m_wrong).fetch_add(1);
                }
                --m_running;
            });
        }
    }

    void stopClients()
    {
        m_stop = true;
        run(10s, [this] { return m_running == 0; });
        for (std::thread &client : m_clients)
            client.join();
        m_clients.clear();
    }

    SystemClock m_clock;
    QtScheduler m_scheduler{m_clock};
    QTemporaryDir m_root;
    std::unique_ptr<Paths> m_paths;
    quint16 m_port = 0;
    std::unique_ptr<DevelopmentServer> m_server;
    std::unique_ptr<DevelopmentRoutes> m_routes;
    QByteArray m_request;
    const QJsonObject m_state{{QStringLiteral("controlProtocol"), 1},
                              {QStringLiteral("media"), QJsonObject{{QStringLiteral("title"), QString(4000, u'x')}}}};
    int m_snapshots = 0;
    std::vector<std::thread> m_clients;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_running = 0;
    std::atomic<int> m_answered = 0;
    std::atomic<int> m_wrong = 0;
};

} // namespace

TEST_F(DevelopmentStatePollingTest, ConcurrentClientsEachGetACompleteAndCorrectAnswer)
{
    constexpr int Each = 25;
    startClients(Each);
    run(60s, [this] { return m_running == 0; });
    EXPECT_EQ(m_answered, Clients * Each);
    EXPECT_EQ(m_wrong, 0);
    // Requests that arrive together share a snapshot; never more snapshots than requests.
    EXPECT_LE(m_snapshots, Clients * Each);
    EXPECT_GE(m_snapshots, 1);
}

// A timer on the main thread stands for the panel's frames: polling clients must not stretch it.
TEST_F(DevelopmentStatePollingTest, TheMainThreadKeepsItsCadenceWhileClientsPollFlatOut)
{
    // The 90th percentile of the gaps between the timer's ticks over a while.
    const auto cadence = [](std::chrono::milliseconds span) {
        std::vector<double> gaps;
        std::optional<std::chrono::steady_clock::time_point> last;
        QTimer frame;
        frame.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frame, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            if (last)
                gaps.push_back(std::chrono::duration<double, std::milli>(now - *last).count());
            last = now;
        });
        frame.start(16);
        run(span);
        frame.stop();
        std::sort(gaps.begin(), gaps.end());
        return gaps.size() > 20 ? std::optional(gaps[gaps.size() * 9 / 10]) : std::nullopt;
    };
    // What this machine gives the timer with nothing polling: a machine busy with other work
    // stretches both alike.
    const std::optional<double> quiet = cadence(700ms);
    ASSERT_TRUE(quiet.has_value());
    startClients();
    run(200ms);
    const std::optional<double> polled = cadence(1500ms);
    const int answered = m_answered;
    stopClients();

    ASSERT_TRUE(polled.has_value());
    // The sanitizers multiply the cost of every connection several times over; there the bound
    // catches a main thread held for whole frames at a time.
#ifdef __SANITIZE_ADDRESS__
    constexpr double Bound = 60.0;
#else
    constexpr double Bound = 20.0;
#endif
    EXPECT_LE(*polled, std::max(Bound, *quiet * 1.25))
        << "frame gaps stretched while clients polled (" << *quiet << " ms without them)";
    EXPECT_GT(answered, 50) << "the clients were served meanwhile";
    EXPECT_EQ(m_wrong, 0);
}

TEST_F(DevelopmentStatePollingTest, StoppingWithClientsPollingIsPrompt)
{
    startClients();
    run(500ms, [this] { return m_answered > 20; });
    // Stopping waits for no client, though they go on polling until told to stop.
    const auto stop = [this] {
        m_server->stop();
        m_routes.reset();
        m_server.reset();
    };
    EXPECT_TRUE(leavesWithoutWaiting(stop, [this] { m_stop = true; })) << "stopping waited for the clients";
    // Every client's connection ends; none hangs on a reply that will never come.
    m_stop = true;
    run(5s, [this] { return m_running == 0; });
    EXPECT_EQ(m_running, 0);
}
