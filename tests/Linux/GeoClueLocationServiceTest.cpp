#include "Platform/Linux/GeoClueLocationService.h"

#include "DesktopPeers.h"
#include "Services/Travel/TravelController.h"
#include "Services/Weather/WeatherController.h"
#include "TestSupport/Network/HttpStubServer.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include <csignal>

// The device position from GeoClue's stand-in (tests/fixtures/dbus/geoclue2.py) on a private
// system bus, taken by the weather place and the travel origin as the program takes them.

namespace {

using namespace std::chrono_literals;

// Read back by clientProperty() and clientCalls() even after the service has let go of its client,
// so the tests can see how that client was left.
const QString ClientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");
const QString ClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");

BundleInfo locatingBundle()
{
    BundleInfo bundle;
    bundle.set(QStringLiteral("NSLocationWhenInUseUsageDescription"), QStringLiteral("Weather for where you are."));
    return bundle;
}

class GeoClueLocationServiceTest : public ::testing::Test
{
protected:
    // A fatal assertion inside attach() only returns from attach(), but GoogleTest skips the test
    // body once SetUp has recorded one.
    void SetUp() override
    {
        TESSARYN_NEED_DESKTOP_PEERS();
        ASSERT_TRUE(m_directory.isValid());
        m_peers = std::make_unique<DesktopPeers>();
        attach(m_peers->startBus(QStringLiteral("dbus/system.conf")));
    }

    // The bus the test's stand-in and service use from now on.
    void attach(DesktopPeers::Bus *bus)
    {
        ASSERT_NE(bus, nullptr);
        m_bus = bus;
        // Nothing to drop on the first call, from SetUp; the on-demand test attaches a second time
        // and leaves its first connection here.
        if (!m_connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(m_connectionName);
        // Qt hands back the existing connection when a name is already in use, whatever the
        // address, so each attach needs a name of its own.
        m_connectionName = QStringLiteral("geoclue-test-") + QUuid::createUuid().toString();
        m_connection = QDBusConnection::connectToBus(m_bus->address, m_connectionName);
        ASSERT_TRUE(m_connection.isConnected());
    }

    // Users go before what they use: the controllers hold a plain pointer to the service, the
    // service works on the connection, and the connection needs the bus that the peers run.
    void TearDown() override
    {
        m_weather.reset();
        m_travel.reset();
        m_service.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_peers.reset();
    }

    void startGeoClue()
    {
        m_geoclue = m_peers->startGeoClue(m_bus->address);
        ASSERT_NE(m_geoclue, nullptr);
    }
    void makeService()
    {
        m_service = std::make_unique<GeoClueLocationService>(m_connection, QStringLiteral("tessaryn"));
    }
    // Built on the first call and kept, so errors and selections carry over between the requests
    // of one test.
    WeatherController &weather()
    {
        if (!m_weather) {
            m_weather = std::make_unique<WeatherController>(m_time, m_time, m_service.get(), locatingBundle(),
                                                            m_directory.filePath(QStringLiteral("weather")));
            // A forecast for a place found here never comes back: no outside host is asked, and no
            // failure of it stands in for the location's own outcome.
            m_forecast.setDefaultReply(HttpStubServer::Reply::silence());
            // An ASSERT macro returns without a value, which a function returning a reference
            // cannot do; hence EXPECT.
            EXPECT_TRUE(m_forecast.listen());
            m_weather->setBaseURL(m_forecast.baseURL());
            // Running, with no place: nothing is fetched.
            m_weather->start();
        }
        return *m_weather;
    }
    TravelController &travel()
    {
        if (!m_travel) {
            m_travel = std::make_unique<TravelController>(m_time, m_time, nullptr, m_service.get(), locatingBundle(),
                                                          m_directory.filePath(QStringLiteral("travel")));
            m_travel->configure(true, QStringLiteral("automobile"), 10);
        }
        return *m_travel;
    }

    // A call on the stand-in, from a connection of the test's own.
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(GeoClueLocationService::serviceName(), path, interface,
                                                              method);
        message.setArguments(arguments);
        // Blocks without running the event loop, for five seconds at most. An error reply fails
        // the test but is still returned, so callers that read a result check for missing
        // arguments first.
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    void mock(const QString &method, const QVariantList &arguments)
    {
        call(QStringLiteral("/org/freedesktop/GeoClue2/Manager"), QStringLiteral("org.freedesktop.DBus.Mock"), method,
             arguments);
    }
    QVariant clientProperty(const QString &name)
    {
        // Get wraps its result in a D-Bus variant, which has to be unwrapped to reach the value.
        // Without a result the invalid QVariant reads as false, 0 or an empty string.
        const QDBusMessage reply = call(ClientPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {ClientInterface, name});
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments().constFirst().value<QDBusVariant>().variant();
    }
    // The client's methods the program called, in order.
    QStringList clientCalls()
    {
        const QDBusMessage reply = call(ClientPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                        QStringLiteral("GetCalls"));
        QStringList names;
        if (reply.arguments().isEmpty())
            return names;
        // Must be const: QDBusArgument's const overloads of beginStructure() and its like read,
        // the others write.
        const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
        calls.beginArray();
        while (!calls.atEnd()) {
            quint64 when = 0;
            QString method;
            QVariantList arguments;
            calls.beginStructure();
            // The three fields are taken in their order on the wire although only the name is
            // kept, since reading moves forward only.
            calls >> when >> method >> arguments;
            calls.endStructure();
            names.append(method);
        }
        calls.endArray();
        return names;
    }
    // Runs the event loop and whatever is due on the virtual clock until the condition holds;
    // false means the limit passed first.
    bool settle(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
    {
        return pumpUntil(
            done, [this] { m_time.runPending(); }, limit);
    }
    // Tells only that the request has ended, by a fix or by an error; the tests check which.
    bool weatherSettled()
    {
        return settle([&] { return !weather().isRequestingLocation(); });
    }

    // On the wall clock: GeoClue stamps its positions with the real time.
    VirtualTime m_time{QDateTime::currentDateTimeUtc()};
    QTemporaryDir m_directory;
    std::unique_ptr<DesktopPeers> m_peers;
    // Handed out by m_peers, as is m_geoclue below; neither is deleted here.
    DesktopPeers::Bus *m_bus = nullptr;
    QProcess *m_geoclue = nullptr;
    QString m_connectionName;
    // QDBusConnection has no default constructor; attach() replaces this value before anything
    // uses it.
    QDBusConnection m_connection{QString()};
    std::unique_ptr<GeoClueLocationService> m_service;
    HttpStubServer m_forecast;
    // Both controllers are declared after the service, so they are destroyed before it even
    // without TearDown.
    std::unique_ptr<WeatherController> m_weather;
    std::unique_ptr<TravelController> m_travel;
};

} // namespace

TEST(GeoClueAccuracyTest, TheWishInMetresChoosesGeoClueLevels)
{
    // The bounds are inclusive and a higher level is finer: 10 metres still gives 8, 10.5 drops to
    // 6, and 1000.5 just misses the 5 that 1000 gets. NaN compares false with any bound, so its
    // row pins it to the finest level.
    const struct
    {
        double metres;
        quint32 level;
    } cases[] = {{0, 8},     {10, 8},    {10.5, 6},
                 {100, 6},   {1000, 5},  {1000.5, 4},
                 {15000, 4}, {20000, 1}, {std::numeric_limits<double>::quiet_NaN(), 8}};
    for (const auto &c : cases)
        EXPECT_EQ(GeoClueLocationService::accuracyLevel(c.metres), c.level) << c.metres;
}

TEST_F(GeoClueLocationServiceTest, TheWeatherPlaceComesFromOneFixOfANamedClientThatStopsAfterwards)
{
    startGeoClue();
    makeService();
    ASSERT_TRUE(settle([&] { return m_service->isLive(); }));

    weather().requestLocation();
    // The answer comes over the bus, so the request must still be open right after the call.
    EXPECT_TRUE(weather().isRequestingLocation());
    ASSERT_TRUE(weatherSettled());
    ASSERT_TRUE(weather().selection().has_value()) << weather().lastError().value_or(QString()).toStdString();
    EXPECT_EQ(weather().selection()->name, QStringLiteral("Current location"));
    // The weather place is rounded to two decimals: 52.5167 becomes 52.52, and 13.3833 becomes
    // 13.38.
    EXPECT_EQ(weather().selection()->latitude, 52.52);
    EXPECT_EQ(weather().selection()->longitude, 13.38);
    EXPECT_EQ(weather().lastError(), std::nullopt);

    // GeoClue heard who asks and how precisely (the weather wants about a kilometre), and the
    // client was stopped once the fix was in.
    EXPECT_EQ(clientProperty(QStringLiteral("DesktopId")).toString(), QStringLiteral("tessaryn"));
    EXPECT_EQ(clientProperty(QStringLiteral("RequestedAccuracyLevel")).toUInt(), 5u);
    // Stop travels over the bus on its own and may arrive after the controller has its place, so
    // it is awaited.
    EXPECT_TRUE(settle([&] { return clientCalls().endsWith(QStringLiteral("Stop")); }))
        << clientCalls().join(u' ').toStdString();
    EXPECT_EQ(clientCalls().count(QStringLiteral("Start")), 1);
    EXPECT_FALSE(clientProperty(QStringLiteral("Active")).toBool());
    EXPECT_TRUE(m_service->clientPath().isEmpty());
}

TEST_F(GeoClueLocationServiceTest, TwoRequestsAtOnceShareOneClientAtTheFinerAccuracy)
{
    startGeoClue();
    makeService();
    mock(QStringLiteral("SetPosition"), {52.516712, 13.383345, 40.0, 0.0});

    // Both requests go out before the event loop runs again, so the second finds the first still
    // open. Alone, the weather would ask for level 5; the travel origin raises the shared client
    // to 6.
    weather().requestLocation();
    travel().requestLocation();
    ASSERT_TRUE(settle([&] { return !weather().isRequestingLocation() && !travel().isRequestingLocation(); }));
    EXPECT_EQ(weather().selection()->latitude, 52.52);
    // The origin keeps the position at full precision, as a device snapshot.
    EXPECT_EQ(travel().originLatitude(), 52.516712);
    EXPECT_EQ(travel().originLongitude(), 13.383345);
    EXPECT_EQ(travel().originSource(), QStringLiteral("Device location snapshot"));
    EXPECT_EQ(travel().lastError(), std::nullopt);

    EXPECT_EQ(clientCalls().count(QStringLiteral("Start")), 1);
    // The travel origin's hundred metres is street level.
    EXPECT_EQ(clientProperty(QStringLiteral("RequestedAccuracyLevel")).toUInt(), 6u);
}

TEST_F(GeoClueLocationServiceTest, RefusalsFailuresAndUnusablePositionsShowTheirTexts)
{
    startGeoClue();
    makeService();
    // The rows are a refusal, a failed start, an unreadable position and a readable one that is
    // too old: with an age of 0 the same "locate" answer is accepted further down. No row may
    // leave a place behind, as the next one would then find it.
    const struct
    {
        const char *answer;
        double age;
        QString weatherText;
    } cases[] = {
        {"deny", 0,
         QStringLiteral("Location access is off. Turn on Location Services in the desktop's privacy settings, or "
                        "enter coordinates.")},
        {"fail", 0,
         QStringLiteral("Device location failed: The desktop's location service (GeoClue) failed: Failed to start the "
                        "locator. You can enter coordinates instead.")},
        {"garbled", 0, QStringLiteral("A recent device location was not available. Try again or enter coordinates.")},
        {"locate", 600, QStringLiteral("A recent device location was not available. Try again or enter coordinates.")},
    };
    for (const auto &c : cases) {
        mock(QStringLiteral("SetAnswer"), {QString::fromLatin1(c.answer)});
        mock(QStringLiteral("SetPosition"), {52.52, 13.405, 25.0, c.age});
        weather().requestLocation();
        ASSERT_TRUE(weatherSettled()) << c.answer;
        EXPECT_EQ(weather().lastError(), c.weatherText) << c.answer;
        EXPECT_FALSE(weather().hasLocation()) << c.answer;
    }

    // A refusal removes a device origin, as any denial of the travel origin does.
    mock(QStringLiteral("SetAnswer"), {QStringLiteral("locate")});
    mock(QStringLiteral("SetPosition"), {48.1, 11.6, 25.0, 0.0});
    travel().requestLocation();
    ASSERT_TRUE(settle([&] { return !travel().isRequestingLocation(); }));
    // Makes sure there is an origin to lose, or the final check would hold without the refusal
    // doing anything.
    ASSERT_EQ(travel().originLatitude(), 48.1);
    mock(QStringLiteral("SetAnswer"), {QStringLiteral("deny")});
    travel().requestLocation();
    ASSERT_TRUE(settle([&] { return !travel().isRequestingLocation(); }));
    EXPECT_EQ(
        travel().lastError(),
        QStringLiteral("Location access is off. Enter origin coordinates, or allow Tessaryn in Location Services."));
    EXPECT_EQ(travel().originLatitude(), std::nullopt);
}

TEST_F(GeoClueLocationServiceTest, ASilentServiceTimesOutAndItsClientIsStopped)
{
    startGeoClue();
    makeService();
    mock(QStringLiteral("SetAnswer"), {QStringLiteral("silent")});
    weather().requestLocation();
    // The client must be running before the clock moves; otherwise the time-out could come before
    // Start and there would be no client to see stopped.
    ASSERT_TRUE(settle([&] { return clientProperty(QStringLiteral("Active")).toBool(); }));
    // The limit is thirty seconds: at 29 the request is still open, and one more second ends it
    // within advance() itself, with no event loop run in between.
    m_time.advance(29s);
    EXPECT_TRUE(weather().isRequestingLocation());
    m_time.advance(1s);
    EXPECT_FALSE(weather().isRequestingLocation());
    EXPECT_EQ(weather().lastError(), QStringLiteral("Location took too long. Try again or enter coordinates."));
    // The controller gives up at once, but the Stop that follows has to cross the bus.
    EXPECT_TRUE(settle([&] { return !clientProperty(QStringLiteral("Active")).toBool(); }));
}

TEST_F(GeoClueLocationServiceTest, WithoutTheServiceTheRequestFailsAndItIsPickedUpWhenItAppears)
{
    makeService();
    // The condition never holds; this only gives the service 300 ms to learn that nobody owns the
    // name, so the result is ignored.
    settle([] { return false; }, 300ms);
    EXPECT_FALSE(m_service->isLive());
    weather().requestLocation();
    ASSERT_TRUE(weatherSettled());
    EXPECT_EQ(weather().lastError(),
              QStringLiteral("Device location failed: The desktop's location service (GeoClue) "
                             "is not available. You can enter coordinates instead."));

    startGeoClue();
    EXPECT_TRUE(settle([&] { return m_service->isLive(); }));
    weather().requestLocation();
    ASSERT_TRUE(weatherSettled());
    EXPECT_EQ(weather().lastError(), std::nullopt);
    EXPECT_EQ(weather().selection()->name, QStringLiteral("Current location"));

    // The service goes while a request waits: the request fails at once rather than at its time-out.
    mock(QStringLiteral("SetAnswer"), {QStringLiteral("silent")});
    weather().requestLocation();
    ASSERT_TRUE(settle([&] { return clientProperty(QStringLiteral("Active")).toBool(); }));
    m_peers->killProcess(m_geoclue);
    // Nothing advances the clock, and settle() gives up after ten seconds, so the thirty-second
    // time-out cannot be what ends this request.
    ASSERT_TRUE(weatherSettled());
    EXPECT_EQ(weather().lastError(),
              QStringLiteral("Device location failed: The desktop's location service (GeoClue) "
                             "is not available. You can enter coordinates instead."));
    EXPECT_FALSE(m_service->isLive());
}

TEST_F(GeoClueLocationServiceTest, AServiceThatRunsOnDemandIsStartedByTheRequestAndAnswersIt)
{
    // A bus that starts the stand-in when it is first called, as the system bus starts GeoClue.
    QTemporaryDir activation;
    ASSERT_TRUE(activation.isValid());
    QFile service(activation.filePath(QStringLiteral("org.freedesktop.GeoClue2.service")));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.freedesktop.GeoClue2\nExec=/bin/sh -c 'DBUS_SYSTEM_BUS_ADDRESS="
                  "\"$DBUS_STARTER_ADDRESS\" DBUS_SESSION_BUS_ADDRESS=disabled: exec /usr/bin/python3 -m dbusmock "
                  "--system --template "
                  + Fixtures::path(QStringLiteral("dbus/geoclue2.py")).toUtf8() + "'\n");
    // Closing writes the buffered text out; the bus reads both files when it starts.
    service.close();
    QFile config(activation.filePath(QStringLiteral("bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n  <include>"
                 + Fixtures::path(QStringLiteral("dbus/session.conf")).toUtf8() + "</include>\n  <servicedir>"
                 + activation.path().toUtf8() + "</servicedir>\n</busconfig>\n");
    config.close();
    // Has to come before makeService(), which would otherwise take the connection to the bus from
    // SetUp, where nothing can be started on demand.
    attach(m_peers->startBus(config.fileName()));

    makeService();
    ASSERT_TRUE(settle([&] { return m_service->isLive(); })) << "startable counts as live";
    EXPECT_FALSE(m_connection.interface()->isServiceRegistered(GeoClueLocationService::serviceName()).value());
    weather().requestLocation();
    ASSERT_TRUE(weatherSettled());
    EXPECT_EQ(weather().lastError(), std::nullopt);
    ASSERT_TRUE(weather().hasLocation());
    EXPECT_EQ(weather().selection()->name, QStringLiteral("Current location"));

    // The started stand-in is ended by its process id, as every peer of the tests.
    const QDBusReply<uint> pid = m_connection.interface()->servicePid(GeoClueLocationService::serviceName());
    // An invalid reply would read as process id 0, and kill() with 0 signals the test's own
    // process group.
    ASSERT_TRUE(pid.isValid());
    ::kill(pid_t(pid.value()), SIGTERM);
    EXPECT_TRUE(settle(
        [&] { return !m_connection.interface()->isServiceRegistered(GeoClueLocationService::serviceName()).value(); }));
}
