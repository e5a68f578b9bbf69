#include "DesktopHostAppTest.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/Network/HttpStubServer.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/WeatherReplies.h"
#include "X11Desktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// The built program on the desktop host with an X display of the test's own and GeoClue's
// stand-in on a private system bus: the user asks for the device location on the settings
// window's Weather page from the keyboard, and the place the program takes is checked from
// outside, through its control server, its saved place and the forecast request it sends.

namespace {

constexpr std::uint32_t KeyW = 0x0077;
constexpr std::uint32_t KeyTab = 0xFF09;
constexpr std::uint32_t KeySpace = 0x0020;

class GeoClueWeatherAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_DESKTOP_PEERS();
        TESSARYN_NEED_PEER_PROGRAM(X11TestServer::available(), "Xvfb");
        ASSERT_TRUE(m_root.isValid());
        QString why;
        ASSERT_TRUE(m_server.start(&why)) << why.toStdString();
        m_keyboard = std::make_unique<X11TestClient>(m_server.display());
        ASSERT_TRUE(m_keyboard->isConnected());
        m_peers = std::make_unique<DesktopPeers>();
        m_system = m_peers->startBus(QStringLiteral("dbus/system.conf"));
        ASSERT_NE(m_system, nullptr);
        ASSERT_NE(m_peers->startGeoClue(m_system->address), nullptr);
        ASSERT_TRUE(m_forecast.listen());
        m_forecast.setDefaultReply(HttpStubServer::Reply::json(
            WeatherReplies::bytes(WeatherReplies::forecast(QDateTime::currentDateTimeUtc()))));
    }

    void TearDown() override
    {
        m_session.reset();
        m_peers.reset();
    }

    void startApp()
    {
        m_session = std::make_unique<ControlSession>(m_root.path());
        QProcessEnvironment &environment = m_session->process().environment();
        DesktopHostApp::useBuses(environment, {DesktopPeers::sessionAddress(), m_system->address, {}});
        // Real windows on the test's display, which the keyboard reaches.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("TESSARYN_WEATHER_BASE_URL"), m_forecast.baseURL());
        ASSERT_TRUE(DesktopHostApp::start(*m_session));
    }

    // Polls the state while the forecast stub answers in this process's event loop.
    QJsonObject stateWhen(const std::function<bool(const QJsonObject &)> &condition)
    {
        QJsonObject state;
        pumpUntil(
            [&] {
                state = m_session->state();
                return condition(state);
            },
            {}, std::chrono::seconds(20));
        return state;
    }

    QTemporaryDir m_root;
    X11TestServer m_server;
    std::unique_ptr<X11TestClient> m_keyboard;
    std::unique_ptr<DesktopPeers> m_peers;
    DesktopPeers::Bus *m_system = nullptr;
    HttpStubServer m_forecast;
    std::unique_ptr<ControlSession> m_session;
};

} // namespace

TEST_F(GeoClueWeatherAppTest, UseDeviceLocationTakesTheWeatherPlaceFromGeoClue)
{
    startApp();
    for (const auto &[action, parameters] :
         {std::pair{QStringLiteral("preferences"),
                    QJsonObject{{QStringLiteral("values"), QJsonObject{{QStringLiteral("enableWeather"), true}}}}},
          std::pair{QStringLiteral("onboarding.complete"), QJsonObject()},
          std::pair{QStringLiteral("settings"), QJsonObject()}}) {
        const auto reply = m_session->command(action, parameters);
        ASSERT_EQ(reply.status, 200) << action.toStdString() << ": " << reply.describe();
    }
    // The settings window is up and holds the keyboard: the X input focus has gone from the root
    // to a window of the program's, which without a window manager can only be that one (the
    // panel never takes the keyboard).
    X11Desktop desktop(m_server.display());
    ASSERT_TRUE(desktop.isConnected());
    bool visible = false;
    ASSERT_TRUE(pumpUntil(
        [&] {
            visible = m_session->state().value(QStringLiteral("settingsVisible")).toBool();
            return visible && desktop.titleOf(desktop.inputFocus()) == QStringLiteral("Tessaryn");
        },
        {}, std::chrono::seconds(20)))
        << "settings visible " << visible << "; " << desktop.describe();

    // As a keyboard user: "w" picks the Weather page in the sidebar, Tab walks the page's
    // controls (the switch, the style, the name and coordinate fields; "Use coordinates" is off
    // while they are empty) to "Use device location", and Space presses it.
    m_keyboard->tap(KeyW);
    for (int i = 0; i < 7; ++i)
        m_keyboard->tap(KeyTab);
    m_keyboard->tap(KeySpace);
    m_keyboard->sync();

    const QJsonObject state = stateWhen([](const QJsonObject &s) {
        return s.value(QStringLiteral("weather")).toObject().value(QStringLiteral("available")).toBool();
    });
    const QJsonObject weather = state.value(QStringLiteral("weather")).toObject();
    ASSERT_TRUE(weather.value(QStringLiteral("available")).toBool()) << QJsonDocument(state).toJson().toStdString();
    EXPECT_EQ(weather.value(QStringLiteral("locationName")).toString(), QStringLiteral("Current location"));
    EXPECT_FALSE(
        state.value(QStringLiteral("weatherStatus")).toObject().value(QStringLiteral("requestingLocation")).toBool());

    // GeoClue's 52.5167, 13.3833, rounded to two decimals, saved and asked for.
    EXPECT_EQ(QJsonDocument::fromJson(
                  PrivateFiles::readFile(m_session->dataDirectory() + QStringLiteral("/weather-location.json")))
                  .object(),
              (QJsonObject{{QStringLiteral("latitude"), 52.52},
                           {QStringLiteral("longitude"), 13.38},
                           {QStringLiteral("name"), QStringLiteral("Current location")},
                           {QStringLiteral("consented"), true}}));
    ASSERT_FALSE(m_forecast.requests().isEmpty());
    const auto items = m_forecast.requests().last().queryItems();
    EXPECT_EQ(items.value(0), qMakePair(QStringLiteral("latitude"), QStringLiteral("52.52")));
    EXPECT_EQ(items.value(1), qMakePair(QStringLiteral("longitude"), QStringLiteral("13.38")));
}
