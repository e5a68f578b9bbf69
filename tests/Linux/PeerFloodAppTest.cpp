#include "DesktopHostAppTest.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/ByteAndWaitFlood.h"
#include "TestSupport/TricklingClients.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The built program on the desktop host while a system service floods it (tests/fixtures/dbus/
// flood_peer.py on a private system bus): BlueZ adding a thousand connected devices a second and
// removing them all at the end, logind locking and unlocking the session five hundred times a
// second; and a player on a private session bus changing its cover fifty times a second. The
// control server answers throughout, and the program is back at rest soon after the flood ends.

namespace {

const QString FloodInterface = QStringLiteral("org.tessaryn.FloodPeer");

class PeerFloodAppTest : public PrivateSystemBusAppTest
{
protected:
    void SetUp() override
    {
        PrivateSystemBusAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_system = QDBusConnection::connectToBus(m_systemBus->address, QStringLiteral("flood-test"));
        ASSERT_TRUE(m_system.isConnected());
    }

    void TearDown() override
    {
        m_session.reset();
        if (m_peer.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_peer.processId()), SIGTERM);
            m_peer.waitForFinished(5000);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("flood-test"));
        QDBusConnection::disconnectFromBus(QStringLiteral("flood-session"));
        PrivateSystemBusAppTest::TearDown();
    }

    // The stand-in of `kind` ("bluez" or "logind") on the private system bus, once it owns `name`;
    // "mpris" goes on the session bus `sessionBus` and takes the folder of its covers.
    void startPeer(const QString &kind, const QString &name, const QStringList &arguments = {},
                   const QString &sessionBus = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBus->address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           sessionBus.isEmpty() ? QStringLiteral("disabled:") : sessionBus);
        m_peer.setProcessEnvironment(environment);
        m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_peer.setStandardOutputFile(QProcess::nullDevice());
        m_peer.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{Fixtures::path(QStringLiteral("dbus/flood_peer.py")), kind} + arguments);
        ASSERT_TRUE(m_peer.waitForStarted(5000));
        if (!sessionBus.isEmpty())
            m_system = QDBusConnection::connectToBus(sessionBus, QStringLiteral("flood-session"));
        ASSERT_TRUE(
            AppProcess::waitUntil([&] { return m_system.interface()->isServiceRegistered(name).value(); }, 10000));
        m_service = name;
    }

    void startApp()
    {
        ASSERT_TRUE(startOnDesktopHost({QStringLiteral("disabled:"), m_systemBus->address, QStringLiteral("flood")}));
    }

    QDBusMessage callPeer(const QString &path, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, FloodInterface, method);
        message.setArguments(arguments);
        return m_system.call(message, QDBus::Block, 5000);
    }

    QJsonObject system() { return m_session->state().value(QStringLiteral("system")).toObject(); }

    struct Ride
    {
        // The slowest answer to /state, during the flood and after it: recorded, not bounded. A
        // program the flood holds up leaves requests unanswered; how fast it takes a flood is
        // measured in bench/.
        qint64 longestMs = 0;
        int unanswered = 0;      // requests that got no state
        double restCores = -1;   // processor use once settled, in cores
        QList<QJsonObject> seen; // the system states read during the flood
    };

    // Floods at `rate` for `seconds` while /state is read every 0.2 s, then 5 s more; then the
    // processor use over 2 s without requests.
    Ride ride(const QString &path, quint32 rate, double seconds)
    {
        Ride ride;
        const QDBusMessage started = callPeer(path, QStringLiteral("Flood"), {rate, seconds});
        EXPECT_EQ(started.type(), QDBusMessage::ReplyMessage) << started.errorMessage().toStdString();
        QElapsedTimer flood;
        flood.start();
        const auto poll = [&] {
            QElapsedTimer answer;
            answer.start();
            const QJsonObject state = m_session->state();
            ride.longestMs = std::max(ride.longestMs, answer.elapsed());
            if (state.isEmpty())
                ++ride.unanswered;
            else
                ride.seen.append(state.value(QStringLiteral("system")).toObject());
            QTest::qWait(200);
        };
        const auto flooding = [&] {
            const QDBusMessage reply = callPeer(path, QStringLiteral("Flooding"));
            return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
        };
        while (flooding() && flood.elapsed() < (seconds + 20) * 1000)
            poll();
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 5000)
            poll();
        const double before = m_session->process().processorSeconds();
        QTest::qWait(2000);
        ride.restCores = (m_session->process().processorSeconds() - before) / 2.0;
        return ride;
    }

    QDBusConnection m_system{QString()};
    QProcess m_peer;
    QString m_service;
};

} // namespace

TEST_F(PeerFloodAppTest, AThousandBluezDevicesASecondLeaveTheProgramAnsweringAndItSettlesAfter)
{
    startPeer(QStringLiteral("bluez"), QStringLiteral("org.bluez"));
    startApp();
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            return system().value(QStringLiteral("bluetoothAvailable")).toBool()
                && service(QStringLiteral("bluetooth")).value(QStringLiteral("detail")).toString()
                == QStringLiteral("hci0");
        },
        15000));

    const Ride ride = this->ride(QStringLiteral("/"), 1000, 10);
    EXPECT_EQ(ride.unanswered, 0);
    EXPECT_LT(ride.restCores, 0.1);
    // The flood reached the panel: connected devices with their batteries came and went.
    const bool devices = std::any_of(ride.seen.cbegin(), ride.seen.cend(), [](const QJsonObject &s) {
        return !s.value(QStringLiteral("bluetoothDevices")).toArray().isEmpty()
            && !s.value(QStringLiteral("accessoryBatteries")).toArray().isEmpty();
    });
    EXPECT_TRUE(devices);
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] { return system().value(QStringLiteral("bluetoothDevices")).toArray().isEmpty(); }, 5000))
        << QJsonDocument(system()).toJson().toStdString();
    EXPECT_TRUE(m_session->process().isRunning());
    RecordProperty("slowestStateMs", int(ride.longestMs));
    RecordProperty("restCoresPercent", int(ride.restCores * 100));
}

TEST_F(PeerFloodAppTest, FiveHundredLocksASecondLeaveTheProgramAnsweringAndItSettlesUnlocked)
{
    startPeer(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
    startApp();
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] { return service(QStringLiteral("session")).value(QStringLiteral("live")).toBool(); }, 15000));

    const Ride ride = this->ride(QStringLiteral("/org/freedesktop/login1"), 500, 10);
    EXPECT_EQ(ride.unanswered, 0);
    EXPECT_LT(ride.restCores, 0.1);
    // The flood reached the panel, and its last word (unlocked) stands.
    const bool locked = std::any_of(ride.seen.cbegin(), ride.seen.cend(),
                                    [](const QJsonObject &s) { return s.value(QStringLiteral("isLocked")).toBool(); });
    EXPECT_TRUE(locked);
    const QJsonObject settled = system();
    EXPECT_FALSE(settled.value(QStringLiteral("isLocked")).toBool()) << QJsonDocument(settled).toJson().toStdString();
    EXPECT_TRUE(settled.value(QStringLiteral("lockStateKnown")).toBool());
    EXPECT_TRUE(m_session->process().isRunning());
    RecordProperty("slowestStateMs", int(ride.longestMs));
    RecordProperty("restCoresPercent", int(ride.restCores * 100));
}

namespace {

// The program's resident memory at its peak so far, in MiB; -1 when it cannot be read.
qint64 peakResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

// A 4096-pixel square at 16 bits a channel, a gradient tinted by `tint`: the largest cover the
// decoder takes, 128 MiB once decoded whole, in about a megabyte of PNG.
bool writeHugeCover(const QString &path, int tint)
{
    QImage image(QSize(4096, 4096), QImage::Format_RGBA64);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgba64 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = QRgba64::fromRgba64(quint16(x * 16), quint16(y * 16), quint16(tint * 20000), 65535);
    }
    return image.save(path, "png");
}

} // namespace

TEST_F(PeerFloodAppTest, ABurstOfHugeCoversStopsCostingOnceThePlayerLeavesAndStaysWithinItsMemory)
{
    // Fifty covers a second for a few seconds here (TESSARYN_COVER_BURST_SECONDS sets a longer
    // burst by hand), each a new file.
    const double seconds = qEnvironmentVariableIsSet("TESSARYN_COVER_BURST_SECONDS")
        ? qEnvironmentVariable("TESSARYN_COVER_BURST_SECONDS").toDouble()
        : 4.0;
    const QString covers = m_root.filePath(QStringLiteral("covers"));
    ASSERT_TRUE(QDir().mkpath(covers));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(writeHugeCover(covers + QStringLiteral("/cover%1.png").arg(i), i));
    DesktopPeers::Bus *session = m_peers->startBus();
    ASSERT_NE(session, nullptr);
    startPeer(QStringLiteral("mpris"), QStringLiteral("org.mpris.MediaPlayer2.flood"), {covers}, session->address);
    ASSERT_TRUE(startOnDesktopHost({session->address, QStringLiteral("disabled:"), QString()}));
    const auto media = [&] { return m_session->state().value(QStringLiteral("media")).toObject(); };
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] { return media().value(QStringLiteral("title")).toString() == QStringLiteral("Flooded Covers"); }, 15000));

    // One such cover shows.
    const auto shown = [&] { return m_session->state().value(QStringLiteral("artworkAvailable")).toBool(); };
    ASSERT_EQ(callPeer(QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("ChangeCover")).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(AppProcess::waitUntil(shown, 15000));

    const QDBusMessage started = callPeer(QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("Flood"),
                                          {quint32(50), seconds});
    ASSERT_EQ(started.type(), QDBusMessage::ReplyMessage) << started.errorMessage().toStdString();
    const auto flooding = [&] {
        const QDBusMessage reply = callPeer(QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("Flooding"));
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    };
    QElapsedTimer flood;
    flood.start();
    while (flooding() && flood.elapsed() < (seconds + 20) * 1000)
        QTest::qWait(200);
    const QDBusMessage changes = callPeer(QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("Changes"));
    EXPECT_GE(changes.arguments().value(0).toUInt(), quint32(40 * seconds)) << "the flood ran at its rate";

    // The player goes; from then on the covers it sent cost nothing.
    callPeer(QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("Leave"));
    QElapsedTimer gone;
    gone.start();
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !media().value(QStringLiteral("available")).toBool(); }, 5000));
    EXPECT_FALSE(shown());
    // At rest: a second in which the program uses under a tenth of a core.
    qint64 settledMs = -1;
    double windowStart = m_session->process().processorSeconds();
    qint64 windowStartMs = gone.elapsed();
    while (gone.elapsed() < 10000) {
        QTest::qWait(100);
        if (gone.elapsed() - windowStartMs < 1000)
            continue;
        const double used = m_session->process().processorSeconds();
        if (used - windowStart < 0.1) {
            settledMs = windowStartMs;
            break;
        }
        windowStart = used;
        windowStartMs = gone.elapsed();
    }
    const qint64 peak = peakResidentMiB(m_session->process().pid());
    RecordProperty("settledMsAfterThePlayerLeft", int(settledMs));
    RecordProperty("peakResidentMiB", int(peak));
    std::fprintf(stderr, "cover burst of %.0f s: %u covers, at rest %lld ms after the player left, peak RSS %lld MiB\n",
                 seconds, changes.arguments().value(0).toUInt(), static_cast<long long>(settledMs),
                 static_cast<long long>(peak));
    EXPECT_GE(settledMs, 0);
    EXPECT_LT(settledMs, 5000);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 150);
    EXPECT_TRUE(m_session->process().isRunning());
}

// Clients on the same machine flood the control server itself: they connect and send part of a
// request and then wait, as a stuck or hostile tool does. A test tool that sends its request
// whole is still answered, and never told the server is busy for their sake.

namespace {

struct StateAsked
{
    int asked = 0;
    int answered = 0; // 200 with the state
    int prompt = 0;   // of those, within a second
    int busy = 0;     // refused with 503
    // Neither: no reply before the limit, or another status; the first few, as seen.
    QStringList otherwise;
    std::chrono::milliseconds slowest{0};

    QString describe() const
    {
        return QStringLiteral("%1 asked, %2 answered (%3 within 1 s, slowest %4 ms), %5 refused as busy; otherwise: %6")
            .arg(asked)
            .arg(answered)
            .arg(prompt)
            .arg(slowest.count())
            .arg(busy)
            .arg(otherwise.join(QStringLiteral("; ")));
    }
};

// One request sent whole and half-closed, as ControlSession sends it, read to its end. It goes out
// a moment after the connection is made, as from a tool that connects before it has made its
// request: the server may well look at the connection before it arrives. The connect does not
// block: a server that leaves its listen queue to fill leaves the connect unanswered. Status 0
// when nothing came within `limit`.
LoopbackClient::Reply timedRequest(quint16 port, const QByteArray &request, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    const auto left = [&] {
        return int(std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto connected = [&] {
        pollfd entry{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        return (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                || errno == EINPROGRESS)
            && ::poll(&entry, 1, left()) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0
            && error == 0;
    };
    QByteArray received;
    if (connected()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            ::shutdown(fd, SHUT_WR);
            while (left() > 0) {
                pollfd entry{fd, POLLIN, 0};
                if (::poll(&entry, 1, left()) <= 0)
                    continue;
                char bytes[8192];
                const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
                if (got <= 0)
                    break;
                received.append(bytes, got);
            }
        }
    }
    ::close(fd);
    return LoopbackClient::parse(received);
}

// Asks for the state `count` times, one every `period`, each with `limit` to be answered in.
StateAsked askForState(ControlSession &session, int count, std::chrono::milliseconds period,
                       std::chrono::milliseconds limit)
{
    const QByteArray request = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(session.port())
        + "\r\nX-Tessaryn-Token: " + session.token().toLatin1() + "\r\n\r\n";
    StateAsked asked;
    auto beat = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i, beat += period) {
        std::this_thread::sleep_until(beat);
        const auto sent = std::chrono::steady_clock::now();
        const LoopbackClient::Reply reply = timedRequest(session.port(), request, limit);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                - sent);
        ++asked.asked;
        asked.slowest = std::max(asked.slowest, took);
        if (reply.status == 200
            && ControlSession::json(reply).value(QStringLiteral("app")) == QStringLiteral("Tessaryn")) {
            ++asked.answered;
            asked.prompt += took < std::chrono::seconds(1) ? 1 : 0;
        } else if (reply.status == 503) {
            ++asked.busy;
        } else if (asked.otherwise.size() < 5) {
            asked.otherwise.append(reply.status == 0
                                       ? QStringLiteral("nothing in %1 ms").arg(took.count())
                                       : QStringLiteral("%1 after %2 ms").arg(reply.status).arg(took.count()));
        }
    }
    return asked;
}

// A limit no answer needs, even on a loaded machine: an answer that does not come within it
// has been held up by the clients around it.
constexpr std::chrono::milliseconds AnswerLimit{3000};

} // namespace

TEST_F(PeerFloodAppTest, AThousandClientsASecondThatSendAByteAndWaitLeaveTheStateAnswered)
{
    startApp();
    ASSERT_EQ(m_session->request("GET", "/state").status, 200);

    StateAsked asked;
    long flooded = 0;
    long ended = 0;
    const double cpuBefore = m_session->process().processorSeconds();
    QElapsedTimer wall;
    wall.start();
    {
        ByteAndWaitFlood flood(m_session->port(), 1000);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // One every half second, for ten seconds.
        asked = askForState(*m_session, 20, std::chrono::milliseconds(500), AnswerLimit);
        flooded = flood.connections();
        ended = flood.endedByServer();
    }
    // What the flood cost the program: recorded; how fast it takes one is measured in bench/.
    const double cores = (m_session->process().processorSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000);
    std::printf("byte-and-wait flood: %ld connections, %ld ended by the server, the program used %.0f %% of a core; "
                "state: %s\n",
                flooded, ended, 100 * cores, qPrintable(asked.describe()));
    RecordProperty("promptStatePercent", asked.asked ? 100 * asked.prompt / asked.asked : 0);
    RecordProperty("slowestStateMs", int(asked.slowest.count()));
    RecordProperty("floodCoresPercent", int(100 * cores));

    // Ten thousand were meant; a loaded machine holds back the flood's own thread too.
    EXPECT_GT(flooded, 5000) << "the flood did not connect as fast as it meant to";
    EXPECT_EQ(asked.answered, asked.asked) << asked.describe().toStdString();
    EXPECT_EQ(asked.busy, 0) << asked.describe().toStdString();
    // Once the flood is gone the server serves at once, and nothing it did holds the program.
    EXPECT_EQ(m_session->request("GET", "/state").status, 200);
    EXPECT_TRUE(m_session->process().isRunning());
}

TEST_F(PeerFloodAppTest, SeventyFiveSlowClientsThatReconnectWhenDroppedNeverTurnTheStateAway)
{
    startApp();
    ASSERT_EQ(m_session->request("GET", "/state").status, 200);

    const QByteArray head = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_session->port())
        + "\r\nX-Tessaryn-Token: " + QByteArray(72, 'A') + "\r\n\r\n";
    StateAsked asked;
    long slow = 0;
    {
        TricklingClients trickling(m_session->port(), 75, head, std::chrono::milliseconds(2000));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // One a second, for thirty seconds.
        asked = askForState(*m_session, 30, std::chrono::milliseconds(1000), AnswerLimit);
        slow = trickling.connections();
    }
    std::printf("75 trickling clients: %ld connections; state: %s\n", slow, qPrintable(asked.describe()));
    RecordProperty("promptState", asked.prompt);
    RecordProperty("slowestStateMs", int(asked.slowest.count()));

    EXPECT_GT(slow, 75 * 2) << "the slow clients were never dropped and came back";
    EXPECT_EQ(asked.busy, 0) << asked.describe().toStdString();
    EXPECT_EQ(asked.answered, asked.asked) << asked.describe().toStdString();
    EXPECT_TRUE(m_session->process().isRunning());
}
