/*
 * Checks which JSON bodies WeatherResponse::decode accepts and what it reads from them. The tests
 * build a complete reply as a JSON object, change one member or array element, turn it into bytes
 * and look at which alternative of the returned variant comes back, the response or a DecodeError.
 * One wrong member rejects the whole reply, so there is no partly decoded result to handle. The
 * last test goes one step further and feeds a recorded reply through both the decoder and
 * WeatherController::forecast.
 */
#include "Services/Weather/WeatherResponse.h"

#include "Services/Weather/WeatherController.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/WeatherReplies.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

namespace {

// The recorded file's name carries the same hour. The two belong together: forecast keeps only
// hours near the time it is given, so another time here would leave the recorded hours outside the
// window.
const QDateTime ReplyNow(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

// A row changes a single member of an otherwise valid reply, so a failing row points to one rule.
// The path is dotted, as in "current.time".
struct Case
{
    const char *name;
    const char *path; // member to change
    QJsonValue value; // undefined removes it
    bool decodes;
};

} // namespace

TEST(WeatherResponseTest, ReadsACompleteReply)
{
    const auto decoded = WeatherResponse::decode(WeatherReplies::bytes(WeatherReplies::forecast(ReplyNow)));
    ASSERT_TRUE(std::holds_alternative<WeatherResponse>(decoded));
    // std::get throws on the wrong alternative, which is why the alternative is asserted first.
    const auto &reply = std::get<WeatherResponse>(decoded);
    EXPECT_EQ(reply.current.temperature, 21.4);
    EXPECT_EQ(reply.current.code, 2);
    EXPECT_EQ(reply.current.humidity, 63.4);
    EXPECT_EQ(reply.timezone, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(reply.utcOffset, 3600);
    // The blocks are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(reply.hourly);
    EXPECT_EQ(reply.hourly->time.size(), 24);
    ASSERT_TRUE(reply.daily);
    EXPECT_EQ(reply.daily->sunrise.size(), 7);
    ASSERT_TRUE(reply.daily->daylightDuration);
}

TEST(WeatherResponseTest, RequiredMembersNullsAndIntegersFollowTheReplyFormat)
{
    const QJsonValue removed(QJsonValue::Undefined);
    const QJsonValue null(QJsonValue::Null);
    // An optional member may be missing or null, but a value of the wrong type still fails: a null
    // timezone decodes and a timezone of 1 does not. An optional block that is present must bring
    // its required lists. Integers may be written as doubles if they have no fraction, so 3.0
    // passes and 2.5 fails. 9.2233720368547758e18 is 2^63, one more than the largest qint64; that
    // largest value rounds up to 2^63 as a double, so a plain "not greater than the maximum"
    // comparison would let it in.
    const Case cases[] = {
        {"current missing", "current", removed, false},
        {"current null", "current", null, false},
        {"current.time missing", "current.time", removed, false},
        {"current.temperature_2m null", "current.temperature_2m", null, false},
        {"current.weather_code missing", "current.weather_code", removed, false},
        {"current.is_day missing", "current.is_day", removed, false},
        {"apparent temperature may be missing", "current.apparent_temperature", removed, true},
        {"humidity may be null", "current.relative_humidity_2m", null, true},
        {"wind may be null", "current.wind_speed_10m", null, true},
        {"timezone may be null", "timezone", null, true},
        {"offset may be missing", "utc_offset_seconds", removed, true},
        {"hourly may be null", "hourly", null, true},
        {"daily may be missing", "daily", removed, true},
        {"hourly.time missing", "hourly.time", removed, false},
        {"hourly.is_day null", "hourly.is_day", null, false},
        {"hourly.precipitation_probability missing", "hourly.precipitation_probability", removed, false},
        {"daily.sunset missing", "daily.sunset", removed, false},
        {"daily.temperature_2m_min missing", "daily.temperature_2m_min", removed, false},
        {"daily.daylight_duration may be missing", "daily.daylight_duration", removed, true},
        {"daily.daylight_duration may be null", "daily.daylight_duration", null, true},
        {"a fractional code", "current.weather_code", 2.5, false},
        {"an integral double code", "current.weather_code", 3.0, true},
        {"a code beyond 64 bits", "current.weather_code", 1.8446744073709552e19, false},
        {"a code at 2^63", "current.weather_code", 9.2233720368547758e18, false},
        {"a text for a number", "current.temperature_2m", QStringLiteral("21"), false},
        {"a Boolean for a day flag", "current.is_day", true, false},
        {"a number for the zone", "timezone", 1, false},
        {"a fractional offset", "utc_offset_seconds", 3600.5, false},
        {"an object for hourly", "hourly", QJsonArray(), false},
    };
    for (const Case &c : cases) {
        // Built anew for each row, so that changes do not add up.
        QJsonObject reply = WeatherReplies::forecast(ReplyNow);
        WeatherReplies::set(reply, QString::fromLatin1(c.path), c.value);
        const auto decoded = WeatherResponse::decode(WeatherReplies::bytes(reply));
        EXPECT_EQ(std::holds_alternative<WeatherResponse>(decoded), c.decodes) << c.name;
    }
}

TEST(WeatherResponseTest, ArrayElementsFollowTheirOwnNullRules)
{
    // Replaces one element of a list and tells whether the reply still decodes. For "hourly.time"
    // the dot is at 6, which gives the block "hourly" and the list "time".
    const auto withElement = [](const char *path, qsizetype index, const QJsonValue &element) {
        QJsonObject reply = WeatherReplies::forecast(ReplyNow);
        const QString text = QString::fromLatin1(path);
        const qsizetype dot = text.indexOf(u'.');
        QJsonArray array = reply.value(text.left(dot)).toObject().value(text.mid(dot + 1)).toArray();
        // The list is a copy, because Qt's JSON classes hand out values; the change reaches the
        // reply only through set() below. The index has to lie inside the list, which has 24
        // entries for hours and 7 for days.
        array[index] = element;
        WeatherReplies::set(reply, text, array);
        return std::holds_alternative<WeatherResponse>(WeatherResponse::decode(WeatherReplies::bytes(reply)));
    };
    EXPECT_FALSE(withElement("hourly.time", 3, QJsonValue::Null)) << "times are never null";
    EXPECT_FALSE(withElement("daily.time", 0, QJsonValue::Null));
    // A null among the values only leaves a gap in that entry, while a null time would leave an
    // entry that belongs to no hour or day.
    EXPECT_TRUE(withElement("hourly.temperature_2m", 3, QJsonValue::Null));
    EXPECT_TRUE(withElement("hourly.weather_code", 3, QJsonValue::Null));
    // A wrong type is not softened to a gap: this one element rejects the reply, even though the
    // hourly block as a whole may be absent.
    EXPECT_FALSE(withElement("hourly.weather_code", 3, 61.5)) << "a fraction is no code";
    EXPECT_TRUE(withElement("daily.sunrise", 2, QJsonValue::Null));
    EXPECT_FALSE(withElement("daily.sunrise", 2, QStringLiteral("07:30")));
}

TEST(WeatherResponseTest, TextThatIsNoJSONObjectFails)
{
    // The bodies are empty, cut off or no JSON at all, or they are valid JSON whose top level is
    // an array or null. Both kinds must end in an error with a message, not in an empty response.
    for (const QByteArray &body : {QByteArray(), QByteArray("[]"), QByteArray("{\"current\":"), QByteArray("null"),
                                   QByteArray("<html></html>")}) {
        const auto decoded = WeatherResponse::decode(body);
        ASSERT_TRUE(std::holds_alternative<WeatherResponse::DecodeError>(decoded)) << body.constData();
        EXPECT_FALSE(std::get<WeatherResponse::DecodeError>(decoded).message.isEmpty());
    }
}

TEST(WeatherResponseTest, TheRecordedReplyGivesAFullForecast)
{
    QFile file(Fixtures::path(QStringLiteral("Weather/forecast-2026-12-14T09.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto decoded = WeatherResponse::decode(file.readAll());
    ASSERT_TRUE(std::holds_alternative<WeatherResponse>(decoded)) << "extra keys are ignored";
    // Uses the fixed time of the recording and not the clock, so the result stays the same on
    // whatever day the test runs.
    const auto forecast = WeatherController::forecast(std::get<WeatherResponse>(decoded), ReplyNow);
    EXPECT_EQ(forecast.hours.size(), 24);
    EXPECT_EQ(forecast.days.size(), 7);
    EXPECT_EQ(forecast.notice, std::nullopt);
}
