#include "Control/DevelopmentServer.h"

#include "Base/Paths.h"
#include "Control/DevelopmentConnection.h"
#include "Control/DevelopmentListener.h"
#include "TestSupport/ControlServers.h"
#include "TestSupport/LoopbackClient.h"
#include "TestSupport/LoopbackPorts.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <unistd.h>
#include <utility>

using namespace std::chrono_literals;
using namespace PrivateFiles;

namespace {

const QString ExplicitPort = QStringLiteral("Controls require an explicit --control-port from 1 to 65535.");
const QString TokenRequired = QStringLiteral(
    "Development token required. Reopen the URL from tessarynctl url after restarting the app.");

QString expectedReport(const QString &detail)
{
    return QStringLiteral("Development controls are unavailable: ") + detail
        + QStringLiteral("\nCheck --control-port and the private data directory, then restart Tessaryn.");
}

class DevelopmentServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_dataDirectory = m_root.path() + QStringLiteral("/data");
        m_paths = std::make_unique<Paths>(BundleInfo(),
                                          environment({{Paths::DataDirectoryVariable, m_dataDirectory.toUtf8()}}));
        m_port = LoopbackPorts::pick();
        ASSERT_NE(m_port, 0);
    }

    void TearDown() override
    {
        if (m_server)
            m_server->stop();
        m_server.reset();
        pump();
    }

    QStringList argumentsFor(const QString &portText) const
    {
        return {QStringLiteral("tessaryn"), QStringLiteral("--no-onboarding"), QStringLiteral("--control-port"),
                portText};
    }

    std::unique_ptr<DevelopmentServer> makeServer(quint16 port, QStringList arguments)
    {
        DevelopmentServer::Environment environment;
        environment.scheduler = &m_time;
        environment.clock = &m_time;
        environment.arguments = std::move(arguments);
        environment.paths = m_paths.get();
        environment.publishError = [this](const QString &message) { m_published.append(message); };
        environment.standardError = [this](const QByteArray &text) { m_standardError += text; };
        return std::make_unique<DevelopmentServer>(std::move(environment), port);
    }

    // Starts a server on the free port and lets the listener become ready; on another port (then
    // m_port) where another process took that one first.
    DevelopmentServer &startServer()
    {
        bool first = true;
        QString why;
        m_port = LoopbackPorts::onSomePort(
            [this](quint16 port, QString *seen) {
                m_server = makeServer(port, argumentsFor(QString::number(port)));
                const LoopbackPorts::Attempt outcome = ControlServers::startListening(
                    *m_server, [this] { pump(); }, [this] { return m_published.join(u'\n'); }, seen);
                // A report of a port taken by another process is no part of the test's run.
                if (outcome == LoopbackPorts::Attempt::portInUse) {
                    m_published.clear();
                    m_standardError.clear();
                }
                return outcome;
            },
            &why, [&] { return std::exchange(first, false) ? m_port : LoopbackPorts::pick(); });
        EXPECT_NE(m_port, 0) << why.toStdString();
        return *m_server;
    }

    void pump()
    {
        QCoreApplication::processEvents();
        m_time.runPending();
    }

    // Lets the server take in what the clients have sent.
    void settle()
    {
        for (int i = 0; i < 30; ++i) {
            pump();
            ::usleep(1000);
        }
    }

    // Pumps until the condition holds or a real-time limit passes.
    bool pumpUntil(const std::function<bool()> &condition)
    {
        for (int i = 0; i < 2000; ++i) {
            if (condition())
                return true;
            pump();
            ::usleep(1000);
        }
        return condition();
    }

    std::unique_ptr<LoopbackClient> client()
    {
        auto made = std::make_unique<LoopbackClient>(m_port, [this] { pump(); });
        EXPECT_TRUE(made->isConnected());
        return made;
    }

    QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &extra = {},
                       const QByteArray &body = {}) const
    {
        return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
            + "\r\nX-Tessaryn-Token: " + m_server->token().toLatin1() + "\r\n" + extra + "\r\n" + body;
    }

    QString descriptorPath() const { return m_dataDirectory + QStringLiteral("/control.json"); }

    VirtualTime m_time;
    QTemporaryDir m_root;
    QString m_dataDirectory;
    std::unique_ptr<Paths> m_paths;
    quint16 m_port = 0;
    QStringList m_published;
    QByteArray m_standardError;
    std::unique_ptr<DevelopmentServer> m_server;
};

} // namespace

TEST(DevelopmentServerPortTest, ParsesThePortAfterTheFirstFlag)
{
    const std::vector<std::pair<QString, std::optional<quint16>>> texts = {
        {QStringLiteral("8080"), 8080},
        {QStringLiteral("+8080"), 8080},
        {QStringLiteral("0"), 0},
        {QStringLiteral("-0"), 0},
        {QStringLiteral("65535"), 65535},
        {QStringLiteral("0008080"), 8080},
        {QStringLiteral("65536"), std::nullopt},
        {QStringLiteral("80a"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("-80"), std::nullopt},
        {QStringLiteral("++80"), std::nullopt},
        {QStringLiteral(" 80"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QStringLiteral("\u0668\u0660"), std::nullopt}, // Arabic-Indic digits are no decimal port
    };
    for (const auto &[text, port] : texts)
        EXPECT_EQ(DevelopmentServer::parsePort(text), port) << text.toStdString();

    const QString flag = QStringLiteral("--control-port");
    EXPECT_EQ(DevelopmentServer::portFromArguments(
                  {QStringLiteral("app"), flag, QStringLiteral("9000"), flag, QStringLiteral("9001")}),
              9000);
    EXPECT_EQ(DevelopmentServer::portFromArguments({QStringLiteral("app"), flag}), 0);
    EXPECT_EQ(DevelopmentServer::portFromArguments({QStringLiteral("app"), flag, QStringLiteral("80a")}), 0);
    EXPECT_EQ(DevelopmentServer::portFromArguments({QStringLiteral("app")}), 0);
}

TEST(DevelopmentServerErrorTest, EachCaseAnswersWithItsStatus)
{
    using E = DevelopmentServer::ControlError;
    EXPECT_EQ(E::invalid(QStringLiteral("a")).status(), 400);
    EXPECT_EQ(E::rejected(QStringLiteral("b")).status(), 409);
    EXPECT_EQ(E::failed(QStringLiteral("c")).status(), 500);
    EXPECT_EQ(E::missing(QStringLiteral("d")).status(), 404);
    EXPECT_EQ(E::missing(QStringLiteral("d")).description(), QStringLiteral("d"));
}

TEST_F(DevelopmentServerTest, TokensAreSeventyTwoUpperCaseCharactersAndNewForEveryServer)
{
    const QRegularExpression shape(
        QStringLiteral("^([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}){2}$"));
    auto first = makeServer(m_port, argumentsFor(QString::number(m_port)));
    auto second = makeServer(m_port, argumentsFor(QString::number(m_port)));
    EXPECT_EQ(first->token().size(), 72);
    EXPECT_EQ(first->token().count(u'-'), 8);
    EXPECT_TRUE(shape.match(first->token()).hasMatch()) << first->token().toStdString();
    EXPECT_NE(first->token(), second->token());
    EXPECT_NE(first->token().left(36), first->token().mid(36));
    // Creating a server opens nothing and writes nothing.
    EXPECT_FALSE(first->isStarted());
    EXPECT_FALSE(exists(m_dataDirectory));
}

TEST_F(DevelopmentServerTest, RefusesAPortThatIsNotExplicitOnTheCommandLine)
{
    const QString flag = QStringLiteral("--control-port");
    const QString app = QStringLiteral("tessaryn");
    const QString portText = QString::number(m_port);
    struct Case
    {
        const char *name;
        QStringList arguments;
        bool useParsedPort; // as the delegate does; otherwise the free port is passed in
    };
    const std::vector<Case> cases = {
        {"zero", {app, flag, QStringLiteral("0")}, true},
        {"letters", {app, flag, QStringLiteral("80a")}, true},
        {"beyond the range", {app, flag, QStringLiteral("65536")}, true},
        {"flag as the last argument", {app, flag}, true},
        {"empty argument", {app, flag, QString()}, true},
        {"no flag, port passed in", {app}, false},
        {"another number on the command line", {app, flag, QString::number(m_port == 9 ? 10 : 9)}, false},
        {"only the first flag counts", {app, flag, QString::number(m_port == 9 ? 10 : 9), flag, portText}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_published.clear();
        m_standardError.clear();
        const quint16 port = c.useParsedPort ? DevelopmentServer::portFromArguments(c.arguments) : m_port;
        auto server = makeServer(port, c.arguments);
        const auto refusal = server->start();
        ASSERT_EQ(refusal, ExplicitPort);
        // What the delegate does with a refusal: report it and run on without controls.
        server->reportFailure(*refusal);
        EXPECT_FALSE(server->isStarted());
        EXPECT_EQ(m_published, QStringList{expectedReport(ExplicitPort)});
        EXPECT_EQ(m_standardError, QByteArray("Tessaryn: " + expectedReport(ExplicitPort).toUtf8() + "\n"));
        pump();
        EXPECT_FALSE(exists(descriptorPath()));
    }
}

TEST_F(DevelopmentServerTest, SignedPortTextAndARepeatedFlagStartWithTheFirstNumber)
{
    const QString flag = QStringLiteral("--control-port");
    const QStringList arguments{QStringLiteral("tessaryn"), flag, QStringLiteral("+") + QString::number(m_port), flag,
                                QStringLiteral("1")};
    m_server = makeServer(DevelopmentServer::portFromArguments(arguments), arguments);
    EXPECT_EQ(m_server->port(), m_port);
    EXPECT_EQ(m_server->start(), std::nullopt);
    pump();
    EXPECT_TRUE(m_server->isStarted());
    EXPECT_TRUE(exists(descriptorPath()));
}

TEST_F(DevelopmentServerTest, WritesThePrivateDescriptorOnceReadyAndRemovesItAtStop)
{
    m_server = makeServer(m_port, argumentsFor(QString::number(m_port)));
    ASSERT_EQ(m_server->start(), std::nullopt);
    EXPECT_TRUE(m_server->isStarted());
    // Readiness arrives later on the main thread; only then is the file written.
    EXPECT_FALSE(exists(descriptorPath()));
    pump();
    ASSERT_TRUE(exists(descriptorPath()));
    EXPECT_EQ(modeOf(descriptorPath()), mode_t(0600));
    EXPECT_EQ(modeOf(m_dataDirectory), mode_t(0700));
    EXPECT_EQ(entries(m_dataDirectory), QStringList{QStringLiteral("control.json")});

    const QByteArray bytes = readFile(descriptorPath());
    EXPECT_TRUE(bytes.contains("\n    \"")) << "pretty-printed";
    const QJsonObject descriptor = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(descriptor.keys(), (QStringList{QStringLiteral("pid"), QStringLiteral("port"), QStringLiteral("token")}));
    EXPECT_EQ(descriptor.value(QStringLiteral("port")).toInt(), m_port);
    EXPECT_EQ(descriptor.value(QStringLiteral("token")).toString(), m_server->token());
    EXPECT_EQ(descriptor.value(QStringLiteral("pid")).toInteger(), ::getpid());

    m_server->stop();
    EXPECT_FALSE(m_server->isStarted());
    EXPECT_FALSE(exists(descriptorPath()));
    m_server->stop();
    EXPECT_FALSE(m_server->isStarted());
}

TEST_F(DevelopmentServerTest, LeavesADescriptorThatIsNotItsOwn)
{
    makeDirectory(m_dataDirectory, 0700);
    const QByteArray stale = "{\n    \"pid\": 1,\n    \"port\": 1,\n    \"token\": \"SOMEONE-ELSE\"\n}\n";
    writeFile(descriptorPath(), stale);

    // Stopped before it became ready: the earlier launch's file stays.
    m_server = makeServer(m_port, argumentsFor(QString::number(m_port)));
    ASSERT_EQ(m_server->start(), std::nullopt);
    m_server->stop();
    pump();
    EXPECT_EQ(readFile(descriptorPath()), stale);

    // Becoming ready replaces it with this server's own.
    ASSERT_EQ(m_server->start(), std::nullopt);
    pump();
    EXPECT_EQ(QJsonDocument::fromJson(readFile(descriptorPath())).object().value(QStringLiteral("token")).toString(),
              m_server->token());

    // Our token in a file that is not private (or not JSON) is not trusted as ours.
    const QByteArray own = readFile(descriptorPath());
    setMode(descriptorPath(), 0644);
    m_server->stop();
    EXPECT_TRUE(exists(descriptorPath()));
    writeFile(descriptorPath(), "not json " + m_server->token().toUtf8());
    m_server->stop();
    EXPECT_TRUE(exists(descriptorPath()));
    writeFile(descriptorPath(), own);
    m_server->stop();
    EXPECT_FALSE(exists(descriptorPath()));
}

TEST_F(DevelopmentServerTest, ASecondStartIsRefusedAndTheFirstListenerKeepsServing)
{
    DevelopmentServer &server = startServer();
    EXPECT_EQ(server.start(), QStringLiteral("Controls are already running."));
    pump();
    EXPECT_TRUE(server.isStarted());
    const auto reply = client()->exchange(request("GET", "/state"));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("Unknown development endpoint."));
}

TEST_F(DevelopmentServerTest, APortInUseIsReportedAndTheServerStops)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress(QHostAddress::LocalHost), m_port));
    m_server = makeServer(m_port, argumentsFor(QString::number(m_port)));
    ASSERT_EQ(m_server->start(), std::nullopt);
    pump();
    EXPECT_FALSE(m_server->isStarted());
    ASSERT_EQ(m_published.size(), 1);
    EXPECT_TRUE(m_published.front().startsWith(QStringLiteral("Development controls are unavailable: ")));
    EXPECT_TRUE(m_published.front().contains(QStringLiteral("already in use"))) << m_published.front().toStdString();
    EXPECT_TRUE(m_published.front().endsWith(
        QStringLiteral("\nCheck --control-port and the private data directory, then restart Tessaryn.")));
    EXPECT_EQ(m_standardError, "Tessaryn: " + m_published.front().toUtf8() + "\n");
    EXPECT_FALSE(exists(descriptorPath()));
}

// The reason given for a data directory that others can change.
const QString NotPrivateText = QStringLiteral("The data folder or a folder above it can be changed by another user.");

TEST_F(DevelopmentServerTest, ADataDirectoryThatIsNotPrivateStopsStartOrReadiness)
{
    makeDirectory(m_dataDirectory, 0755);
    m_server = makeServer(m_port, argumentsFor(QString::number(m_port)));
    const auto refusal = m_server->start();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, NotPrivateText);
    EXPECT_FALSE(m_server->isStarted());

    // The directory turns public between start and readiness: the write fails, the server stops.
    setMode(m_dataDirectory, 0700);
    ASSERT_EQ(m_server->start(), std::nullopt);
    setMode(m_dataDirectory, 0750);
    pump();
    EXPECT_FALSE(m_server->isStarted());
    EXPECT_EQ(m_published, QStringList{expectedReport(NotPrivateText)});
    EXPECT_FALSE(exists(descriptorPath()));
    LoopbackClient late(m_port, [this] { pump(); });
    EXPECT_FALSE(late.isConnected()) << "the listener is closed";
}

TEST_F(DevelopmentServerTest, TheTokenGuardsEveryRequestButTheControlPage)
{
    startServer();
    const QByteArray host = "Host: localhost:" + QByteArray::number(m_port) + "\r\n";

    const QByteArray refusedBytes = [&] {
        auto c = client();
        c->send("GET /state HTTP/1.1\r\n" + host + "\r\n");
        c->halfClose();
        return c->readToEnd();
    }();
    EXPECT_EQ(refusedBytes, DevelopmentHTTP::reply(401, "application/json", DevelopmentHTTP::errorBody(TokenRequired)));

    const auto wrongCase = client()->exchange(
        "GET /state HTTP/1.1\r\n" + host + "X-Tessaryn-Token: " + m_server->token().toLower().toLatin1() + "\r\n\r\n");
    EXPECT_EQ(wrongCase.status, 401);

    const auto page = client()->exchange("GET / HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(page.status, 404) << "passed the access rules, no route yet";

    const auto accepted = client()->exchange(request("GET", "/state"));
    EXPECT_EQ(accepted.status, 404);
    EXPECT_EQ(accepted.errorMessage(), QStringLiteral("Unknown development endpoint."));

    const auto foreign = client()->exchange("GET / HTTP/1.1\r\nHost: LOCALHOST:" + QByteArray::number(m_port)
                                            + "\r\n\r\n");
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.errorMessage(), QStringLiteral("Loopback host required."));
    const auto origin = client()->exchange("GET / HTTP/1.1\r\n" + host + "Origin: http://example.com\r\n\r\n");
    EXPECT_EQ(origin.status, 403);
    EXPECT_EQ(origin.errorMessage(), QStringLiteral("Origin denied."));

    for (const QByteArray &bytes : {refusedBytes, wrongCase.body, page.body, accepted.body, foreign.body})
        EXPECT_FALSE(bytes.contains(m_server->token().toLatin1()));
}

// The client ends its output before it reads; the reply must still reach it.
TEST_F(DevelopmentServerTest, RepliesAfterTheClientHalfCloses)
{
    startServer();
    {
        auto c = client();
        c->send(request("GET", "/state"));
        c->halfClose();
        bool ended = false;
        const auto reply = LoopbackClient::parse(c->readToEnd(&ended));
        EXPECT_TRUE(ended);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.headers.value("connection"), QByteArray("close"));
    }
    {
        auto c = client();
        c->send("GET /state HTTP/1.1\r\nHost: 127.0.0.1:");
        c->halfClose();
        const auto reply = LoopbackClient::parse(c->readToEnd());
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.errorMessage(), QStringLiteral("Incomplete request headers."));
    }
    {
        auto c = client();
        c->send(request("POST", "/command", "Content-Length: 20\r\n", "{\"action\":"));
        c->halfClose();
        const auto reply = LoopbackClient::parse(c->readToEnd());
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.errorMessage(), QStringLiteral("Incomplete request body."));
    }
    EXPECT_TRUE(pumpUntil([&] { return m_server->connectionCount() == 0; }));
}

TEST_F(DevelopmentServerTest, LimitsAndRefusalsOverTheWire)
{
    int routed = 0;
    startServer().setRouter([&](DevelopmentServer &server, DevelopmentServer::ConnectionId id,
                                const DevelopmentServer::RequestHead &, const QByteArray &) {
        ++routed;
        server.respond(id, 200, QJsonObject{});
    });
    auto padded = [&](qsizetype total) -> QByteArray {
        const QByteArray start = request("GET", "/state").chopped(2) + "X-Pad: ";
        return start + QByteArray(total - start.size() - 4, 'p') + "\r\n\r\n";
    };

    const auto exact = client()->exchange(padded(16384));
    EXPECT_EQ(exact.status, 200);
    EXPECT_EQ(routed, 1);

    const auto over = client()->exchange(padded(16385));
    EXPECT_EQ(over.status, 431);
    EXPECT_EQ(over.errorMessage(), QStringLiteral("Request headers are too large."));

    // The client is still sending when the refusal goes out. Its remaining bytes are drained
    // rather than answered with a reset, so its sends succeed and it then reads the refusal.
    {
        auto flooding = client();
        EXPECT_TRUE(flooding->send(QByteArray(4 * 1024 * 1024, 'a')));
        flooding->halfClose();
        const auto flood = LoopbackClient::parse(flooding->readReply());
        EXPECT_EQ(flood.status, 431);
    }

    const auto pipelined = client()->exchange(request("GET", "/state") + request("GET", "/state"));
    EXPECT_EQ(pipelined.status, 400);
    EXPECT_EQ(pipelined.errorMessage(), QStringLiteral("Extra request bytes and pipelining are not supported."));

    // Refused as soon as the head is complete, without waiting for the body.
    const auto expect = client()->exchange(request("POST", "/command", "Content-Length: 5\r\nExpect: 100-continue\r\n"),
                                           false);
    EXPECT_EQ(expect.status, 417);
    EXPECT_EQ(expect.errorMessage(), QStringLiteral("Expect is not supported."));

    const auto chunked = client()->exchange(request("POST", "/command", "Transfer-Encoding: chunked\r\n"));
    EXPECT_EQ(chunked.status, 400);
    const auto oldVersion = client()->exchange("GET /state HTTP/1.0\r\n\r\n");
    EXPECT_EQ(oldVersion.status, 505);
    EXPECT_EQ(oldVersion.head.left(41), QByteArray("HTTP/1.1 505 HTTP Version Not Supported\r\n"));

    const auto body = client()->exchange(
        request("POST", "/command", "Content-Length: 65536\r\n", QByteArray(65536, ' ')));
    EXPECT_EQ(body.status, 200);
    EXPECT_EQ(routed, 2);
}

TEST_F(DevelopmentServerTest, AtTheLimitTheOldestConnectionWithoutAHeadGivesWayOnceItsGraceHasPassed)
{
    DevelopmentServer &server = startServer();
    int routed = 0;
    // Requests that complete their head wait for an answer that comes later.
    server.setRouter([&](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                         const DevelopmentServer::RequestHead &head, const QByteArray &) {
        ++routed;
        if (head.target == u"/state")
            s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
        else
            s.keepTask(id, m_time.after(10s, [] {}));
    });
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int i = 0; i < 32; ++i)
        idle.push_back(client());
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 32; }));

    // A client that has only just connected has had no chance to speak yet: within their grace
    // nobody gives way, and the newcomer waits instead of being turned away.
    auto newcomer = client();
    ASSERT_TRUE(newcomer->send(request("GET", "/state")));
    EXPECT_TRUE(newcomer->staysSilent());
    EXPECT_TRUE(idle.front()->staysSilent());
    EXPECT_EQ(server.connectionCount(), 32);

    // Once the grace has passed, the oldest connection without a head makes room for it.
    m_time.advance(DevelopmentServer::HeadGrace + DevelopmentListener::WaitCheck);
    EXPECT_EQ(LoopbackClient::parse(newcomer->readReply()).status, 200);
    bool ended = false;
    EXPECT_EQ(idle.front()->readToEnd(&ended), QByteArray());
    EXPECT_TRUE(ended) << "closed without a reply";
    EXPECT_TRUE(idle[1]->staysSilent()) << "only the oldest gives way";
    newcomer.reset();
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 31; }));

    // Connections whose heads are complete are never closed for a newcomer: with all 32
    // waiting for their answers, the newcomer waits a moment and is then told the server is busy.
    std::vector<std::unique_ptr<LoopbackClient>> waiting;
    for (int i = 0; i < 32; ++i) {
        waiting.push_back(client());
        waiting.back()->send(request("GET", "/render"));
        ASSERT_TRUE(pumpUntil([&] { return routed == 2 + i; }));
    }
    EXPECT_EQ(server.connectionCount(), 32);
    auto extra = client();
    ASSERT_TRUE(extra->send(request("GET", "/state")));
    EXPECT_TRUE(extra->staysSilent());
    m_time.advance(DevelopmentListener::WaitLimit + DevelopmentListener::WaitCheck);
    ended = false;
    const LoopbackClient::Reply busy = LoopbackClient::parse(extra->readToEnd(&ended));
    EXPECT_TRUE(ended);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.headers.value("retry-after"), "1");
    EXPECT_EQ(busy.errorMessage(),
              QStringLiteral("The control server is busy with other connections. Try again in a moment."));
    EXPECT_EQ(server.connectionCount(), 32);
    for (auto &w : waiting)
        EXPECT_TRUE(w->isConnected());

    // Stopping closes every open connection without a reply.
    server.stop();
    for (auto &c : waiting) {
        bool closed = false;
        EXPECT_EQ(c->readToEnd(&closed), QByteArray());
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(DevelopmentServerTest, WhatAConnectionHasSentButIsNotReadYetKeepsItsSlot)
{
    DevelopmentServer &server = startServer();
    int routed = 0;
    server.setRouter([&](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                         const DevelopmentServer::RequestHead &, const QByteArray &) {
        ++routed;
        s.keepTask(id, m_time.after(10s, [] {}));
    });
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < 32; ++i)
        clients.push_back(client());
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 32; }));
    m_time.advance(DevelopmentServer::HeadGrace);

    // Every request goes out before the server has had a turn to read any of them, and a
    // newcomer arrives at the same moment: whichever the server looks at first, nobody that
    // has sent a request loses its slot.
    for (auto &c : clients)
        ASSERT_TRUE(c->send(request("GET", "/render")));
    auto newcomer = client();
    ASSERT_TRUE(pumpUntil([&] { return routed == 32; }));
    for (auto &c : clients)
        EXPECT_TRUE(c->staysSilent(5ms));
    m_time.advance(DevelopmentListener::WaitLimit + DevelopmentListener::WaitCheck);
    bool ended = false;
    EXPECT_EQ(LoopbackClient::parse(newcomer->readToEnd(&ended)).status, 503);
    EXPECT_TRUE(ended);
    EXPECT_EQ(server.connectionCount(), 32);
}

TEST_F(DevelopmentServerTest, TheHeadMustArriveWithinItsDeadlineAndAConnectionLivesFifteenSeconds)
{
    DevelopmentServer &server = startServer();
    int routed = 0;
    server.setRouter([&](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                         const DevelopmentServer::RequestHead &, const QByteArray &) {
        ++routed;
        s.keepTask(id, m_time.after(20s, [] {}));
    });
    auto quiet = client();
    auto slow = client();
    auto prompt = client();
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 3; }));
    slow->send("GET /state HTTP/1.1\r\n");
    prompt->send(request("GET", "/render"));
    ASSERT_TRUE(pumpUntil([&] { return routed == 1; }));
    m_time.advance(DevelopmentServer::HeadDeadline - 1ms);
    slow->send("Host: 127.0.0.1:");
    EXPECT_TRUE(quiet->staysSilent());
    EXPECT_EQ(server.connectionCount(), 3);

    m_time.advance(1ms);
    for (LoopbackClient *c : {quiet.get(), slow.get()}) {
        bool ended = false;
        EXPECT_EQ(c->readToEnd(&ended), QByteArray());
        EXPECT_TRUE(ended);
    }
    EXPECT_EQ(server.connectionCount(), 1);

    // A complete head lifts the deadline; the lifetime still ends the connection.
    m_time.advance(DevelopmentServer::ConnectionLifetime - DevelopmentServer::HeadDeadline - 1ms);
    EXPECT_TRUE(prompt->staysSilent());
    m_time.advance(1ms);
    bool ended = false;
    EXPECT_EQ(prompt->readToEnd(&ended), QByteArray());
    EXPECT_TRUE(ended);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(DevelopmentServerTest, APromptClientIsServedWhileSlowConnectionsKeepReconnecting)
{
    DevelopmentServer &server = startServer();
    server.setRouter([](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                        const DevelopmentServer::RequestHead &, const QByteArray &) {
        s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // Forty connections that trickle a byte at a time and come back as soon as they are dropped.
    std::vector<std::unique_ptr<LoopbackClient>> slow;
    const auto trickle = [&] {
        for (auto &c : slow) {
            if (!c->isConnected() || !c->send("G")) {
                c->close();
                c = std::make_unique<LoopbackClient>(m_port, [this] { pump(); });
            }
        }
    };
    for (int i = 0; i < 40; ++i)
        slow.push_back(std::make_unique<LoopbackClient>(m_port, [this] { pump(); }));
    for (int round = 0; round < 10; ++round) {
        trickle();
        pump();
        m_time.advance(500ms);
        const auto started = std::chrono::steady_clock::now();
        const auto reply = client()->exchange(request("GET", "/state"), false);
        EXPECT_EQ(reply.status, 200) << "round " << round;
        // Virtual time stands still meanwhile, so a server that served the slow clients first
        // would not answer at all; this bound holds on a loaded machine in a sanitized build.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "round " << round;
        EXPECT_LE(server.connectionCount(), DevelopmentServer::MaxConnections);
    }
}

TEST_F(DevelopmentServerTest, AWholeHeadGoesBeforeHeadsThatAreNeverEnded)
{
    DevelopmentServer &server = startServer();
    int routed = 0;
    server.setRouter([&](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                         const DevelopmentServer::RequestHead &head, const QByteArray &) {
        ++routed;
        if (head.target == u"/state")
            s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
        else
            s.keepTask(id, m_time.after(200ms, [&s, id] { s.respond(id, 200, QJsonObject{}); }));
    });
    const QByteArray begun = "GET /state HTTP/1.1\r\n";

    // Every slot holds a head that was begun and not ended, all of them within their grace: a
    // client that pauses inside its head keeps its slot even when a whole head arrives, and the
    // whole head waits until the grace has passed; then it takes the oldest one's slot.
    std::vector<std::unique_ptr<LoopbackClient>> stalled;
    for (int i = 0; i < DevelopmentServer::MaxConnections; ++i) {
        stalled.push_back(client());
        ASSERT_TRUE(stalled.back()->send(begun));
    }
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == DevelopmentServer::MaxConnections; }));
    settle();
    auto whole = client();
    ASSERT_TRUE(whole->send(request("GET", "/state")));
    EXPECT_TRUE(whole->staysSilent());
    EXPECT_TRUE(stalled.front()->staysSilent(5ms)) << "within its grace, pausing inside its head";
    m_time.advance(DevelopmentServer::HeadGrace + DevelopmentListener::WaitCheck);
    EXPECT_EQ(LoopbackClient::parse(whole->readReply()).status, 200);
    bool ended = false;
    EXPECT_EQ(stalled.front()->readToEnd(&ended), QByteArray());
    EXPECT_TRUE(ended) << "the oldest stalled head gave way, without a reply";
    EXPECT_TRUE(stalled[1]->staysSilent(5ms));
    stalled.clear();
    whole.reset();
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 0; }));
    m_time.advance(DevelopmentListener::AcceptWindow);

    // Every slot is busy answering: a whole head waits, and the begun heads that keep coming
    // after it, more than the waiting room holds, push out one another but never it.
    std::vector<std::unique_ptr<LoopbackClient>> busy;
    for (int i = 0; i < DevelopmentServer::MaxConnections; ++i) {
        busy.push_back(client());
        ASSERT_TRUE(busy.back()->send(request("GET", "/render")));
    }
    ASSERT_TRUE(pumpUntil([&] { return routed == 1 + DevelopmentServer::MaxConnections; }));
    auto waiter = client();
    ASSERT_TRUE(waiter->send(request("GET", "/state")));
    std::vector<std::unique_ptr<LoopbackClient>> crowd;
    for (int i = 0; i < DevelopmentListener::WaitingLimit + 4; ++i) {
        crowd.push_back(client());
        ASSERT_TRUE(crowd.back()->send(begun));
    }
    settle();
    // The room holds so many; the begun heads beyond it were told the server is busy.
    int closed = 0;
    for (auto &c : crowd) {
        // Nothing at all has come to one that still waits.
        if (c->staysSilent(1ms))
            continue;
        bool ended = false;
        EXPECT_EQ(LoopbackClient::parse(c->readToEnd(&ended, 20ms)).status, 503);
        closed += ended ? 1 : 0;
    }
    EXPECT_EQ(closed, static_cast<int>(crowd.size()) - (DevelopmentListener::WaitingLimit - 1));
    EXPECT_TRUE(waiter->staysSilent(5ms));
    // The answers go out and free the slots: the whole head is served first.
    m_time.advance(200ms);
    for (auto &c : busy)
        EXPECT_EQ(LoopbackClient::parse(c->readReply()).status, 200);
    busy.clear();
    EXPECT_EQ(LoopbackClient::parse(waiter->readReply()).status, 200);
}

TEST_F(DevelopmentServerTest, AnsweredConnectionsThatLingerGiveWayFirstAndStillGetTheirWholeReply)
{
    DevelopmentServer &server = startServer();
    server.setRouter([](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                        const DevelopmentServer::RequestHead &, const QByteArray &) {
        s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // Every slot is held by a client without the token that was answered (refused) and holds
    // its connection open without reading.
    const QByteArray tokenless = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n\r\n";
    std::vector<std::unique_ptr<LoopbackClient>> lingering;
    for (int i = 0; i < DevelopmentServer::MaxConnections; ++i) {
        lingering.push_back(client());
        ASSERT_TRUE(lingering.back()->send(tokenless));
        ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == i + 1; }));
    }
    settle();
    ASSERT_EQ(server.connectionCount(), DevelopmentServer::MaxConnections);

    // Bytes no request begins with take no lingering connection's slot: they wait and are refused.
    auto garbage = client();
    ASSERT_TRUE(garbage->send(QByteArray::fromHex("1603010200010001fc0303")));
    EXPECT_TRUE(garbage->staysSilent());
    EXPECT_EQ(server.connectionCount(), DevelopmentServer::MaxConnections);
    m_time.advance(DevelopmentListener::WaitLimit + DevelopmentListener::WaitCheck);
    bool ended = false;
    EXPECT_EQ(LoopbackClient::parse(garbage->readToEnd(&ended)).status, 400);
    EXPECT_TRUE(ended);

    // Requests sent whole are served at once, well within the linger time, each in the slot of
    // the one answered longest ago; the newcomers stay connected, so each finds every slot taken.
    std::vector<std::unique_ptr<LoopbackClient>> newcomers;
    for (size_t i = 0; i < 3; ++i) {
        newcomers.push_back(client());
        ASSERT_TRUE(newcomers.back()->send(request("GET", "/state")));
        EXPECT_EQ(LoopbackClient::parse(newcomers.back()->readReply()).status, 200) << i;
        // Only a connection whose reply and end were sent gives way: the reply is whole.
        const auto reply = LoopbackClient::parse(lingering[i]->readToEnd(&ended));
        EXPECT_TRUE(ended) << i;
        EXPECT_EQ(reply.status, 401) << i;
        EXPECT_EQ(reply.headers.value("content-length").toLongLong(), reply.body.size()) << i;
    }
    // Only as many gave way as newcomers came: once those are gone, the rest still linger.
    newcomers.clear();
    EXPECT_TRUE(pumpUntil([&] { return server.connectionCount() == DevelopmentServer::MaxConnections - 3; }));
    settle();
    EXPECT_EQ(server.connectionCount(), DevelopmentServer::MaxConnections - 3);
}

TEST_F(DevelopmentServerTest, AClientThatSendsInSmallPiecesIsReadOncePerPauseAfterItsPromptReads)
{
    int routed = 0;
    startServer().setRouter([&](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                                const DevelopmentServer::RequestHead &, const QByteArray &) {
        ++routed;
        s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
    });
    const QByteArray whole = request("GET", "/state");
    const qsizetype piece = 4;
    const int prompt = DevelopmentServer::PromptShortReads + 1;
    ASSERT_GT(whole.size(), piece * prompt);
    auto c = client();
    // Each piece is read as it comes, until the prompt reads are spent.
    for (int i = 0; i < prompt; ++i) {
        ASSERT_TRUE(c->send(whole.mid(i * piece, piece)));
        EXPECT_TRUE(c->staysSilent(20ms));
    }
    // The rest waits for the pause, however long the client waits, and is then read at once.
    ASSERT_TRUE(c->send(whole.mid(prompt * piece)));
    EXPECT_TRUE(c->staysSilent(200ms));
    EXPECT_EQ(routed, 0);
    m_time.advance(DevelopmentServer::ReadPause);
    EXPECT_EQ(LoopbackClient::parse(c->readReply()).status, 200);
    EXPECT_EQ(routed, 1);

    // A request that comes whole is never paused, nor is the next client.
    EXPECT_EQ(client()->exchange(request("GET", "/state")).status, 200);
    EXPECT_EQ(routed, 2);
}

TEST_F(DevelopmentServerTest, AfterTheReplyAPeerThatSendsInSmallPiecesIsDrainedOncePerPause)
{
    DevelopmentServer &server = startServer();
    auto c = client();
    ASSERT_TRUE(c->send("GET /state HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(LoopbackClient::parse(c->readReply()).status, 505);
    const auto settle = [this] {
        for (int i = 0; i < 30; ++i) {
            pump();
            ::usleep(1000);
        }
    };
    // The first piece is drained as it comes; the next, and the peer's end, wait for the pause.
    ASSERT_TRUE(c->send("x"));
    settle();
    ASSERT_TRUE(c->send("y"));
    c->halfClose();
    settle();
    EXPECT_EQ(server.connectionCount(), 1);
    m_time.advance(DevelopmentConnection::DrainPause);
    EXPECT_TRUE(pumpUntil([&] { return server.connectionCount() == 0; }));
}

TEST_F(DevelopmentServerTest, TheRouterGetsTheRequestAndTheFirstReplyWins)
{
    DevelopmentServer &server = startServer();
    std::optional<DevelopmentServer::RequestHead> seen;
    QByteArray seenBody;
    server.setRouter([&](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                         const DevelopmentServer::RequestHead &head, const QByteArray &body) {
        seen = head;
        seenBody = body;
        s.respond(id, 200, QJsonObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QStringLiteral("x/y")}});
        s.respond(id, DevelopmentServer::ControlError::failed(QStringLiteral("second")));
    });
    const auto reply = client()->exchange(
        request("POST", "/command?x", "Content-Type: application/json\r\nContent-Length: 2\r\n", "{}"));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->method, QStringLiteral("POST"));
    EXPECT_EQ(seen->target, QStringLiteral("/command?x"));
    EXPECT_EQ(seen->header(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_EQ(seenBody, QByteArray("{}"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(reply.body, QByteArray("{\"a\":\"x/y\",\"b\":1}"));

    server.setRouter([](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                        const DevelopmentServer::RequestHead &, const QByteArray &) {
        s.respond(id, 200, QJsonObject{{QStringLiteral("v"), std::nan("")}});
    });
    const auto unencodable = client()->exchange(request("GET", "/state"));
    EXPECT_EQ(unencodable.status, 500);
    EXPECT_EQ(unencodable.body, QByteArray("{\"error\":\"App state could not be encoded.\"}"));
}

TEST_F(DevelopmentServerTest, ALaterAnswerIsCancelledWhenTheConnectionCloses)
{
    DevelopmentServer &server = startServer();
    int answered = 0;
    int routed = 0;
    std::chrono::milliseconds delay = 1s;
    server.setRouter([&](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                         const DevelopmentServer::RequestHead &, const QByteArray &) {
        ++routed;
        const bool kept = s.keepTask(id, m_time.after(delay, [&s, id, &answered] {
            ++answered;
            s.respond(id, 200, QByteArrayLiteral("image/png"), QByteArrayLiteral("PNG"));
        }));
        EXPECT_TRUE(kept);
    });

    auto c = client();
    c->send(request("GET", "/render"));
    ASSERT_TRUE(pumpUntil([&] { return routed == 1; }));
    EXPECT_TRUE(c->staysSilent());
    m_time.advance(1s);
    const auto reply = LoopbackClient::parse(c->readToEnd());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QByteArray("PNG"));
    EXPECT_EQ(answered, 1);

    delay = 20s;
    auto late = client();
    late->send(request("GET", "/render"));
    ASSERT_TRUE(pumpUntil([&] { return routed == 2; }));
    m_time.advance(15s);
    bool ended = false;
    EXPECT_EQ(late->readToEnd(&ended), QByteArray());
    EXPECT_TRUE(ended);
    m_time.advance(10s);
    EXPECT_EQ(answered, 1) << "the kept task died with its connection";
    EXPECT_FALSE(server.keepTask(12345, ScheduledTask()));
}

// Clients that connect, send a byte and wait, more of them than the waiting room holds, all in the
// listen queue ahead of a request sent whole, while every slot holds a head begun long ago. With
// (virtual) time standing still, so that no window of the budget turns and no newcomer's grace
// passes, the whole request is served: the byte senders neither spent the budget it needed nor
// took a slot from it. Those the room could not hold were told the server is busy, oldest first.
TEST_F(DevelopmentServerTest, AWholeHeadIsServedAtOnceBehindAFloodOfClientsThatSendAByteAndWait)
{
    DevelopmentServer &server = startServer();
    server.setRouter([](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                        const DevelopmentServer::RequestHead &, const QByteArray &) {
        s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
    });
    std::vector<std::unique_ptr<LoopbackClient>> stalled;
    for (int i = 0; i < DevelopmentServer::MaxConnections; ++i) {
        stalled.push_back(client());
        ASSERT_TRUE(stalled.back()->send("GET /state HTTP/1.1\r\n"));
    }
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == DevelopmentServer::MaxConnections; }));
    settle();
    m_time.advance(DevelopmentServer::HeadGrace);

    constexpr int Beyond = 20;
    std::vector<std::unique_ptr<LoopbackClient>> flood;
    for (int i = 0; i < DevelopmentListener::WaitingLimit + Beyond; ++i) {
        flood.push_back(client());
        ASSERT_TRUE(flood.back()->send("G"));
    }
    auto whole = client();
    ASSERT_TRUE(whole->send(request("GET", "/state")));
    EXPECT_EQ(LoopbackClient::parse(whole->readReply(2s)).status, 200);

    bool ended = false;
    EXPECT_EQ(stalled.front()->readToEnd(&ended, 20ms), QByteArray());
    EXPECT_TRUE(ended) << "the oldest stalled head gave way to the whole one";
    EXPECT_TRUE(stalled[1]->staysSilent(5ms));
    settle();
    for (size_t i = 0; i < flood.size(); ++i) {
        if (i >= size_t(Beyond)) {
            EXPECT_TRUE(flood[i]->staysSilent(1ms)) << i << " still waits";
            continue;
        }
        ended = false;
        EXPECT_EQ(LoopbackClient::parse(flood[i]->readToEnd(&ended, 5ms)).status, 503) << i;
        EXPECT_TRUE(ended) << i;
    }
    EXPECT_EQ(server.connectionCount(), DevelopmentServer::MaxConnections);
}

// A whole head waits for a slot while every slot's client has sent its request, and the waiting
// room's next look comes before the server has had a turn to read any of them: none of those
// requests is closed unanswered to make room, and the one that waited is served after them.
TEST_F(DevelopmentServerTest, ARequestSentButNotReadYetKeepsItsSlotFromAWholeHeadThatWaits)
{
    DevelopmentServer &server = startServer();
    server.setRouter([](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                        const DevelopmentServer::RequestHead &, const QByteArray &) {
        s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // While held back, what the clients send is not read.
    bool holdBack = false;
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < DevelopmentServer::MaxConnections; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>(m_port, [&] {
            if (!holdBack)
                pump();
        }));
    }
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == DevelopmentServer::MaxConnections; }));
    auto waiter = client();
    ASSERT_TRUE(waiter->send(request("GET", "/state")));
    EXPECT_TRUE(waiter->staysSilent()) << "within their grace nobody gives way";

    holdBack = true;
    for (auto &c : clients)
        ASSERT_TRUE(c->send(request("GET", "/state")));
    m_time.advance(DevelopmentServer::HeadGrace + DevelopmentListener::WaitCheck);
    holdBack = false;
    for (size_t i = 0; i < clients.size(); ++i)
        EXPECT_EQ(LoopbackClient::parse(clients[i]->readReply()).status, 200) << i;
    // Answered, they linger and give way.
    m_time.advance(DevelopmentListener::WaitCheck);
    EXPECT_EQ(LoopbackClient::parse(waiter->readReply()).status, 200);
}

// A head that arrived by its deadline is answered though the server had no turn to read it before
// the deadline came, as on a busy main thread; one that has not ended by then is closed.
TEST_F(DevelopmentServerTest, AHeadThatArrivedByItsDeadlineIsAnsweredThoughItWasNotReadYet)
{
    DevelopmentServer &server = startServer();
    server.setRouter([](DevelopmentServer &s, DevelopmentServer::ConnectionId id,
                        const DevelopmentServer::RequestHead &, const QByteArray &) {
        s.respond(id, 200, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // While held back, what the clients send is not read.
    bool holdBack = false;
    const auto heldBack = [&] {
        return std::make_unique<LoopbackClient>(m_port, [&] {
            if (!holdBack)
                pump();
        });
    };
    auto late = heldBack();
    auto stalled = heldBack();
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 2; }));
    ASSERT_TRUE(stalled->send("GET /state HTTP/1.1\r\n"));
    settle();
    m_time.advance(DevelopmentServer::HeadDeadline - 1ms);
    holdBack = true;
    ASSERT_TRUE(late->send(request("GET", "/state")));
    ASSERT_TRUE(stalled->send("Host: 127.0.0.1:"));
    m_time.advance(1ms);
    holdBack = false;
    EXPECT_EQ(LoopbackClient::parse(late->readReply()).status, 200);
    bool ended = false;
    EXPECT_EQ(stalled->readToEnd(&ended), QByteArray());
    EXPECT_TRUE(ended);
}
