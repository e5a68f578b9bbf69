/*
 * Runs the development route table behind a real server on a loopback port and checks the replies
 * byte by byte. The fixture gives the routes two callbacks, one for the state snapshot and one for
 * command dispatch, which read and record fixture members, so a test sets those members, sends a
 * request and then looks at both the reply and what was recorded. Server and client share one
 * thread, so each exchange pumps Qt events and virtual time while it waits. The parsing test at
 * the end calls the static helpers directly and needs no server.
 */
#include "Control/DevelopmentRoutes.h"

#include "Base/Paths.h"
#include "Control/DevelopmentControlPage.h"
#include "TestSupport/ControlServers.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/LoopbackClient.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

using ControlError = DevelopmentServer::ControlError;

// Compared with the served header as a whole, so a changed directive, order or space in the page's
// policy has to be changed here too. The two literals join into one value; the space that ends the
// first keeps the directives apart.
const QByteArray Policy = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src blob:; "
                          "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// A served route table whose snapshot and dispatch are the test's own.
class DevelopmentRoutesTest : public ::testing::Test
{
protected:
    // The order matters: the paths need the temporary directory, and the routes must exist before
    // the server is made, because the install callback dereferences m_routes.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_paths = ControlServers::pathsUnder(m_root.path());
        // Both callbacks capture the fixture and read its members when called, so a test can
        // change m_state or m_refusal between two requests without building the routes again.
        m_routes = std::make_unique<DevelopmentRoutes>(
            [this]() -> std::optional<QJsonObject> {
                ++m_snapshots;
                return m_state;
            },
            [this](const QString &action, const QJsonObject &body) {
                m_dispatched.append(action);
                m_lastBody = body;
                // An empty optional means the command was taken; a value becomes the error reply.
                return m_refusal;
            });
        QString why;
        m_server = ControlServers::listeningOnSomePort(
            m_time, m_time, *m_paths, [this](DevelopmentServer &server) { m_routes->install(server); },
            [this] { pump(); }, &m_port, &why);
        // Port 0 means that no server came up; the text in why then says what went wrong.
        ASSERT_NE(m_port, 0) << why.toStdString();
    }

    void TearDown() override
    {
        // The server goes before the routes its handlers use. Left to the destructor, the order
        // would be the reverse, since m_routes is declared after m_server. The last pump runs what
        // is still queued while the fixture's members exist.
        m_server->stop();
        m_server.reset();
        pump();
    }

    void pump()
    {
        // Events go first, so a task that a request handler schedules without delay can run in the
        // same call.
        QCoreApplication::processEvents();
        m_time.runPending();
    }

    // Sends one request on a connection of its own. Each header line in extra must end with CRLF,
    // and a body needs its Content-Length there, since nothing is added for it here.
    LoopbackClient::Reply exchange(const QByteArray &method, const QByteArray &target, const QByteArray &extra = {},
                                   const QByteArray &body = {}, bool withToken = true)
    {
        // The client calls pump while it waits; without that the server, on the same thread, would
        // get no turn to answer.
        LoopbackClient client(m_port, [this] { pump(); });
        EXPECT_TRUE(client.isConnected());
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
            + "\r\n";
        if (withToken)
            request += "X-Tessaryn-Token: " + m_server->token().toLatin1() + "\r\n";
        return client.exchange(request + extra + "\r\n" + body);
    }

    LoopbackClient::Reply command(const QByteArray &body, const QByteArray &contentType = "application/json")
    {
        // The size is in bytes, not characters: the body with 43 euro signs below is 11 + 129 + 2
        // = 142 bytes long.
        QByteArray extra = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        // Null and empty differ here: QByteArray() leaves the header out, while "" sends it with
        // an empty value. The command body test uses both.
        if (!contentType.isNull())
            extra += "Content-Type: " + contentType + "\r\n";
        return exchange("POST", "/command", extra, body);
    }

    // A body that is no JSON object gives an empty object, so a comparison fails instead of
    // stopping the test.
    static QJsonObject json(const LoopbackClient::Reply &reply) { return QJsonDocument::fromJson(reply.body).object(); }

    VirtualTime m_time;
    QTemporaryDir m_root;
    std::unique_ptr<Paths> m_paths;
    quint16 m_port = 0;
    std::unique_ptr<DevelopmentServer> m_server;
    std::unique_ptr<DevelopmentRoutes> m_routes;

    // What the next snapshot returns; reset it to play a state that cannot be encoded.
    std::optional<QJsonObject> m_state = QJsonObject{{QStringLiteral("controlProtocol"), 1}};
    // What the next dispatch returns; empty by default, so commands succeed unless a test sets it.
    std::optional<ControlError> m_refusal;
    int m_snapshots = 0;
    // The actions that reached dispatch, in order. An empty list proves that the routes refused a
    // request themselves.
    QStringList m_dispatched;
    QJsonObject m_lastBody;
};

} // namespace

// Each case breaks one or more rules, and the expected error shows which check came first: path,
// then method, then query.
TEST_F(DevelopmentRoutesTest, PathsMethodsAndQueriesAreCheckedInOrder)
{
    struct Case
    {
        QByteArray method;
        QByteArray target;
        int status;
        QString error;
        // Empty where the reply must carry no Allow header, which is everywhere but on a 405.
        QByteArray allow;
    };
    const QString noQuery = QStringLiteral("This endpoint does not accept a query.");
    const QString notAllowed = QStringLiteral("Method not allowed.");
    const QString unknown = QStringLiteral("Unknown development endpoint.");
    // Paths and methods match exactly: "/State", "/command/" and "get" are all refused. A bare "?"
    // already counts as a query, so "/state?" gets 400 although nothing follows it.
    const std::vector<Case> cases = {
        {"GET", "/states", 404, unknown, {}},
        {"GET", "/State", 404, unknown, {}},
        {"POST", "/command/", 404, unknown, {}},
        // The path decides before the method: an unknown path with a wrong method is still unknown.
        {"DELETE", "/nowhere?x", 404, unknown, {}},
        {"POST", "/state", 405, notAllowed, "GET"},
        {"get", "/state", 405, notAllowed, "GET"},
        {"GET", "/command", 405, notAllowed, "POST"},
        {"PUT", "/render?surface=notch", 405, notAllowed, "GET"},
        // The method decides before the query.
        {"POST", "/?x", 405, notAllowed, "GET"},
        {"GET", "/state?", 400, noQuery, {}},
        {"GET", "/state?x=1", 400, noQuery, {}},
        {"GET", "/?", 400, noQuery, {}},
    };
    for (const Case &c : cases) {
        const auto reply = exchange(c.method, c.target,
                                    c.method == "POST" || c.method == "PUT" ? "Content-Length: 0\r\n" : "");
        EXPECT_EQ(reply.status, c.status) << c.method.constData() << ' ' << c.target.constData();
        EXPECT_EQ(reply.errorMessage(), c.error) << c.target.constData();
        EXPECT_EQ(reply.headers.value("allow"), c.allow) << c.target.constData();
    }
    // A query on the command endpoint is refused before its body is looked at.
    const auto commandQuery = exchange("POST", "/command?", "Content-Length: 2\r\n", "{}");
    // The request also lacks a Content-Type, which alone would give 415, so a 400 with the query
    // text shows that the query was checked first.
    EXPECT_EQ(commandQuery.status, 400);
    EXPECT_EQ(commandQuery.errorMessage(), noQuery);
    EXPECT_TRUE(m_dispatched.isEmpty());
    // No request in this test, refused as they all are, may cost a snapshot.
    EXPECT_EQ(m_snapshots, 0);
}

TEST_F(DevelopmentRoutesTest, ThePageIsServedWithoutATokenUnderTheStrictPolicy)
{
    const auto reply = exchange("GET", "/", {}, {}, false);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.value("content-type"), QByteArray("text/html; charset=utf-8"));
    EXPECT_EQ(reply.headers.value("content-security-policy"), Policy);
    EXPECT_EQ(reply.body, DevelopmentControlPage::html());
    EXPECT_TRUE(reply.body.contains("<title>Tessaryn · Development Controls</title>"));

    // Everything else needs the token, a query on the page included.
    EXPECT_EQ(exchange("GET", "/?x", {}, {}, false).status, 401);
    EXPECT_EQ(exchange("GET", "/state", {}, {}, false).status, 401);
}

// Compares the reply with the HTML file on disk, so a page that was changed on its way into the
// program is noticed.
TEST_F(DevelopmentRoutesTest, ThePageServedIsItsFileByteForByte)
{
    QFile file(Fixtures::path(QStringLiteral("../../resources/control/DevelopmentControlPage.html")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray bytes = file.readAll();
    // The first and last bytes are checked so that an empty or cut-off file cannot serve as the
    // expected value.
    ASSERT_TRUE(bytes.startsWith("<!doctype html>"));
    ASSERT_TRUE(bytes.endsWith("</html>\n"));

    const auto reply = exchange("GET", "/", {}, {}, false);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.value("content-length"), QByteArray::number(bytes.size()));
    EXPECT_EQ(reply.body, bytes);
}

TEST_F(DevelopmentRoutesTest, StateRepliesWithTheSnapshotOrTheEncodingFailure)
{
    m_state = QJsonObject{{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x")}};
    const auto reply = exchange("GET", "/state");
    EXPECT_EQ(reply.status, 200);
    // QJsonObject keeps its keys sorted, so "a" comes first although "b" was given first. The JSON
    // is compact, without spaces or a final newline.
    EXPECT_EQ(reply.body, QByteArray(R"({"a":"x","b":2})"));

    m_state.reset();
    const auto failed = exchange("GET", "/state");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.errorMessage(), QStringLiteral("App state could not be encoded."));
}

// Every case ends in 400, so only the message tells a badly formed query from a well-formed one
// whose surface is unknown.
TEST_F(DevelopmentRoutesTest, RenderQueriesNeedOneSurfaceItemAndNoSurfaceIsKnownYet)
{
    const QString oneSurface = QStringLiteral("Use one render surface.");
    const QString unknownSurface = QStringLiteral("Unknown render surface.");
    // No query and an empty one are both well formed. So is "surface=", which has an empty value,
    // while "surface" without "=" has none and is refused. Names are compared after
    // percent-decoding: "surf%61ce" is "surface".
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"/render", unknownSurface},
        {"/render?", unknownSurface},
        {"/render?surface=notch", unknownSurface},
        {"/render?surface=", unknownSurface},
        {"/render?surf%61ce=settings", unknownSurface},
        {"/render?surface", oneSurface},
        {"/render?surface=notch&surface=lock", oneSurface},
        {"/render?name=notch", oneSurface},
        {"/render?&", oneSurface},
        // A target no URL parser accepts names no surface, not the default one.
        {"/render?surface=%zz&x=1", oneSurface},
        {"/render?%zz", oneSurface},
        {"/render?surface=notch%", oneSurface},
    };
    for (const auto &[target, error] : cases) {
        const auto reply = exchange("GET", target);
        EXPECT_EQ(reply.status, 400) << target.constData();
        EXPECT_EQ(reply.errorMessage(), error) << target.constData();
    }
}

// The checks run in the order media type, JSON, action, and a body that fails one of them must
// never reach dispatch.
TEST_F(DevelopmentRoutesTest, CommandBodiesAreCheckedBeforeDispatch)
{
    struct Case
    {
        QByteArray body;
        QByteArray contentType;
        int status;
        QString error;
    };
    const QString notObject = QStringLiteral("The command body must be a JSON object.");
    const QString noAction = QStringLiteral("A command action is required.");
    const QString contentType = QStringLiteral("Content-Type must be application/json.");
    // The not-an-object text covers what does not parse, a bare number included. An array does
    // parse, so it fails only at the next step, for want of an action. The action must be a string
    // of 1 to 128 UTF-8 bytes.
    const std::vector<Case> cases = {
        {R"({"action":"expand"})", QByteArray(), 415, contentType},
        {R"({"action":"expand"})", "", 415, contentType},
        {R"({"action":"expand"})", "text/plain", 415, contentType},
        {R"({"action":"expand"})", "application/json-seq", 415, contentType},
        {"", "application/json", 400, notObject},
        {"{", "application/json", 400, notObject},
        {"1", "application/json", 400, notObject},
        {R"({"action":"expand"} x)", "application/json", 400, notObject},
        {"[]", "application/json", 400, noAction},
        {R"([{"action":"expand"}])", "application/json", 400, noAction},
        {"{}", "application/json", 400, noAction},
        {R"({"action":""})", "application/json", 400, noAction},
        {R"({"action":1})", "application/json", 400, noAction},
        {R"({"action":null})", "application/json", 400, noAction},
        {"{\"action\":\"" + QByteArray(129, 'a') + "\"}", "application/json", 400, noAction},
        // 43 three-byte characters are 129 bytes.
        {"{\"action\":\"" + QStringLiteral("€").repeated(43).toUtf8() + "\"}", "application/json", 400, noAction},
    };
    for (const Case &c : cases) {
        const auto reply = command(c.body, c.contentType);
        EXPECT_EQ(reply.status, c.status) << c.body.constData();
        EXPECT_EQ(reply.errorMessage(), c.error) << c.body.constData();
    }
    EXPECT_TRUE(m_dispatched.isEmpty());

    // 128 bytes is passed on, as is a media type in capitals with parameters or after an empty piece.
    m_refusal = ControlError::invalid(QStringLiteral("Unknown command action."));
    // The refusal set above has a text that the routes' own checks do not use, so getting it back
    // proves that the 128-byte action reached dispatch.
    const QByteArray longest(128, 'a');
    EXPECT_EQ(command("{\"action\":\"" + longest + "\"}").errorMessage(), QStringLiteral("Unknown command action."));
    EXPECT_EQ(command(R"({"action":"x"})", "Application/JSON; charset=utf-8").status, 400);
    EXPECT_EQ(command(R"({"action":"x"})", ";application/json").status, 400);
    // The two 400 replies before this could also come from a failed check; the recorded actions
    // show that all three commands were dispatched.
    EXPECT_EQ(m_dispatched, (QStringList{QString::fromLatin1(longest), QStringLiteral("x"), QStringLiteral("x")}));
}

TEST_F(DevelopmentRoutesTest, ACommandAnswersWithItsRefusalOrTheFreshStateMarkedSubmitted)
{
    const auto submitted = command(R"({"action":"expand","extra":[1,2]})");
    EXPECT_EQ(submitted.status, 200);
    // The reply is the snapshot plus commandStatus; nothing of the request is echoed.
    EXPECT_EQ(json(submitted),
              (QJsonObject{{QStringLiteral("controlProtocol"), 1},
                           {QStringLiteral("commandStatus"), QStringLiteral("submitted")}}));
    // Dispatch gets the whole body, not just the action, so commands can carry arguments of their
    // own.
    EXPECT_EQ(m_lastBody.value(QStringLiteral("extra")).toArray().size(), 2);

    const std::vector<std::pair<ControlError, int>> refusals = {
        {ControlError::invalid(QStringLiteral("i")), 400},
        {ControlError::rejected(QStringLiteral("r")), 409},
        {ControlError::failed(QStringLiteral("f")), 500},
        {ControlError::missing(QStringLiteral("m")), 404},
    };
    // The accepted command above has already taken a snapshot, so the count is compared with this
    // value and not with zero.
    const int snapshotsBefore = m_snapshots;
    for (const auto &[refusal, status] : refusals) {
        m_refusal = refusal;
        const auto reply = command(R"({"action":"expand"})");
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.errorMessage(), refusal.message);
    }
    EXPECT_EQ(m_snapshots, snapshotsBefore) << "a refused command answers without a snapshot";

    // The command ran but the state after it cannot be given.
    m_refusal.reset();
    // With no refusal and no state, the command is dispatched and only the snapshot after it
    // fails. The reply is then a 500 with the command's own failure text.
    m_state.reset();
    const auto unencodable = command(R"({"action":"expand"})");
    EXPECT_EQ(unencodable.status, 500);
    EXPECT_EQ(unencodable.errorMessage(), DevelopmentRoutes::commandFailureText());
}

// No audio acceptance is set here, so a valid caller gets as far as 409, while a bad one is
// refused earlier with 400.
TEST_F(DevelopmentRoutesTest, TheAudioRefreshChecksItsCallerAndCannotOpenAnAcceptance)
{
    const QString callerText = QStringLiteral("Use developmentAPI or nativePicker for the audio refresh caller.");
    // The caller may be left out, but a null is not the same as leaving it out and gets 400. Names
    // are case-sensitive.
    const std::vector<std::pair<QByteArray, int>> cases = {
        {R"({"action":"system.refreshAudio"})", 409},
        {R"({"action":"system.refreshAudio","caller":"developmentAPI"})", 409},
        {R"({"action":"system.refreshAudio","caller":"nativePicker"})", 409},
        {R"({"action":"system.refreshAudio","caller":"NativePicker"})", 400},
        {R"({"action":"system.refreshAudio","caller":null})", 400},
        {R"({"action":"system.refreshAudio","caller":1})", 400},
    };
    for (const auto &[body, status] : cases) {
        const auto reply = command(body);
        EXPECT_EQ(reply.status, status) << body.constData();
        EXPECT_EQ(reply.errorMessage(),
                  status == 400 ? callerText : DevelopmentRoutes::audioAcceptanceUnavailableText());
    }
    // The audio refresh is handled by the routes themselves and does not go through dispatch, even
    // when its caller is valid.
    EXPECT_TRUE(m_dispatched.isEmpty());
}

TEST(DevelopmentRoutesParsingTest, QueryItemsAndMediaTypes)
{
    using Item = DevelopmentRoutes::QueryItem;
    // The helper takes the whole request target. A missing query and an empty one give the same
    // empty list.
    EXPECT_EQ(DevelopmentRoutes::queryItems(QStringLiteral("/render")), QList<Item>{});
    EXPECT_EQ(DevelopmentRoutes::queryItems(QStringLiteral("/render?")), QList<Item>{});
    EXPECT_EQ(DevelopmentRoutes::queryItems(QStringLiteral("/render?surface=a%20b")),
              (QList<Item>{{QStringLiteral("surface"), QStringLiteral("a b")}}));
    // An item is split at its first "=", so "surface=a=b" keeps "a=b" as its value. An item
    // without "=" has no value at all, which differs from an empty one.
    EXPECT_EQ(DevelopmentRoutes::queryItems(QStringLiteral("/render?surface=a=b&x")),
              (QList<Item>{{QStringLiteral("surface"), QStringLiteral("a=b")}, {QStringLiteral("x"), std::nullopt}}));
    // "+" is no space in a URL query.
    EXPECT_EQ(DevelopmentRoutes::queryItems(QStringLiteral("/render?surface=a+b")),
              (QList<Item>{{QStringLiteral("surface"), QStringLiteral("a+b")}}));
    // A target that does not parse also gives an empty list, the same as no query. The list alone
    // cannot tell the two apart, yet the render route must: it answers "/render" and "/render?%zz"
    // with different errors.
    EXPECT_EQ(DevelopmentRoutes::queryItems(QStringLiteral("/render?surface={x}")), QList<Item>{});
    EXPECT_EQ(DevelopmentRoutes::queryItems(QStringLiteral("/render?surface=%4")), QList<Item>{});

    // The type is the text before the parameters, trimmed and in lower case. One leading semicolon
    // is skipped, but only one: ";;application/json" gives ";application/json", which is not the
    // JSON type.
    const std::vector<std::pair<QString, QString>> types = {
        {QStringLiteral("application/json"), QStringLiteral("application/json")},
        {QStringLiteral("Application/JSON; charset=utf-8"), QStringLiteral("application/json")},
        {QStringLiteral("application/json ;"), QStringLiteral("application/json")},
        {QStringLiteral(";application/json"), QStringLiteral("application/json")},
        {QStringLiteral("\tapplication/json\t; x"), QStringLiteral("application/json")},
        {QStringLiteral(";;application/json"), QStringLiteral(";application/json")},
        {QString(), QString()},
    };
    for (const auto &[header, type] : types)
        EXPECT_EQ(DevelopmentRoutes::mediaType(header), type) << header.toStdString();
}

// With an acceptance set, the refresh is answered by what the acceptance reports later, whether a
// result object or an error.
TEST_F(DevelopmentRoutesTest, TheAudioRefreshAnswersWhenItsAcceptanceEnds)
{
    std::vector<bool> mounts;
    // The scheduled task holds this by reference and reads it when it runs, so a new value set
    // below applies to the next command.
    DevelopmentTasks::Accepted answer = QJsonObject{{QStringLiteral("commandStatus"), QStringLiteral("observed")}};
    m_routes->setAudioAcceptance([&](bool mountPicker, DevelopmentTasks::AcceptanceDone done) {
        // Records whether the routes asked for the picker to be mounted.
        mounts.push_back(mountPicker);
        // Answers on a later turn of the main thread, as a render would.
        return m_time.after(std::chrono::milliseconds(0), [&answer, done] { done(answer); });
    });

    // The acceptance ends in a task with no delay, which the client's pump runs while it waits, so
    // virtual time need not be advanced.
    const auto observed = command(R"({"action":"system.refreshAudio"})");
    EXPECT_EQ(observed.status, 200);
    EXPECT_EQ(json(observed).value(QStringLiteral("commandStatus")).toString(), QStringLiteral("observed"));

    answer = ControlError::rejected(QStringLiteral("No synchronous audio refresh was observed."));
    const auto refused = command(R"({"action":"system.refreshAudio","caller":"nativePicker"})");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.errorMessage(), QStringLiteral("No synchronous audio refresh was observed."));

    // No caller gives false and nativePicker gives true, in the order of the two commands.
    EXPECT_EQ(mounts, (std::vector<bool>{false, true}));
    EXPECT_TRUE(m_dispatched.isEmpty());
}
