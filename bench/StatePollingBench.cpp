#include "BenchPanel.h"
#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentServer.h"
#include "TestSupport/LoopbackPorts.h"
#include "Ui/Control/DevelopmentWindows.h"
#include "Ui/Media/AudioBars.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// "/state" polled flat out by eight clients on threads of their own while the panel plays a
// track and animates, on the real clock and timers: what the polling costs the panel. The frame
// beat the views' animations keep runs beside it; its gaps are the figures a user sees as
// stutter. The off-screen platform paints into memory.

namespace {

using WallClock = std::chrono::steady_clock;

// The demo track playing in the collapsed panel, served by the control server with the
// application's own snapshot, windows and motion searches.
struct PolledPanel
{
    PolledPanel()
    {
        if (!playing.ready())
            return;
        port = LoopbackPorts::pick();

        DevelopmentServer::Environment environment;
        environment.scheduler = &playing.bench.scheduler;
        environment.clock = &playing.bench.clock;
        environment.arguments = {QStringLiteral("bench"), QStringLiteral("--control-port"), QString::number(port)};
        environment.paths = &playing.bench.paths;
        server = std::make_unique<DevelopmentServer>(std::move(environment), port);
        control = std::make_unique<DevelopmentControl>(*server, playing.bench.store, nullptr, BundleInfo(),
                                                       playing.bench.paths.dataDirectory());
        control->setWindows(&DevelopmentWindows::visible);
        control->motion().setSearch(DevelopmentMotion::Kind::playbackIndicator, &AudioBars::motionSnapshots);
        started = !server->start().has_value();
        runFor(100);
        started = started && server->isStarted() && bars() && bars()->isAnimating();
    }
    ~PolledPanel()
    {
        control.reset();
        if (server)
            server->stop();
    }

    AudioBars *bars() const { return playing.bars(); }

    PlayingPanel playing;
    quint16 port = 0;
    std::unique_ptr<DevelopmentServer> server;
    std::unique_ptr<DevelopmentControl> control;
    bool started = false;
};

// One client: a whole exchange after the other until told to stop; counts complete 200 replies.
void pollState(quint16 port, const QByteArray &request, const std::atomic<bool> &stop, std::atomic<int> &answered,
               std::atomic<int> &failed, std::atomic<int> &running)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<char> buffer(1 << 16);
    while (!stop.load()) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        QByteArray reply;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) == request.size()) {
            ::shutdown(fd, SHUT_WR);
            ssize_t got = 0;
            while ((got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0)
                reply.append(buffer.data(), got);
        }
        ::close(fd);
        const qsizetype blank = reply.indexOf("\r\n\r\n");
        // A complete answer: the status and as many body bytes as its head announced.
        const qsizetype lengthAt = reply.indexOf("Content-Length: ");
        const bool complete = reply.startsWith("HTTP/1.1 200 ") && blank > 0 && lengthAt > 0
            && reply.size() - blank - 4
                == reply.mid(lengthAt + 16, reply.indexOf('\r', lengthAt) - lengthAt - 16).toLongLong();
        (complete ? answered : failed).fetch_add(1);
    }
    running.fetch_sub(1);
}

// One hostile client: a request head that never ends, sent in small pieces with short pauses so
// that each piece arrives on its own, over and over, each time on a new connection once the server
// refuses the head or closes it. What it costs the main thread is what a client can take from the
// panel by sending slowly.
void floodHead(quint16 port, const std::atomic<bool> &stop, std::atomic<int> &running)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray start = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nX-Pad: ";
    const QByteArray piece(16, 'a');
    while (!stop.load()) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::send(fd, start.constData(), static_cast<size_t>(start.size()), MSG_NOSIGNAL) == start.size()) {
            // Up to twice the head limit; the server refuses or closes well before.
            for (int sent = 0; sent < 32768 && !stop.load(); sent += static_cast<int>(piece.size())) {
                if (::send(fd, piece.constData(), static_cast<size_t>(piece.size()), MSG_NOSIGNAL) != piece.size())
                    break;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        ::close(fd);
    }
    running.fetch_sub(1);
}

// CPU time of the calling thread so far: here the main thread, which the panel and the server share.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size())))];
}

// Each iteration is two seconds of eight clients polling (the first argument); 0 runs the same
// without clients, the panel's own cadence to compare with. The second argument adds clients that
// send endless heads slowly (floodHead) beside them.
void BM_StatePollingWhileAnimating(benchmark::State &state)
{
    PolledPanel panel;
    if (!panel.started) {
        state.SkipWithError("no server or no animating panel");
        return;
    }
    const int clients = static_cast<int>(state.range(0));
    const int flooders = static_cast<int>(state.range(1));
    const QByteArray request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(panel.port)
        + "\r\nX-Tessaryn-Token: " + panel.server->token().toLatin1() + "\r\n\r\n";

    std::vector<double> gaps;
    std::optional<WallClock::time_point> lastBeat;
    bool measuring = false;
    ScheduledTask beat = panel.playing.bench.scheduler.everyFrame([&] {
        const WallClock::time_point now = WallClock::now();
        if (!measuring)
            return;
        if (lastBeat)
            gaps.push_back(std::chrono::duration<double, std::milli>(now - *lastBeat).count());
        lastBeat = now;
    });
    std::atomic<int> answered = 0;
    std::atomic<int> failed = 0;
    double seconds = 0;
    int requests = 0;
    double mainCpu = 0;
    for (auto _ : state) {
        std::atomic<bool> stop = false;
        std::atomic<int> running = clients + flooders;
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back(pollState, panel.port, std::cref(request), std::cref(stop), std::ref(answered),
                                 std::ref(failed), std::ref(running));
        for (int i = 0; i < flooders; ++i)
            threads.emplace_back(floodHead, panel.port, std::cref(stop), std::ref(running));
        lastBeat.reset();
        measuring = true;
        const int before = answered.load();
        const WallClock::time_point start = WallClock::now();
        const double cpuBefore = threadCpuMilliseconds();
        runFor(2000);
        mainCpu += threadCpuMilliseconds() - cpuBefore;
        seconds += std::chrono::duration<double>(WallClock::now() - start).count();
        requests += answered.load() - before;
        measuring = false;
        stop = true;
        // The clients finish their last exchange while the loop keeps serving.
        runUntil([&] { return running.load() == 0; }, 5000);
        for (std::thread &thread : threads)
            thread.join();
    }
    beat.cancel();
    state.counters["frame_gap_p50_ms"] = percentile(gaps, 0.50);
    state.counters["frame_gap_p90_ms"] = percentile(gaps, 0.90);
    state.counters["frame_gap_p99_ms"] = percentile(gaps, 0.99);
    state.counters["requests_per_s"] = seconds > 0 ? requests / seconds : 0;
    state.counters["main_thread_cpu_pct"] = seconds > 0 ? mainCpu / seconds / 10 : 0;
    state.counters["failed"] = failed.load();
}
BENCHMARK(BM_StatePollingWhileAnimating)
    ->Args({0, 0})
    ->Args({8, 0})
    ->Args({8, 4})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
