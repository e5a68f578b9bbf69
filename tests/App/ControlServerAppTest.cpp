#include "support/ControlSession.h"
#include "support/ControlStateMembers.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

// The built program driven over its control server, as a test tool drives it.

namespace {

class ControlServerAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_session = std::make_unique<ControlSession>(m_root.path());
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    }

    ControlSession &session() { return *m_session; }

    QTemporaryDir m_root;
    std::unique_ptr<ControlSession> m_session;
};

} // namespace

TEST_F(ControlServerAppTest, StateHasEveryMemberWithItsType)
{
    const LoopbackClient::Reply reply = session().request("GET", "/state");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject state = ControlSession::json(reply);
    EXPECT_EQ(ControlStateMembers::problems(state), QStringList());
    EXPECT_EQ(state.value(QStringLiteral("controlProtocol")).toInt(), 1);
    EXPECT_EQ(state.value(QStringLiteral("pid")).toInteger(), session().process().pid());
    EXPECT_EQ(state.value(QStringLiteral("dataDirectory")).toString(), session().dataDirectory());
    // A development launch: the updater is attached but off.
    const QJsonObject updates = state.value(QStringLiteral("updates")).toObject();
    EXPECT_FALSE(updates.value(QStringLiteral("available")).toBool());
    EXPECT_FALSE(updates.value(QStringLiteral("status")).toString().isEmpty());
    // Sorted keys without indentation.
    EXPECT_TRUE(reply.body.startsWith("{\"app\":\"Tessaryn\",\"artworkAvailable\":"));
    EXPECT_FALSE(reply.body.contains('\n'));
}

TEST_F(ControlServerAppTest, RoutesRefuseUnknownPathsWrongMethodsAndQueries)
{
    struct Case
    {
        QByteArray method;
        QByteArray target;
        int status;
        QString error;
    };
    const std::vector<Case> cases = {
        {"GET", "/status", 404, QStringLiteral("Unknown development endpoint.")},
        {"POST", "/state", 405, QStringLiteral("Method not allowed.")},
        {"GET", "/command", 405, QStringLiteral("Method not allowed.")},
        {"GET", "/state?", 400, QStringLiteral("This endpoint does not accept a query.")},
        {"GET", "/render?surface=notch&surface=lock", 400, QStringLiteral("Use one render surface.")},
        {"GET", "/render", 400, QStringLiteral("Unknown render surface.")},
    };
    for (const Case &c : cases) {
        const auto reply = session().request(c.method, c.target, c.method == "POST" ? "Content-Length: 0\r\n" : "");
        EXPECT_EQ(reply.status, c.status) << c.target.constData();
        EXPECT_EQ(reply.errorMessage(), c.error) << c.target.constData();
    }
    EXPECT_EQ(session().request("POST", "/state", "Content-Length: 0\r\n").headers.value("allow"), QByteArray("GET"));

    const auto page = session().request("GET", "/", {}, {}, false);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<title>Tessaryn · Development Controls</title>"));

    const auto unknown = session().command(QStringLiteral("Expand"));
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.errorMessage(), QStringLiteral("Unknown command action."));
    const auto audio = session().command(QStringLiteral("system.refreshAudio"));
    EXPECT_EQ(audio.status, 409);
}

TEST_F(ControlServerAppTest, ExpandAndCollapseShowInTheReplyAndTheNextState)
{
    const auto expanded = session().command(QStringLiteral("expand"), {{QStringLiteral("ignored"), 1}});
    ASSERT_EQ(expanded.status, 200);
    const QJsonObject reply = ControlSession::json(expanded);
    EXPECT_EQ(reply.value(QStringLiteral("commandStatus")).toString(), QStringLiteral("submitted"));
    EXPECT_TRUE(reply.value(QStringLiteral("expanded")).toBool());
    EXPECT_EQ(ControlStateMembers::problems(reply), QStringList());
    EXPECT_TRUE(session().state().value(QStringLiteral("expanded")).toBool());

    ASSERT_EQ(session().command(QStringLiteral("collapse")).status, 200);
    EXPECT_FALSE(session().state().value(QStringLiteral("expanded")).toBool());

    ASSERT_EQ(session().command(QStringLiteral("toggle")).status, 200);
    EXPECT_TRUE(session().state().value(QStringLiteral("expanded")).toBool());
    ASSERT_EQ(session().command(QStringLiteral("toggle")).status, 200);
    EXPECT_FALSE(session().state().value(QStringLiteral("expanded")).toBool());
}

TEST_F(ControlServerAppTest, OpeningSettingsShowsTheSettingsWindow)
{
    EXPECT_FALSE(session().state().value(QStringLiteral("settingsVisible")).toBool());
    ASSERT_EQ(session().command(QStringLiteral("settings")).status, 200);
    const QJsonObject state = session().state();
    EXPECT_TRUE(state.value(QStringLiteral("settingsVisible")).toBool());
    bool listed = false;
    for (const QJsonValue &window : state.value(QStringLiteral("nativeWindows")).toArray()) {
        const QJsonObject entry = window.toObject();
        if (entry.value(QStringLiteral("title")).toString() == QStringLiteral("Tessaryn")
            && entry.value(QStringLiteral("width")).toDouble() >= 700)
            listed = true;
    }
    EXPECT_TRUE(listed) << QJsonDocument(state.value(QStringLiteral("nativeWindows")).toArray()).toJson().constData();
}

TEST_F(ControlServerAppTest, OverlayPreviewsNeedAKnownKindAndACollapsedPanel)
{
    const auto unknownKind = session().command(QStringLiteral("hud.preview"), {{QStringLiteral("kind"), QStringLiteral("Volume")}});
    EXPECT_EQ(unknownKind.status, 400);
    EXPECT_EQ(unknownKind.errorMessage(), QStringLiteral("Choose a known overlay category."));

    ASSERT_EQ(session().command(QStringLiteral("expand")).status, 200);
    const auto expanded = session().command(QStringLiteral("hud.preview"), {{QStringLiteral("kind"), QStringLiteral("focus")}});
    EXPECT_EQ(expanded.status, 409);
    EXPECT_EQ(expanded.errorMessage(), QStringLiteral("Collapse the panel before previewing an overlay."));
    EXPECT_TRUE(session().state().value(QStringLiteral("hud")).isNull());

    ASSERT_EQ(session().command(QStringLiteral("collapse")).status, 200);
    const auto shown = session().command(QStringLiteral("hud.preview"), {{QStringLiteral("kind"), QStringLiteral("focus")}});
    ASSERT_EQ(shown.status, 200) << shown.errorMessage().toStdString();
    const QJsonObject hud = session().state().value(QStringLiteral("hud")).toObject();
    EXPECT_EQ(hud.value(QStringLiteral("title")).toString(), QStringLiteral("Focus preview"));
    EXPECT_EQ(hud.value(QStringLiteral("origin")).toString(), QStringLiteral("preview"));
    EXPECT_TRUE(session().state().value(QStringLiteral("hudRemaining")).isDouble());
}

TEST_F(ControlServerAppTest, UpdateCommandsAreRefusedInALaunchWithoutUpdates)
{
    const auto check = session().command(QStringLiteral("updates.check"));
    EXPECT_EQ(check.status, 409);
    EXPECT_EQ(check.errorMessage(), QStringLiteral("The updater is unavailable or already checking. Read fresh state."));
    const auto switches = session().command(QStringLiteral("updates.preferences"),
                                            {{QStringLiteral("values"), QJsonObject{{QStringLiteral("automaticChecks"), true}}}});
    EXPECT_EQ(switches.status, 409);
    EXPECT_EQ(switches.errorMessage(), QStringLiteral("The updater is off in this launch."));
}
