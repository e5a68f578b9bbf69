/*
 * Launches the built program twice against one HTTP stub and checks what its control state reports
 * about the weather. The first launch is given a place by command; the second gets only the
 * settings files the first one left, so a forecast there shows that the place was kept on disk.
 * The stub's request list spans both launches, and the counts at the end of each half build on it.
 */
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/Network/HttpStubServer.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/WeatherReplies.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// The built program fetching its forecast from a loopback stub, driven over its control server.

namespace {

using Reply = HttpStubServer::Reply;

QJsonObject member(const QJsonObject &state, const char *name)
{
    // A missing member yields an empty object, so chained lookups read as false, zero or empty
    // text instead of failing.
    return state.value(QLatin1StringView(name)).toObject();
}

// Polls the state while the stub answers in this process's event loop.
QJsonObject stateWhen(ControlSession &session, const std::function<bool(const QJsonObject &)> &condition)
{
    // Kept outside the polling lambda so that a time-out still returns the last state seen; the
    // caller's expectations then report what was missing.
    QJsonObject state;
    pumpUntil(
        [&] {
            state = session.state();
            return condition(state);
        },
        {}, std::chrono::seconds(20));
    return state;
}

bool weatherAvailable(const QJsonObject &state) { return member(state, "weather").value(u"available").toBool(); }

} // namespace

TEST(WeatherAppTest, APlaceChosenOverControlIsFetchedShownAndRestoredAfterARestart)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    HttpStubServer stub;
    ASSERT_TRUE(stub.listen());
    stub.setDefaultReply(Reply::json(WeatherReplies::bytes(WeatherReplies::forecast(QDateTime::currentDateTimeUtc()))));

    {
        ControlSession session(root.path());
        // Set before start(), since a child process takes its environment at launch.
        session.process().environment().insert(QStringLiteral("TESSARYN_WEATHER_BASE_URL"), stub.baseURL());
        ASSERT_TRUE(session.start()) << session.process().standardError().toStdString();
        // Weather is switched on while this fresh root has no place yet, so the place sent next is
        // what the single expected fetch follows.
        ASSERT_EQ(session
                      .command(QStringLiteral("preferences"),
                               {{QStringLiteral("values"), QJsonObject{{QStringLiteral("enableWeather"), true}}}})
                      .status,
                  200);
        ASSERT_EQ(session
                      .command(QStringLiteral("weather.location"),
                               {{QStringLiteral("latitude"), 52.52},
                                {QStringLiteral("longitude"), 13.41},
                                {QStringLiteral("name"), QStringLiteral("Berlin")}})
                      .status,
                  200);

        const QJsonObject state = stateWhen(session, weatherAvailable);
        const QJsonObject weather = member(state, "weather");
        EXPECT_EQ(weather.value(u"locationName").toString(), QStringLiteral("Berlin"));
        EXPECT_EQ(weather.value(u"temperature").toDouble(), 21.4);
        EXPECT_EQ(weather.value(u"condition").toString(), QStringLiteral("Partly cloudy"));
        EXPECT_EQ(weather.value(u"timeZoneIdentifier").toString(), QStringLiteral("Europe/Berlin"));
        EXPECT_EQ(weather.value(u"hourly").toArray().size(), 24);
        EXPECT_EQ(weather.value(u"daily").toArray().size(), 7);
        EXPECT_TRUE(weather.value(u"updatedAt").toString().endsWith(u'Z')) << "ISO 8601 dates";
        const QJsonObject status = member(state, "weatherStatus");
        EXPECT_TRUE(status.value(u"hasLocation").toBool());
        EXPECT_FALSE(status.value(u"loading").toBool());
        EXPECT_FALSE(status.value(u"requestingLocation").toBool());
        EXPECT_EQ(status.value(u"requestAttempts").toInteger(), 1);
        EXPECT_EQ(member(state, "weatherPresentation").value(u"style").toString(), QStringLiteral("conditions"));

        // Asserted, not merely expected, because first() on an empty list is undefined.
        ASSERT_EQ(stub.requests().size(), 1);
        const auto &request = stub.requests().first();
        EXPECT_EQ(request.path(), QStringLiteral("/v1/forecast"));
        // Items are checked by position, so their order matters too: 52.52 must come first and as
        // that exact text, without padding or rounding. value() gives an empty pair past the end,
        // so a short query fails the comparison without crashing.
        EXPECT_EQ(request.queryItems().value(0), qMakePair(QStringLiteral("latitude"), QStringLiteral("52.52")));
        EXPECT_EQ(request.queryItems().value(1), qMakePair(QStringLiteral("longitude"), QStringLiteral("13.41")));
        EXPECT_EQ(request.queryItems().size(), 11);
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    }

    // The place comes back from its file; weather, still on, fetches it again. The second launch
    // gets a data directory of its own holding the first one's files.
    QTemporaryDir secondRoot;
    ASSERT_TRUE(secondRoot.isValid());
    // Created before the copy because it names the data directory, but started only after it, so
    // both files are in place at launch.
    ControlSession again(secondRoot.path());
    for (const char *name : {"preferences.json", "weather-location.json"}) {
        const QByteArray bytes = PrivateFiles::readFile(root.path() + QStringLiteral("/private/")
                                                        + QLatin1StringView(name));
        ASSERT_FALSE(bytes.isEmpty()) << name;
        PrivateFiles::writeFile(again.dataDirectory() + u'/' + QLatin1StringView(name), bytes);
    }
    again.process().environment().insert(QStringLiteral("TESSARYN_WEATHER_BASE_URL"), stub.baseURL());
    ASSERT_TRUE(again.start()) << again.process().standardError().toStdString();
    // No command was sent to this session: the place and the switch can only come from the copied
    // files.
    const QJsonObject state = stateWhen(again, weatherAvailable);
    EXPECT_EQ(member(state, "weather").value(u"locationName").toString(), QStringLiteral("Berlin"));
    EXPECT_TRUE(member(state, "weatherStatus").value(u"hasLocation").toBool());
    // One request from the first launch plus one from this one; a repeated fetch in either would
    // raise the total.
    EXPECT_EQ(stub.requests().size(), 2);
}
