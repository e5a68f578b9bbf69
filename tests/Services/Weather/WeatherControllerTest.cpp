/*
 * Drives a weather controller through its public calls and checks the state, error and notice it
 * publishes, the requests it sends and the place file it keeps. The fixture joins a virtual clock,
 * a temporary directory, a local stub server and a fake location service. Starting with a place,
 * or choosing one while running, sends a request; its reply becomes the new state or an error
 * beside the old state. Replies have to be queued before the call that triggers the request, and
 * the event loop pumped before the outcome is read. Controllers made in one test share the
 * directory, so a second one acts like a restart.
 */
#include "Services/Weather/WeatherController.h"

#include "Base/DamagedFiles.h"
#include "TestSupport/FakeLocationService.h"
#include "TestSupport/Network/HttpStubServer.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"
#include "TestSupport/WeatherReplies.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <thread>

using namespace std::chrono_literals;
using Reply = HttpStubServer::Reply;

namespace {

// The default bundle carries the usage description that a device fix requires. Pass an empty
// BundleInfo to test the refusal.
BundleInfo locatingBundle()
{
    BundleInfo bundle;
    bundle.set(QStringLiteral("NSLocationWhenInUseUsageDescription"), QStringLiteral("Weather for where you are."));
    return bundle;
}

class WeatherControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ASSERT_TRUE(stub.listen());
    }

    std::unique_ptr<WeatherController> make(BundleInfo bundle = locatingBundle())
    {
        // The same virtual clock fills both time arguments, so timestamps and timers move
        // together. The constructor already reads the place file, so a test must prepare that file
        // before calling make().
        auto weather = std::make_unique<WeatherController>(time, time, &location, std::move(bundle), directory.path());
        // Has to happen before start() or a refresh, so that requests go to the stub.
        weather->setBaseURL(stub.baseURL());
        return weather;
    }
    QString placeFile() const { return directory.filePath(QStringLiteral("weather-location.json")); }
    // The forecast is stamped with the virtual time at the moment of queuing, not of delivery.
    // Advancing the clock in between makes the reading older.
    void serve() { stub.enqueue(Reply::json(WeatherReplies::bytes(WeatherReplies::forecast(time.now())))); }
    void serve(const QJsonObject &reply) { stub.enqueue(Reply::json(WeatherReplies::bytes(reply))); }
    bool settle(WeatherController &weather)
    {
        // Returns at once when nothing is loading, so success alone does not prove that a request
        // was made; tests check requestAttempts() or the state as well.
        return pumpUntil([&] { return !weather.isLoading(); }, [this] { time.runPending(); });
    }
    bool deliver()
    {
        // The condition is never met, so this pumps for the full 30 ms. It suits callbacks that
        // may be dropped and so leave nothing to wait for; the returned value is true either way.
        return pumpUntil([] { return false; }, [this] { time.runPending(); }, 30ms) || true;
    }

    VirtualTime time;
    QTemporaryDir directory;
    HttpStubServer stub;
    FakeLocationService location;
};

} // namespace

TEST_F(WeatherControllerTest, StartsWithTheEmptyWeatherAndNoPlace)
{
    auto weather = make();
    EXPECT_EQ(weather->state(), WeatherState());
    EXPECT_EQ(weather->state().symbol, QStringLiteral("cloud"));
    EXPECT_EQ(weather->state().timeZoneIdentifier, QStringLiteral("UTC"));
    EXPECT_FALSE(weather->isLoading());
    EXPECT_FALSE(weather->hasLocation());
    EXPECT_FALSE(weather->isRunning());
    EXPECT_EQ(weather->lastError(), std::nullopt) << "no file is no problem";
}

TEST_F(WeatherControllerTest, RefreshNeedsWeatherOnAndAPlace)
{
    auto weather = make();
    // Being switched off is reported before the missing place: there is no place here either, yet
    // the message asks for weather to be enabled.
    weather->refresh();
    EXPECT_EQ(weather->lastError(), QStringLiteral("Enable weather before refreshing it."));
    weather->start();
    EXPECT_TRUE(weather->isRunning());
    EXPECT_FALSE(weather->isLoading());
    EXPECT_EQ(time.pendingCount(), 0) << "no refresh loop without a place";
    weather->refresh();
    EXPECT_EQ(weather->lastError(), QStringLiteral("Choose a location to enable weather."));
    // A refused refresh is not counted as an attempt.
    EXPECT_EQ(weather->requestAttempts(), 0u);
    EXPECT_TRUE(stub.requests().isEmpty());
}

TEST_F(WeatherControllerTest, TheRequestIsTheServicesElevenItemsWhateverTheLocale)
{
    // A decimal comma in the session must not reach the query.
    const QLocale before;
    // Qt and the C library keep separate number locales, so both are switched to one with a
    // decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    // Where this locale is not installed, setlocale returns null and leaves the setting as it was;
    // the Qt half of the test still applies.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    auto weather = make();
    serve();
    // 48.0 has no fraction, which shows that a whole number is still sent as "48.0" and not as
    // "48".
    weather->setLocation(52.52, 48.0, QStringLiteral("Berlin"));
    weather->start();
    ASSERT_TRUE(settle(*weather));

    // Both settings are process-wide and would otherwise carry over into later tests.
    std::setlocale(LC_NUMERIC, numeric.c_str());
    QLocale::setDefault(before);

    ASSERT_EQ(stub.requests().size(), 1);
    const auto &request = stub.requests().first();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path(), QStringLiteral("/v1/forecast"));
    // List equality also compares the order, so adding, dropping or moving a query item breaks
    // this test.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("latitude"), QStringLiteral("52.52")},
        {QStringLiteral("longitude"), QStringLiteral("48.0")},
        {QStringLiteral("current"),
         QStringLiteral("temperature_2m,weather_code,is_day,apparent_temperature,relative_humidity_2m,wind_speed_10m")},
        {QStringLiteral("hourly"), QStringLiteral("temperature_2m,weather_code,is_day,precipitation_probability")},
        {QStringLiteral("daily"),
         QStringLiteral("temperature_2m_max,temperature_2m_min,weather_code,"
                        "precipitation_probability_max,sunrise,sunset,daylight_duration")},
        {QStringLiteral("temperature_unit"), QStringLiteral("celsius")},
        {QStringLiteral("wind_speed_unit"), QStringLiteral("kmh")},
        {QStringLiteral("timeformat"), QStringLiteral("unixtime")},
        {QStringLiteral("timezone"), QStringLiteral("auto")},
        {QStringLiteral("forecast_hours"), QStringLiteral("24")},
        {QStringLiteral("forecast_days"), QStringLiteral("7")},
    };
    EXPECT_EQ(request.queryItems(), expected);
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(weather->requestAttempts(), 1u);
}

TEST_F(WeatherControllerTest, OnlyHTTPSOrLoopbackHTTPBaseAddressesFormARequest)
{
    EXPECT_TRUE(WeatherController::forecastURL(QStringLiteral("https://api.open-meteo.com"), 1, 2).isValid());
    // A bare trailing slash counts as no path, while "/path" in the list below is refused.
    EXPECT_TRUE(WeatherController::forecastURL(QStringLiteral("https://example.org:8443/"), 1, 2).isValid());
    EXPECT_TRUE(WeatherController::forecastURL(QStringLiteral("http://127.0.0.1:9"), 1, 2).isValid());
    EXPECT_TRUE(WeatherController::forecastURL(QStringLiteral("http://[::1]:9"), 1, 2).isValid());
    EXPECT_TRUE(WeatherController::forecastURL(QStringLiteral("http://localhost"), 1, 2).isValid());
    // The entries fail for different reasons: plain HTTP to a remote host, a foreign scheme even
    // on loopback, no host, user information, a path, a query, and text that is no address at all.
    for (const char *refused : {"http://example.org", "ftp://127.0.0.1", "https://", "https://user@host",
                                "https://host/path", "https://host?x=1", "not a url", ""})
        EXPECT_FALSE(WeatherController::forecastURL(QString::fromLatin1(refused), 1, 2).isValid()) << refused;

    auto weather = make();
    weather->setBaseURL(QStringLiteral("http://example.org"));
    weather->setLocation(1, 2, QString());
    weather->start();
    EXPECT_EQ(weather->lastError(), QStringLiteral("The weather request could not be created."));
    EXPECT_FALSE(weather->isLoading());
    // The address is checked before an attempt is counted, so a URL that cannot be formed leaves
    // the counter at 0.
    EXPECT_EQ(weather->requestAttempts(), 0u);
}

TEST_F(WeatherControllerTest, ARefreshPublishesTheCheckedSnapshot)
{
    auto weather = make();
    weather->setLocation(52.52, 13.41, QStringLiteral("Berlin"));
    QJsonObject reply = WeatherReplies::forecast(time.now());
    // Optional readings are checked one by one: a humidity of 101 and a wind speed of -1 become
    // empty while the rest of the reply is kept. The apparent temperature of -200 passes, although
    // the main temperature is refused at -150.5 in the next test.
    WeatherReplies::set(reply, QStringLiteral("current.relative_humidity_2m"), 101);
    WeatherReplies::set(reply, QStringLiteral("current.wind_speed_10m"), -1);
    WeatherReplies::set(reply, QStringLiteral("current.apparent_temperature"), -200);
    serve(reply);
    weather->start();
    // Loading begins inside start(), before the event loop has run.
    EXPECT_TRUE(weather->isLoading());
    ASSERT_TRUE(settle(*weather));
    const WeatherState &state = weather->state();
    EXPECT_TRUE(state.available);
    EXPECT_EQ(state.locationName, QStringLiteral("Berlin"));
    EXPECT_EQ(state.temperature, 21.4);
    EXPECT_EQ(state.condition, QStringLiteral("Partly cloudy"));
    EXPECT_EQ(state.symbol, QStringLiteral("cloud.sun.fill"));
    // The published time lies ten minutes before the clock's current time, so it is not the moment
    // the reply arrived.
    EXPECT_EQ(state.updatedAt, time.now().addSecs(-600));
    EXPECT_EQ(state.humidity, std::nullopt) << "101 % is dropped alone";
    EXPECT_EQ(state.windSpeed, std::nullopt);
    EXPECT_EQ(state.apparentTemperature, -200.0);
    EXPECT_EQ(state.timeZoneIdentifier, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(state.hourly.size(), 24);
    EXPECT_EQ(state.daily.size(), 7);
    EXPECT_EQ(state.forecastNotice, std::nullopt);
    EXPECT_EQ(weather->lastError(), std::nullopt);
}

TEST_F(WeatherControllerTest, RejectedRepliesKeepThePreviousSnapshot)
{
    auto weather = make();
    weather->setLocation(52.52, 13.41, QStringLiteral("Berlin"));
    serve();
    weather->start();
    ASSERT_TRUE(settle(*weather));
    // A copy, not a reference, so that later changes to the controller's state would show up in
    // the comparisons.
    const WeatherState good = weather->state();
    ASSERT_TRUE(good.available);

    const QString invalid = QStringLiteral("Open-Meteo returned an invalid weather response. Try again later.");
    struct Case
    {
        const char *path;
        QJsonValue value;
        QString text;
    };
    // JSON numbers are doubles, and the request asks for Unix times, so the clock is converted
    // once for the offsets below.
    const double now = double(time.now().toSecsSinceEpoch());
    // The bad values sit just past what is allowed: 100.5 against an accepted 100, and 901 s in
    // the future against an accepted 900. A value of the wrong JSON type gets a different message
    // from a readable value that is out of range.
    const Case cases[] = {
        {"current.temperature_2m", 100.5, invalid},
        {"current.temperature_2m", -150.5, invalid},
        {"current.time", now + 901, invalid},
        {"current.time", 0, invalid},
        {"current.is_day", 2, invalid},
        {"current.is_day", -1, invalid},
        {"current.temperature_2m", QStringLiteral("warm"),
         QStringLiteral("Open-Meteo returned weather data that could not be read. Try again later.")},
    };
    for (const Case &c : cases) {
        // Built afresh for each case so that exactly one field is wrong.
        QJsonObject reply = WeatherReplies::forecast(time.now());
        WeatherReplies::set(reply, QString::fromLatin1(c.path), c.value);
        serve(reply);
        weather->refresh();
        ASSERT_TRUE(settle(*weather));
        EXPECT_EQ(weather->lastError(), c.text) << c.path;
        EXPECT_EQ(weather->state(), good) << c.path;
    }

    stub.enqueue(Reply::json("{}", 429));
    weather->refresh();
    ASSERT_TRUE(settle(*weather));
    EXPECT_EQ(weather->lastError(),
              QStringLiteral("Open-Meteo's request limit was reached. Try again in a few minutes."));
    EXPECT_EQ(weather->state(), good);

    // The edges themselves are accepted.
    QJsonObject edge = WeatherReplies::forecast(time.now());
    WeatherReplies::set(edge, QStringLiteral("current.temperature_2m"), 100.0);
    WeatherReplies::set(edge, QStringLiteral("current.time"), now + 900);
    serve(edge);
    weather->refresh();
    ASSERT_TRUE(settle(*weather));
    // A successful refresh also clears the error left by the failed ones.
    EXPECT_EQ(weather->lastError(), std::nullopt);
    EXPECT_EQ(weather->state().temperature, 100.0);
}

TEST_F(WeatherControllerTest, RefreshesAtOnceThenEveryFifteenMinutesOneAtATime)
{
    const Reply silent = Reply::silence();
    auto weather = make();
    weather->setLocation(52.52, 13.41, QStringLiteral("Berlin"));
    stub.enqueue(silent);
    weather->start();
    // Both calls fall while the first request is open and are ignored; they neither queue another
    // request nor restart the loop.
    weather->refresh();
    weather->refresh();
    EXPECT_EQ(weather->requestAttempts(), 1u) << "one request in flight";
    ASSERT_TRUE(pumpUntil([&] { return stub.requests().size() == 1; }));

    // The silent one times out; the loop's first refresh comes 900 s after the start.
    time.advance(20s);
    ASSERT_TRUE(settle(*weather));
    EXPECT_EQ(weather->lastError(), QStringLiteral("The request timed out."));
    serve();
    // 20 s have already passed, so this reaches 899 s after the start and the next second reaches
    // 900. The interval counts from the start, not from the timeout.
    time.advance(879s);
    EXPECT_EQ(weather->requestAttempts(), 1u);
    time.advance(1s);
    EXPECT_EQ(weather->requestAttempts(), 2u);
    ASSERT_TRUE(settle(*weather));
    EXPECT_TRUE(weather->state().available);
    serve();
    time.advance(900s);
    EXPECT_EQ(weather->requestAttempts(), 3u);
    ASSERT_TRUE(settle(*weather));

    weather->stop();
    // Four intervals long, so a loop that survived stop() would have raised the counter.
    time.advance(3600s);
    EXPECT_EQ(weather->requestAttempts(), 3u) << "stopped means no loop";
    EXPECT_EQ(weather->state(), WeatherState());
}

TEST_F(WeatherControllerTest, StaleRepliesChangeNothing)
{
    Reply late = Reply::json(WeatherReplies::bytes(WeatherReplies::forecast(time.now())));
    late.delay = 300ms;
    auto weather = make();
    weather->setLocation(52.52, 13.41, QStringLiteral("Berlin"));
    stub.enqueue(late);
    weather->start();
    // The first request has to reach the stub before the second reply is queued. Otherwise the
    // request for the new place could pick up the delayed reply meant for the old one.
    ASSERT_TRUE(pumpUntil([&] { return stub.requests().size() == 1; }));

    // A new place while the first reply is on its way: only the new reply counts.
    QJsonObject second = WeatherReplies::forecast(time.now());
    // The late reply has the usual 21.4 degrees, so 5.0 tells which of the two was published.
    WeatherReplies::set(second, QStringLiteral("current.temperature_2m"), 5.0);
    serve(second);
    weather->setLocation(48.14, 11.58, QStringLiteral("Munich"));
    // The new name shows at once, before its weather has arrived.
    EXPECT_EQ(weather->state().locationName, QStringLiteral("Munich"));
    ASSERT_TRUE(settle(*weather));
    // 500 ms of real time exceeds the 300 ms delay, so the stale reply has had its chance to
    // arrive and do harm.
    pumpUntil([] { return false; }, [this] { time.runPending(); }, 500ms);
    EXPECT_EQ(weather->state().locationName, QStringLiteral("Munich"));
    EXPECT_EQ(weather->state().temperature, 5.0);

    // Stopping mid-request publishes the empty weather at once; the reply is dropped.
    late.delay = 200ms;
    stub.enqueue(late);
    weather->refresh();
    EXPECT_TRUE(weather->isLoading());
    weather->stop();
    EXPECT_FALSE(weather->isLoading());
    // Waits past the 200 ms delay for the same reason.
    pumpUntil([] { return false; }, [this] { time.runPending(); }, 400ms);
    EXPECT_EQ(weather->state(), WeatherState());
    EXPECT_EQ(weather->state().symbol, QStringLiteral("cloud"));
}

TEST_F(WeatherControllerTest, APlaceIsSavedAndRestored)
{
    {
        auto weather = make();
        // The pole and the date line are the extreme valid coordinates. The name has spaces and
        // line breaks on both sides, and both kinds are trimmed.
        weather->setLocation(90, -180, QStringLiteral("  \nNorth Pole\n "));
        EXPECT_EQ(weather->lastError(), std::nullopt);
        EXPECT_EQ(weather->selection()->name, QStringLiteral("North Pole"));
        // The place is private, so only the file's owner may read or write it.
        EXPECT_EQ(PrivateFiles::modeOf(placeFile()), mode_t(0600));
    }
    // The first controller is gone by now, so what this one knows comes from the file.
    auto restored = make();
    ASSERT_TRUE(restored->hasLocation());
    EXPECT_EQ(*restored->selection(),
              (WeatherController::WeatherLocation{90, -180, QStringLiteral("North Pole"), true}));
    EXPECT_EQ(restored->state().locationName, QStringLiteral("North Pole"));
    EXPECT_EQ(restored->requestAttempts(), 0u) << "restoring refreshes nothing";
}

TEST_F(WeatherControllerTest, NamesAreBoundedAndCoordinatesChecked)
{
    auto weather = make();
    // Unnamed places are named by their coordinates, rounded as the C library rounds the exact
    // binary value: a true tie goes to the even digit, a value just below or above a tie does not.
    struct Unnamed
    {
        double latitude;
        double longitude;
        const char *name;
    };
    // 52.125, 13.375 and -0.125 are exact in binary, so they are true ties and give 52.12, 13.38
    // and -0.12. 0.005 is stored slightly above the tie and becomes 0.01; 2.675 and -1.005 are
    // stored slightly nearer zero and become 2.67 and -1.00.
    for (const Unnamed &c : {Unnamed{52.52, 13.41, "52.52°, 13.41°"}, Unnamed{52.125, 13.375, "52.12°, 13.38°"},
                             Unnamed{-0.125, 0.005, "-0.12°, 0.01°"}, Unnamed{2.675, -1.005, "2.67°, -1.00°"},
                             Unnamed{90, -180, "90.00°, -180.00°"}}) {
        weather->setLocation(c.latitude, c.longitude, QStringLiteral("   "));
        EXPECT_EQ(weather->selection()->name, QString::fromUtf8(c.name)) << c.name;
    }
    weather->setLocation(52.52, 13.41, QString(300, u'x'));
    EXPECT_EQ(weather->selection()->name, QString(120, u'x'));
    // Characters, not code units: a flag is one character of four.
    QString flags;
    // 130 flags are 520 UTF-16 units. Cutting to 120 characters leaves 480 units, while cutting to
    // 120 units would leave 30 flags.
    for (int i = 0; i < 130; ++i)
        flags += QStringLiteral("🇩🇪");
    weather->setLocation(1, 1, flags);
    EXPECT_EQ(weather->selection()->name.size(), 120 * 4);

    const auto before = weather->selection();
    // 90.0001 is just past the accepted 90. NaN needs care because comparisons such as "less than
    // -90" and "greater than 90" are both false for it.
    for (const auto &[latitude, longitude] :
         {std::pair{90.0001, 0.0}, std::pair{0.0, -180.5}, std::pair{0.0, std::numeric_limits<double>::quiet_NaN()},
          std::pair{std::numeric_limits<double>::infinity(), 0.0}}) {
        weather->setLocation(latitude, longitude, QStringLiteral("Nowhere"));
        EXPECT_EQ(weather->lastError(),
                  QStringLiteral("Enter a latitude from −90 to 90 and a longitude from −180 to 180."));
        EXPECT_EQ(weather->selection(), before);
    }
}

TEST_F(WeatherControllerTest, ADamagedPlaceFileIsReportedAndCopiedAsideBeforeItIsReplaced)
{
    const QString name = QStringLiteral("weather-location.json");
    const auto text = [&name](const CodedError &reason) { return DamagedFiles::unreadableText(name, reason); };
    // The three reasons are kept apart: content that does not parse or lacks a proper field, an
    // empty file that is unusable as a whole, and a well-formed place that breaks the rules for
    // places.
    const QString corrupt = text(CodedError::file(CodedError::CoderReadCorrupt));
    const QString unusable = text(CodedError::file(CodedError::FileReadCorruptFile));
    const QString invalid = text(
        CodedError::file(CodedError::CoderReadCorrupt, WeatherController::locationInvalidText()));
    const QByteArray good = R"({"latitude":1,"longitude":2,"name":"Here","consented":true})";
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;
    };
    // The oversized case is the good document padded with spaces to 65537 bytes, so its size is
    // the only thing wrong. The long name has 121 characters, one over the limit: a name from the
    // file is refused, whereas one passed to setLocation() is cut.
    const Case cases[] = {
        {"empty", QByteArray(), unusable},
        {"not JSON", "{", corrupt},
        {"a missing key", R"({"latitude":1,"longitude":2,"name":"Here"})", corrupt},
        {"a wrong type", R"({"latitude":"1","longitude":2,"name":"Here","consented":true})", corrupt},
        {"over 64 KiB", good + QByteArray(65537 - good.size(), ' '),
         text(CodedError::file(CodedError::FileReadTooLarge))},
        {"not consented", R"({"latitude":1,"longitude":2,"name":"Here","consented":false})", invalid},
        {"out of range", R"({"latitude":91,"longitude":2,"name":"Here","consented":true})", invalid},
        {"a long name",
         QByteArray(R"({"latitude":1,"longitude":2,"consented":true,"name":")") + QByteArray(121, 'n') + "\"}",
         invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recovery copies of the previous case, since the checks below expect exactly
        // one.
        QDir(directory.path()).removeRecursively();
        PrivateFiles::makeDirectory(directory.path(), 0700);
        PrivateFiles::writeFile(placeFile(), c.bytes);
        auto weather = make();
        EXPECT_FALSE(weather->hasLocation());
        EXPECT_EQ(weather->lastError(), c.text);
        // Loading leaves the damaged file untouched; the copy is made later, by the first save or
        // removal.
        EXPECT_EQ(PrivateFiles::readFile(placeFile()), c.bytes) << "the file stays until it is replaced";

        // The first save keeps the original under a recovery name and says so; the next keeps nothing.
        weather->setLocation(3, 4, QStringLiteral("There"));
        const QStringList copies = QDir(directory.path()).entryList({name + QStringLiteral(".recovery.*")});
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(PrivateFiles::readFile(directory.filePath(copies.first())), c.bytes);
        EXPECT_EQ(weather->lastNotice(), DamagedFiles::preservedNotice(name, copies.first()));
        EXPECT_EQ(PrivateFiles::modeOf(placeFile()), mode_t(0600));
        // By now the file on disk is a good one, so replacing it must not add another recovery
        // copy.
        weather->setLocation(5, 6, QStringLiteral("Elsewhere"));
        EXPECT_EQ(QDir(directory.path()).entryList({name + QStringLiteral(".recovery.*")}).size(), 1);
        EXPECT_TRUE(make()->hasLocation());
    }

    // Exactly 64 KiB with extra keys is fine.
    QDir(directory.path()).removeRecursively();
    PrivateFiles::makeDirectory(directory.path(), 0700);
    // Removing the closing brace takes 1 byte, the extra key adds 10 and the ending adds 2, a net
    // 11. Subtracting 11 and the document's own size from 65536 gives the number of filler
    // letters.
    PrivateFiles::writeFile(placeFile(),
                            good.chopped(1) + ",\"extra\":\"" + QByteArray(65536 - good.size() - 11, 'e') + "\"}");
    EXPECT_EQ(QFile(placeFile()).size(), 65536);
    EXPECT_TRUE(make()->hasLocation());

    // A link is never followed, even to a good file: it is reported and moved aside as it is.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("elsewhere.json"));
    PrivateFiles::writeFile(target, good);
    // Creating a link fails when the path already exists.
    QFile::remove(placeFile());
    ASSERT_TRUE(QFile::link(target, placeFile()));
    auto linked = make();
    EXPECT_FALSE(linked->hasLocation());
    EXPECT_EQ(linked->lastError(),
              text(CodedError::file(CodedError::FileReadCorruptFile,
                                    QStringLiteral("The file couldn’t be opened because it is a symbolic link."))));
    linked->setLocation(3, 4, QStringLiteral("There"));
    EXPECT_FALSE(PrivateFiles::isSymbolicLink(placeFile()));
    // Saving has to replace the link itself; writing through it would have changed this file.
    EXPECT_EQ(PrivateFiles::readFile(target), good);
    // QDir::System also lists links whose target cannot be reached, so the moved link is counted
    // by its own presence.
    const QStringList moved =
        QDir(directory.path()).entryList({name + QStringLiteral(".recovery.*")}, QDir::Files | QDir::System);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(PrivateFiles::isSymbolicLink(directory.filePath(moved.first())));

    // A damaged file is kept aside when the place is removed, too.
    QFile::remove(directory.filePath(moved.first()));
    PrivateFiles::writeFile(placeFile(), "{");
    auto cleared = make();
    EXPECT_TRUE(cleared->clearLocation());
    EXPECT_FALSE(PrivateFiles::exists(placeFile()));
    EXPECT_EQ(QDir(directory.path()).entryList({name + QStringLiteral(".recovery.*")}).size(), 1);
    EXPECT_TRUE(cleared->lastNotice().has_value());
}

TEST_F(WeatherControllerTest, ASaveFailureStaysInForceAndIsRepeatedByEveryRefresh)
{
    // A file where the data directory should be: nothing can be saved below it.
    const QString blocked = directory.filePath(QStringLiteral("blocked"));
    // A regular file in the middle of the path makes creating the directory fail for any user,
    // which permission bits would not do for root.
    PrivateFiles::writeFile(blocked, "x");
    // Built directly because make() passes the writable directory.
    WeatherController weather(time, time, &location, locatingBundle(), blocked + QStringLiteral("/data"));
    weather.setBaseURL(stub.baseURL());
    weather.setLocation(52.52, 13.41, QStringLiteral("Berlin"));
    ASSERT_TRUE(weather.hasLocation()) << "the place holds for the session";
    ASSERT_TRUE(weather.persistenceError().has_value());
    EXPECT_TRUE(weather.lastError()->startsWith(
        QStringLiteral("Weather works for this session, but the location could not be saved: ")));
    // Kept as a copy to compare after the refresh, which would otherwise clear the error.
    const auto message = weather.lastError();

    serve();
    weather.start();
    ASSERT_TRUE(settle(weather));
    EXPECT_TRUE(weather.state().available);
    EXPECT_EQ(weather.lastError(), message) << "a successful refresh shows the save failure again";

    EXPECT_TRUE(weather.clearLocation()) << "nothing to delete is no failure";
    EXPECT_EQ(weather.lastError(), std::nullopt);
    // Clearing the place also ends the save failure, since no unsaved place is left.
    EXPECT_EQ(weather.persistenceError(), std::nullopt);
}

TEST_F(WeatherControllerTest, ClearingWhileRunningKeepsWeatherOnWithoutAPlace)
{
    auto weather = make();
    weather->setLocation(52.52, 13.41, QStringLiteral("Berlin"));
    // An unanswered request keeps loading going until the place is cleared, so the test shows that
    // clearing ends a transfer in progress.
    stub.enqueue(Reply::silence());
    weather->start();
    ASSERT_TRUE(weather->isLoading());
    EXPECT_TRUE(weather->clearLocation());
    // This is the difference from stop(): weather stays on, and choosing a place later is enough
    // to load again.
    EXPECT_TRUE(weather->isRunning());
    EXPECT_FALSE(weather->hasLocation());
    EXPECT_FALSE(weather->isLoading());
    EXPECT_EQ(weather->state(), WeatherState());
    EXPECT_FALSE(QFile::exists(placeFile()));
    time.advance(3600s);
    EXPECT_EQ(weather->requestAttempts(), 1u) << "no loop without a place";
}

TEST_F(WeatherControllerTest, ADeviceFixTakesTheNewestRecentPositionRounded)
{
    auto weather = make();
    weather->requestLocation();
    EXPECT_EQ(weather->lastError(), QStringLiteral("Enable weather before requesting a location."));
    weather->start();
    weather->requestLocation();
    // The second call falls while the first fix is running and makes neither a manager nor a
    // request.
    weather->requestLocation();
    EXPECT_EQ(location.managersMade, 1) << "one fix at a time";
    EXPECT_EQ(location.fixRequests, 1);
    EXPECT_EQ(location.accuracy, 1000);
    ASSERT_TRUE(weather->isRequestingLocation());

    // The authorization callback may come again; still one fix is asked for.
    location.current->callbacks.authorizationChanged();
    // Callback effects are seen after the event loop has run, so the count is checked after
    // pumping.
    deliver();
    EXPECT_EQ(location.fixRequests, 1);

    const QDateTime now = time.now();
    // Queued now because accepting the fix sets the place and, with weather running, sends a
    // request straight away.
    serve();
    // Delivered from another thread, oldest first: the newest is ten minutes old, the one before
    // two minutes, one before that has no accuracy.
    const QList<LocationFix> fixes{
        {1, 1, -1, now}, {52.5167, -0.125, 50, now.addSecs(-120)}, {40, 40, 10, now.addSecs(-600)}};
    // The thread takes its own copy of the callbacks, so they stay valid if the manager goes away.
    // join() makes sure they have been called before the main thread pumps its events.
    std::thread([callbacks = location.current->callbacks, fixes] { callbacks.locationsDelivered(fixes); }).join();
    deliver();
    EXPECT_FALSE(weather->isRequestingLocation());
    ASSERT_TRUE(weather->hasLocation());
    // 52.5167 becomes 52.52, and -0.125 becomes -0.13: coordinates round a tie away from zero,
    // unlike the names of unnamed places, where the same value gives -0.12.
    EXPECT_EQ(*weather->selection(),
              (WeatherController::WeatherLocation{52.52, -0.13, QStringLiteral("Current location"), true}));
    EXPECT_EQ(location.current, nullptr) << "the manager is released";
    ASSERT_TRUE(settle(*weather));
    EXPECT_TRUE(weather->state().available);
}

TEST_F(WeatherControllerTest, DeviceFixFailuresEachSayWhatToDo)
{
    // One controller goes through the failures in turn, which also shows that a failed fix leaves
    // it ready for the next.
    auto weather = make();
    weather->start();

    location.status = LocationAuthorizationStatus::denied;
    weather->requestLocation();
    EXPECT_FALSE(weather->isRequestingLocation());
    EXPECT_EQ(weather->lastError(),
              QStringLiteral("Location access is off. Turn on Location Services in the desktop's privacy "
                             "settings, or enter coordinates."));

    location.status = LocationAuthorizationStatus::notDetermined;
    weather->requestLocation();
    EXPECT_EQ(location.prompts, 1);
    EXPECT_TRUE(weather->isRequestingLocation());
    // The prompt is left unanswered, so the 30 s limit covers the wait for permission too.
    time.advance(30s);
    EXPECT_FALSE(weather->isRequestingLocation());
    EXPECT_EQ(weather->lastError(), QStringLiteral("Location took too long. Try again or enter coordinates."));

    location.status = LocationAuthorizationStatus::authorizedAlways;
    weather->requestLocation();
    // The accuracy of 5 is acceptable, so the age of 301 s is what rejects this position.
    location.current->callbacks.locationsDelivered({{1, 1, 5, time.now().addSecs(-301)}});
    deliver();
    EXPECT_EQ(weather->lastError(),
              QStringLiteral("A recent device location was not available. Try again or enter coordinates."));

    weather->requestLocation();
    // The service's own sentence is placed inside the message, so it has to bring its full stop.
    location.current->callbacks.failed({QStringLiteral("The location service is off."), false});
    deliver();
    EXPECT_EQ(
        weather->lastError(),
        QStringLiteral("Device location failed: The location service is off. You can enter coordinates instead."));

    // Typing a place ends a running fix; its late answer changes nothing.
    weather->requestLocation();
    // Copied beforehand because the manager is released once the fix ends.
    const LocationManager::Callbacks stale = location.current->callbacks;
    weather->setLocation(10, 20, QStringLiteral("Typed"));
    EXPECT_FALSE(weather->isRequestingLocation());
    // Fresh and accurate, so it would be accepted if its request were still running; belonging to
    // an ended fix is the only reason to drop it.
    stale.locationsDelivered({{30, 30, 5, time.now()}});
    deliver();
    EXPECT_EQ(weather->selection()->name, QStringLiteral("Typed"));
    EXPECT_FALSE(weather->hasLocation() && weather->selection()->latitude == 30);

    // The location status still grants access here, so the missing description alone causes the
    // refusal.
    auto undescribed = make(BundleInfo());
    undescribed->start();
    undescribed->requestLocation();
    EXPECT_EQ(undescribed->lastError(),
              QStringLiteral("Device location needs the installed app's location permission "
                             "description. Enter coordinates instead."));
    EXPECT_FALSE(undescribed->isRequestingLocation());
}
