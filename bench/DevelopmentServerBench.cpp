#include "Control/DevelopmentServer.h"

#include "BenchStore.h"
#include "Control/DevelopmentHTTP.h"
#include "TestSupport/ByteAndWaitFlood.h"
#include "TestSupport/LoopbackPorts.h"
#include "TestSupport/ReconnectingClients.h"
#include "TestSupport/TricklingClients.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

const QByteArray ServerBenchToken = "0F2B3C4D-1111-4222-8333-444455556666A1B2C3D4-5555-4666-8777-888899990000";

QByteArray typicalHead(quint16 port, const QByteArray &token)
{
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    // One header per line reads as the request a browser sends.
    // clang-format off
    return "GET /state HTTP/1.1\r\n"
           "Host: " + host + "\r\n"
           "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36\r\n"
           "Accept: */*\r\n"
           "Accept-Language: en-GB,en;q=0.9\r\n"
           "Accept-Encoding: gzip, deflate, br\r\n"
           "Referer: http://" + host + "/\r\n"
           "Sec-Fetch-Site: same-origin\r\n"
           "Sec-Fetch-Mode: cors\r\n"
           "Sec-Fetch-Dest: empty\r\n"
           "Cache-Control: no-cache\r\n"
           "X-Tessaryn-Token: " + token + "\r\n"
           "Connection: keep-alive";
    // clang-format on
}

void BM_ParseTypicalHead(benchmark::State &state)
{
    const QByteArray head = typicalHead(8080, ServerBenchToken);
    for (auto _ : state) {
        auto parsed = DevelopmentHTTP::parseHead(head);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * head.size());
}
BENCHMARK(BM_ParseTypicalHead);

void BM_ReadRequestWithAccessRules(benchmark::State &state)
{
    const QByteArray request = typicalHead(8080, ServerBenchToken) + "\r\n\r\n";
    for (auto _ : state) {
        DevelopmentHTTP::RequestReader reader(8080, ServerBenchToken);
        auto result = reader.feed(request, false);
        if (!std::holds_alternative<DevelopmentHTTP::RequestReader::Complete>(result))
            state.SkipWithError("request refused");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ReadRequestWithAccessRules);

// A head that arrives a byte at a time, as a slow client sends it, up to the head limit: the
// reader's time per byte must stay the same whatever the head's length.
void BM_ReadHeadByteByByte(benchmark::State &state)
{
    const QByteArray start = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nX-Pad: ";
    const QByteArray head = start + QByteArray(state.range(0) - start.size() - 4, 'p') + "\r\n\r\n";
    for (auto _ : state) {
        DevelopmentHTTP::RequestReader reader(8080, ServerBenchToken);
        DevelopmentHTTP::RequestReader::Result result;
        for (qsizetype i = 0; i < head.size(); ++i)
            result = reader.feed(QByteArrayView(head).sliced(i, 1), false);
        if (!std::holds_alternative<DevelopmentHTTP::HTTPFailure>(result))
            state.SkipWithError("the head without a token was not refused");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * head.size());
}
BENCHMARK(BM_ReadHeadByteByByte)->Arg(1024)->Arg(16384);

// A started server on a free loopback port with a route that answers at once.
struct LiveServer
{
    LiveServer() : scheduler(clock), paths(BundleInfo(), benchEnvironment(directory))
    {
        port = LoopbackPorts::pick();

        DevelopmentServer::Environment environment;
        environment.scheduler = &scheduler;
        environment.clock = &clock;
        environment.arguments = {QStringLiteral("bench"), QStringLiteral("--control-port"), QString::number(port)};
        environment.paths = &paths;
        server = std::make_unique<DevelopmentServer>(std::move(environment), port);
        server->setRouter([](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                             const DevelopmentServer::RequestHead &, const QByteArray &) {
            s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
        });
        started = !server->start().has_value();
        QCoreApplication::processEvents();
        started = started && server->isStarted();
    }
    ~LiveServer() { server->stop(); }

    QTemporaryDir directory;
    SystemClock clock;
    QtScheduler scheduler;
    Paths paths;
    quint16 port = 0;
    std::unique_ptr<DevelopmentServer> server;
    bool started = false;
};

// One whole exchange per iteration: connect, send, half-close, read the reply to the end.
void BM_TrivialRouteOverLoopback(benchmark::State &state)
{
    LiveServer live;
    if (!live.started) {
        state.SkipWithError("server did not start");
        return;
    }
    const QByteArray request = typicalHead(live.port, live.server->token().toLatin1()) + "\r\n\r\n";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(live.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) != request.size()) {
            ::close(fd);
            state.SkipWithError("connection failed");
            break;
        }
        ::shutdown(fd, SHUT_WR);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        QByteArray reply;
        while (true) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                reply.append(buffer, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        ::close(fd);
        if (!reply.startsWith("HTTP/1.1 200 ")) {
            state.SkipWithError("unexpected reply");
            break;
        }
    }
}
BENCHMARK(BM_TrivialRouteOverLoopback)->UseRealTime();

// One request sent whole on a blocking socket; true when the full 200 reply came within the limit.
bool answeredWithin(quint16 port, const QByteArray &request, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray reply;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) == request.size()) {
        ::shutdown(fd, SHUT_WR);
        while (Clock::now() < deadline) {
            pollfd entry{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (::poll(&entry, 1, std::max<int>(1, int(left.count()))) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, n);
        }
    }
    ::close(fd);
    // Only what came before the deadline was read.
    return reply.startsWith("HTTP/1.1 200 ");
}

// A client that asks on a fixed beat (10 a second) for `length`, on a thread of its own while this
// thread serves: how many it asked and how many were answered within a second.
std::pair<int, int> pacedRequests(quint16 port, const QByteArray &request, std::chrono::milliseconds length)
{
    using namespace std::chrono_literals;
    QEventLoop loop;
    std::atomic<int> asked = 0;
    std::atomic<int> answered = 0;
    std::thread client([&] {
        const auto start = std::chrono::steady_clock::now();
        for (auto beat = start; beat - start < length; beat += 100ms) {
            std::this_thread::sleep_until(beat);
            ++asked;
            if (answeredWithin(port, request, 1s))
                ++answered;
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return {asked, answered};
}

// Processor time of the calling thread, which serves the control server.
std::chrono::nanoseconds serverThreadTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A client that sends its request whole, first alone and then while `flood` (made on the
// server's port) runs: its requests answered within a second under the flood, as a share of
// those without it (promptRatio, to stay at 0.9 or more), and the share of a core the server's
// thread spent meanwhile (serverCoresUnderFlood).
template<typename MakeFlood> void measurePromptRatio(benchmark::State &state, MakeFlood makeFlood)
{
    using namespace std::chrono_literals;
    LiveServer live;
    if (!live.started) {
        state.SkipWithError("server did not start");
        return;
    }
    const QByteArray request = typicalHead(live.port, live.server->token().toLatin1()) + "\r\n\r\n";
    std::pair<int, int> calm;
    std::pair<int, int> flooded;
    long floodConnections = 0;
    std::chrono::nanoseconds floodCpu{0};
    std::chrono::nanoseconds floodWall{0};
    for (auto _ : state) {
        const auto [calmAsked, calmAnswered] = pacedRequests(live.port, request, 3s);
        calm.first += calmAsked;
        calm.second += calmAnswered;
        auto flood = makeFlood(live.port);
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        const auto cpuBefore = serverThreadTime();
        const auto wallBefore = std::chrono::steady_clock::now();
        const auto [asked, answered] = pacedRequests(live.port, request, 3s);
        floodCpu += serverThreadTime() - cpuBefore;
        floodWall += std::chrono::steady_clock::now() - wallBefore;
        flooded.first += asked;
        flooded.second += answered;
        floodConnections += flood->connections();
    }
    const auto share = [](std::pair<int, int> counts) {
        return counts.first ? static_cast<double>(counts.second) / counts.first : 0.0;
    };
    state.counters["calmAnsweredWithinSecond"] = share(calm);
    state.counters["floodAnsweredWithinSecond"] = share(flooded);
    state.counters["promptRatio"] = share(calm) > 0 ? share(flooded) / share(calm) : 0.0;
    state.counters["serverCoresUnderFlood"] = floodWall.count()
        ? static_cast<double>(floodCpu.count()) / static_cast<double>(floodWall.count())
        : 0.0;
    state.counters["floodConnectionsPerSecond"] = benchmark::Counter(static_cast<double>(floodConnections)
                                                                     / (3.3 * static_cast<double>(state.iterations())));
}

// 75 clients that send the start of a head and reconnect as soon as they are dropped.
void BM_PromptClientAmidReconnectingSlowClients(benchmark::State &state)
{
    measurePromptRatio(state, [](quint16 port) {
        const QByteArray opening = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        return std::make_unique<ReconnectingClients>(port, 75, opening);
    });
}
BENCHMARK(BM_PromptClientAmidReconnectingSlowClients)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// 40 clients without the token that send a whole request, are refused, read nothing, hold their
// connection 2.2 s and reconnect: answered connections that linger.
void BM_PromptClientAmidLingeringAnsweredClients(benchmark::State &state)
{
    using namespace std::chrono_literals;
    measurePromptRatio(state, [](quint16 port) {
        const QByteArray request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        return std::make_unique<ReconnectingClients>(port, 40, request, 2200ms);
    });
}
BENCHMARK(BM_PromptClientAmidLingeringAnsweredClients)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// A thousand clients a second that send one byte and wait until the server ends their
// connection: each is looked at and, once the waiting room is full, refused, without spending the
// budget or the slots of clients that send their requests whole.
void BM_PromptClientAmidByteAndWaitFlood(benchmark::State &state)
{
    measurePromptRatio(state, [](quint16 port) { return std::make_unique<ByteAndWaitFlood>(port, 1000); });
}
BENCHMARK(BM_PromptClientAmidByteAndWaitFlood)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// 75 clients that send a head one byte every two seconds and reconnect as soon as they are dropped.
void BM_PromptClientAmidTricklingClients(benchmark::State &state)
{
    using namespace std::chrono_literals;
    measurePromptRatio(state, [](quint16 port) {
        const QByteArray head = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        return std::make_unique<TricklingClients>(port, 75, head, 2000ms);
    });
}
BENCHMARK(BM_PromptClientAmidTricklingClients)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Clients that connect, send `sent` and close at once, `perSecond` a second on a thread of their own.
class SendAndCloseFlood final
{
public:
    SendAndCloseFlood(quint16 port, QByteArray sent, int perSecond)
        : m_thread([this, port, sent = std::move(sent), perSecond] {
              sockaddr_in address{};
              address.sin_family = AF_INET;
              address.sin_port = htons(port);
              address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
              const auto beat = std::chrono::microseconds(1000000 / perSecond);
              auto next = std::chrono::steady_clock::now();
              while (!m_stop) {
                  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                  if (fd < 0)
                      break;
                  if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
                      ++m_connections;
                      if (!sent.isEmpty())
                          ::send(fd, sent.constData(), static_cast<size_t>(sent.size()), MSG_NOSIGNAL);
                  }
                  ::close(fd);
                  next += beat;
                  std::this_thread::sleep_until(next);
              }
          })
    {
    }
    ~SendAndCloseFlood()
    {
        m_stop = true;
        m_thread.join();
    }
    SendAndCloseFlood(const SendAndCloseFlood &) = delete;
    SendAndCloseFlood &operator=(const SendAndCloseFlood &) = delete;
    long connections() const { return m_connections; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<long> m_connections = 0;
    std::thread m_thread;
};

// A thousand clients a second that send one byte and close: each has said all it will, and is
// answered and let go without spending the accepts of clients that wait for their replies.
void BM_PromptClientAmidOneByteThenCloseFlood(benchmark::State &state)
{
    measurePromptRatio(state, [](quint16 port) { return std::make_unique<SendAndCloseFlood>(port, "G", 1000); });
}
BENCHMARK(BM_PromptClientAmidOneByteThenCloseFlood)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// An idle server must not wake the process. Each 100 ms round wakes for the timer that ends it
// and on entering the loop; with the server (argument 1) the count must equal the baseline (0).
void BM_IdleServerWakeups(benchmark::State &state)
{
    std::unique_ptr<LiveServer> live;
    if (state.range(0) != 0) {
        live = std::make_unique<LiveServer>();
        if (!live->started) {
            state.SkipWithError("server did not start");
            return;
        }
    }
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    int wakeups = 0;
    QObject counter;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &counter, [&] { ++wakeups; });
    int rounds = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        ++rounds;
    }
    state.counters["wakeupsPerIdle100ms"] = rounds ? static_cast<double>(wakeups) / rounds : 0.0;
}
BENCHMARK(BM_IdleServerWakeups)->Arg(0)->Arg(1)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
