/*
 * Checks how a decoded weather reply and a given current time become hour rows, day rows and an
 * optional notice, and how weather codes become a name and a symbol. The forecast tests take a
 * valid reply from reply(), which sends a generated body through the real decoder, change members
 * of the decoded structure and pass it to WeatherController::forecast. The time is an argument
 * fixed to Now, so the windows around it can be tested to the second. An unusable zone empties
 * both lists, while a bad block or value leaves the rest of the forecast standing.
 */
#include "Services/Weather/WeatherController.h"
#include "Services/Weather/WeatherResponse.h"
#include "TestSupport/NamedPipe.h"
#include "TestSupport/WeatherReplies.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

const QDateTime Now(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
// Reply times are seconds since the epoch held as double. Whole seconds of this size are exact in
// a double, so the one-second steps at the window edges below lose nothing.
const double NowSeconds = double(Now.toSecsSinceEpoch());
const QString Incomplete = QStringLiteral("Some forecast data is unavailable. Try refreshing later.");
const QString NoZone = QStringLiteral("The forecast time zone is unavailable. Try refreshing later.");

// std::get throws if the decoder returned an error, so a generated body that does not decode fails
// the calling test here and not in some later expectation. The default offset of 3600 seconds is
// Berlin's winter offset, which fits the default zone in December.
WeatherResponse reply(const QString &zone = QStringLiteral("Europe/Berlin"), qint64 offset = 3600)
{
    return std::get<WeatherResponse>(
        WeatherResponse::decode(WeatherReplies::bytes(WeatherReplies::forecast(Now, zone, offset))));
}

// An hourly block of `count` valid entries an hour apart from `first`.
WeatherResponse::Hourly hours(double first, int count)
{
    WeatherResponse::Hourly hourly;
    // The five lists are parallel: entry i of each belongs to the same hour. A test that lengthens
    // one has to lengthen the others too, unless it wants the block rejected.
    for (int i = 0; i < count; ++i) {
        hourly.time.append(first + i * 3600.0);
        hourly.temperature.append(10.0);
        hourly.code.append(3);
        hourly.isDay.append(1);
        hourly.precipitation.append(20.0);
    }
    return hourly;
}

} // namespace

// The day flag changes the symbol but not the name of code 0, and it also picks between the sun
// and moon versions for code 2. Comparing a whole C checks both members; the other lines look at
// one of them.
TEST(WeatherForecastTest, WeatherCodesMapToTheirConditionsByDayAndNight)
{
    using C = WeatherController::Condition;
    EXPECT_EQ(WeatherController::condition(0, true), (C{QStringLiteral("Clear"), QStringLiteral("sun.max.fill")}));
    EXPECT_EQ(WeatherController::condition(0, false), (C{QStringLiteral("Clear"), QStringLiteral("moon.stars.fill")}));
    EXPECT_EQ(WeatherController::condition(1, false).symbol, QStringLiteral("moon.fill"));
    EXPECT_EQ(WeatherController::condition(2, true).symbol, QStringLiteral("cloud.sun.fill"));
    EXPECT_EQ(WeatherController::condition(2, false).symbol, QStringLiteral("cloud.moon.fill"));
    EXPECT_EQ(WeatherController::condition(3, false).symbol, QStringLiteral("cloud.fill"));
    EXPECT_EQ(WeatherController::condition(57, true),
              (C{QStringLiteral("Freezing drizzle"), QStringLiteral("cloud.sleet.fill")}));
    EXPECT_EQ(WeatherController::condition(65, true).symbol, QStringLiteral("cloud.heavyrain.fill"));
    EXPECT_EQ(WeatherController::condition(86, true).name, QStringLiteral("Snow showers"));
    EXPECT_EQ(WeatherController::condition(97, true).name, QStringLiteral("Heavy thunderstorm"));
    EXPECT_EQ(WeatherController::condition(99, true).name, QStringLiteral("Thunderstorm with hail"));
    // These lie below the codes, in gaps between them (4, 44, 98) and above them. The smallest
    // qint64 is included because it has no positive counterpart: negating it overflows.
    for (const qint64 unknown :
         {qint64(-1), qint64(-5), qint64(4), qint64(44), qint64(98), qint64(100), std::numeric_limits<qint64>::min()}) {
        EXPECT_EQ(WeatherController::condition(unknown, true),
                  (C{QStringLiteral("Unknown conditions"), QStringLiteral("cloud")}))
            << unknown;
    }
}

TEST(WeatherForecastTest, ACompleteReplyGivesTwentyFourHoursSevenDaysAndNoNotice)
{
    const auto forecast = WeatherController::forecast(reply(), Now);
    EXPECT_EQ(forecast.zone, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(forecast.hours.size(), 24);
    EXPECT_EQ(forecast.days.size(), 7);
    EXPECT_EQ(forecast.notice, std::nullopt);
    EXPECT_EQ(forecast.hours.first().precipitationProbability, 0.0) << "percentages stay percentages";
    // The first hour's 0 would look the same as a fraction, so this hour is the one that tells the
    // scales apart: 40 percent would be 0.4 as a fraction.
    EXPECT_EQ(forecast.hours.at(10).precipitationProbability, 40.0);
    ASSERT_TRUE(forecast.days.first().sunrise);
    // The duration is in seconds: 12.5 hours are 45000.
    EXPECT_EQ(forecast.days.first().daylightDuration, 12.5 * 3600);
}

// A forecast needs both the zone's name and the numeric offset. They are judged separately: Berlin
// is accepted with an offset of 18 hours, although that is not its real one, and a valid name does
// not make up for a missing offset.
TEST(WeatherForecastTest, BothZonesMustBeUsable)
{
    struct ZoneCase
    {
        const char *name;
        std::optional<QString> zone;
        std::optional<qint64> offset;
        bool usable;
    };
    // 64800 seconds are 18 hours, and that bound is inclusive on both sides; 64801 is the first
    // value past it. The last two rows keep the offset within the bounds, so the name alone makes
    // them fail.
    const ZoneCase cases[] = {
        {"no zone", std::nullopt, 3600, false},
        {"no offset", QStringLiteral("Europe/Berlin"), std::nullopt, false},
        {"offset +18 h", QStringLiteral("Europe/Berlin"), 64800, true},
        {"offset -18 h", QStringLiteral("Europe/Berlin"), -64800, true},
        {"offset past 18 h", QStringLiteral("Europe/Berlin"), 64801, false},
        {"unknown zone", QStringLiteral("Mars/Olympus_Mons"), 0, false},
        {"129 bytes", QString(129, u'A'), 0, false},
    };
    for (const ZoneCase &c : cases) {
        // A fresh reply for each row keeps one row's zone and offset out of the next.
        WeatherResponse r = reply();
        r.timezone = c.zone;
        r.utcOffset = c.offset;
        const auto forecast = WeatherController::forecast(r, Now);
        if (c.usable) {
            EXPECT_FALSE(forecast.days.isEmpty()) << c.name;
            continue;
        }
        // Without a usable zone the result still names one, UTC, and the valid hours and days in
        // the reply are given up with it.
        EXPECT_EQ(forecast.zone, QStringLiteral("UTC")) << c.name;
        EXPECT_TRUE(forecast.hours.isEmpty()) << c.name;
        EXPECT_TRUE(forecast.days.isEmpty()) << c.name;
        EXPECT_EQ(forecast.notice, NoZone) << c.name;
    }
}

// A reply's zone name once reached the zone database's file lookup as it was: climbing out of the
// folder to a named pipe, it blocked the program for ever.
TEST(WeatherForecastTest, AZoneNameOutsideTheZoneFolderOpensNothing)
{
    NamedPipe pipe;
    // If the pipe could not be made, nothing could open it and the check below would pass without
    // testing anything.
    ASSERT_TRUE(pipe.isValid());
    WeatherResponse r = reply();
    r.timezone = pipe.pathFrom(QStringLiteral("/usr/share/zoneinfo"));
    // The forecast is made inside the callback, so an open at any point of that call is noticed.
    // The name is also expected to end like any other unusable zone, with the notice and no days.
    EXPECT_FALSE(pipe.openedDuring([&] {
        const auto forecast = WeatherController::forecast(r, Now);
        EXPECT_EQ(forecast.notice, NoZone);
        EXPECT_TRUE(forecast.days.isEmpty());
    }));
}

TEST(WeatherForecastTest, HoursKeepTheirWindowOrderAndLimit)
{
    WeatherResponse r = reply();
    const double earliest = r.current.time - 3600;
    // Thirty entries: one a second too early, the earliest allowed, a repeat, then later ones.
    WeatherResponse::Hourly hourly = hours(earliest + 3600, 27);
    // Each prepend goes to the front, so the three are added in reverse. The times then run
    // earliest - 1, earliest, earliest + 3600, earliest + 3600, earliest + 7200 and so on.
    hourly.time.prepend(earliest + 3600); // repeats the next entry's time: the later copy is skipped
    hourly.time.prepend(earliest);
    hourly.time.prepend(earliest - 1);
    // Three values go in front of the other lists as well, to match the three added times. With
    // unequal lengths the whole block would be dropped and the window would not be tested.
    for (auto *list : {&hourly.temperature, &hourly.precipitation})
        for (int i = 0; i < 3; ++i)
            list->prepend(5.0);
    for (auto *list : {&hourly.code, &hourly.isDay})
        for (int i = 0; i < 3; ++i)
            list->prepend(1);
    r.hourly = hourly;
    auto forecast = WeatherController::forecast(r, Now);
    // Of the 30 entries one is too early and one is a repeat, which leaves 28 usable hours, and
    // the result stops at 24. The dropped entries do not count as missing data.
    ASSERT_EQ(forecast.hours.size(), 24);
    EXPECT_EQ(forecast.hours.at(0).date.toSecsSinceEpoch(), qint64(earliest)) << "the window's first second is in";
    EXPECT_EQ(forecast.hours.at(1).date.toSecsSinceEpoch(), qint64(earliest + 3600));
    EXPECT_EQ(forecast.hours.at(2).date.toSecsSinceEpoch(), qint64(earliest + 7200)) << "the repeat is skipped";
    EXPECT_EQ(forecast.notice, std::nullopt) << "24 good hours raise no notice";

    // The far end: exactly two days ahead is taken, a second more is not.
    r.hourly = hours(NowSeconds + 172800 - 3600, 1);
    // The last allowed second and the one after it follow an entry an hour before the edge, so two
    // of the three entries remain.
    r.hourly->time.append(NowSeconds + 172800);
    r.hourly->time.append(NowSeconds + 172801);
    // hours() filled one entry of each list; two more bring them level with the three times.
    for (int i = 0; i < 2; ++i) {
        r.hourly->temperature.append(10.0);
        r.hourly->precipitation.append(10.0);
        r.hourly->code.append(1);
        r.hourly->isDay.append(1);
    }
    forecast = WeatherController::forecast(r, Now);
    ASSERT_EQ(forecast.hours.size(), 2);
    EXPECT_EQ(forecast.hours.last().date.toSecsSinceEpoch(), qint64(NowSeconds + 172800));
    EXPECT_EQ(forecast.notice, Incomplete);
}

TEST(WeatherForecastTest, ABrokenHourlyBlockIsDroppedWhole)
{
    WeatherResponse r = reply();
    // The times and values are all usable here, so the number of entries is the only reason to
    // drop the block. It is not cut down to the first 24, as the 30 entries above were.
    r.hourly = hours(NowSeconds, 49);
    EXPECT_TRUE(WeatherController::forecast(r, Now).hours.isEmpty()) << "49 entries";

    r.hourly = hours(NowSeconds, 24);
    // One missing flag at the end costs all 24 hours, because with unequal lengths nothing says
    // which entries still belong together.
    r.hourly->isDay.removeLast();
    const auto forecast = WeatherController::forecast(r, Now);
    EXPECT_TRUE(forecast.hours.isEmpty()) << "a short is_day array";
    EXPECT_EQ(forecast.notice, Incomplete);
    EXPECT_EQ(forecast.days.size(), 7) << "the days stand alone";
}

TEST(WeatherForecastTest, AnUnusableDayFlagMakesTheHourUnknown)
{
    WeatherResponse r = reply();
    // The hours start at Now, inside the window, and none repeats. No entry is dropped, so row i
    // of the result is entry i of these lists.
    r.hourly = hours(NowSeconds, 24);
    // A flag is accepted as 0 or 1 only by its value, not by being non-zero: 2 is treated like a
    // null. Neither falls back to day or night, so even the valid code 3 gives no condition there.
    r.hourly->isDay[0] = 2;
    r.hourly->isDay[1] = std::nullopt;
    r.hourly->code[2] = std::nullopt;
    // Temperature and precipitation are checked one by one: a value out of range becomes empty,
    // while its hour stays in the list.
    r.hourly->temperature[3] = 100.5;
    r.hourly->precipitation[4] = 101.0;
    const auto forecast = WeatherController::forecast(r, Now);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(forecast.hours.at(i).condition, QStringLiteral("Unknown conditions")) << i;
        EXPECT_EQ(forecast.hours.at(i).symbol, QStringLiteral("cloud")) << i;
    }
    EXPECT_EQ(forecast.hours.at(3).temperature, std::nullopt);
    EXPECT_EQ(forecast.hours.at(4).precipitationProbability, std::nullopt);
    EXPECT_EQ(forecast.notice, Incomplete);
}

TEST(WeatherForecastTest, ADayIsNoonOfTheOffsetZonesDateInTheNamedZone)
{
    // The service's day starts at midnight of its offset zone; the row's date is noon of that
    // calendar day where the place is, whatever the computer's zone.
    const auto forecast = WeatherController::forecast(reply(QStringLiteral("Asia/Tokyo"), 9 * 3600), Now);
    ASSERT_FALSE(forecast.days.isEmpty());
    // The row holds a moment, so it is converted to Tokyo time before its date is read. Noon of
    // the 14th there is 03:00 UTC on the 14th, while midnight of the 14th is 15:00 UTC on the
    // 13th; a date taken from that midnight in UTC would be a day early.
    const QDateTime first = forecast.days.first().date.toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(first.time(), QTime(12, 0));
    EXPECT_EQ(first.date(), QDate(2026, 12, 14)) << "09:00 UTC is the 14th in Tokyo";
    EXPECT_EQ(forecast.days.at(1).date.toTimeZone(QTimeZone("Asia/Tokyo")).date(), QDate(2026, 12, 15));
}

TEST(WeatherForecastTest, DaysCheckTheirValues)
{
    WeatherResponse r = reply();
    // The changes below each go to a different day, so that one day's result does not cover
    // another's.
    auto &daily = *r.daily;
    daily.minimum[0] = 5.0;
    daily.maximum[0] = 3.0; // crossed: both go
    daily.minimum[1] = 4.0;
    daily.maximum[1] = 4.0;                      // equal: both stay
    (*daily.daylightDuration)[2] = 0.0;          // polar night: no sun times, no notice for that
    daily.sunset[3] = *daily.sunrise[3] - 60;    // sunset before sunrise: both go
    daily.sunrise[4] = std::nullopt;             // a lone sunset stays
    daily.sunset[5] = *daily.sunrise[5] + 86400; // a day or more of sun: both go
    const auto forecast = WeatherController::forecast(r, Now);
    // All seven rows remain: a bad value empties fields of its day but never removes the day.
    ASSERT_EQ(forecast.days.size(), 7);
    EXPECT_EQ(forecast.days[0].minimum, std::nullopt);
    EXPECT_EQ(forecast.days[0].maximum, std::nullopt);
    EXPECT_EQ(forecast.days[1].minimum, 4.0);
    EXPECT_EQ(forecast.days[1].maximum, 4.0);
    EXPECT_EQ(forecast.days[2].sunrise, std::nullopt);
    EXPECT_EQ(forecast.days[2].sunset, std::nullopt);
    EXPECT_EQ(forecast.days[2].daylightDuration, 0.0);
    EXPECT_EQ(forecast.days[3].sunrise, std::nullopt);
    EXPECT_EQ(forecast.days[3].sunset, std::nullopt);
    EXPECT_EQ(forecast.days[4].sunrise, std::nullopt);
    EXPECT_TRUE(forecast.days[4].sunset.has_value());
    EXPECT_EQ(forecast.days[5].sunset, std::nullopt);
    EXPECT_EQ(forecast.notice, Incomplete) << "only the crossed temperatures raise it";

    // Starts again from a valid reply, since the first one still holds the spoiled days.
    r = reply();
    (*r.daily->daylightDuration)[2] = 86400.0;
    r.daily->daylightDuration->removeLast(); // a short array empties every duration, days stay
    const auto shorter = WeatherController::forecast(r, Now);
    ASSERT_EQ(shorter.days.size(), 7);
    for (const WeatherDay &day : shorter.days)
        EXPECT_EQ(day.daylightDuration, std::nullopt);
    // The 86400 seconds set for this day were discarded with the rest of the array, and its
    // sunrise still comes through.
    EXPECT_TRUE(shorter.days[2].sunrise.has_value());
    EXPECT_EQ(shorter.notice, std::nullopt);
}

TEST(WeatherForecastTest, DaysKeepTheirWindowAndLimit)
{
    WeatherResponse r = reply();
    WeatherResponse::Daily daily;
    // Appends to all seven required lists at once so that their lengths stay equal; the optional
    // daylight duration is left unset. Sunrise and sunset come one and two hours after t, in order
    // and less than a day apart, so they pass the sun checks.
    const auto addDay = [&daily](double t, bool sunTimes) {
        daily.time.append(t);
        daily.minimum.append(1.0);
        daily.maximum.append(2.0);
        daily.code.append(0);
        daily.precipitation.append(0.0);
        daily.sunrise.append(sunTimes ? std::optional<double>(t + 3600) : std::nullopt);
        daily.sunset.append(sunTimes ? std::optional<double>(t + 7200) : std::nullopt);
    };
    // From two days back to nine ahead, exactly at both ends, and one past.
    for (const double t :
         {NowSeconds - 172801, NowSeconds - 172800, NowSeconds, NowSeconds + 86400, NowSeconds + 172800,
          NowSeconds + 259200, NowSeconds + 345600, NowSeconds + 777600, NowSeconds + 777601})
        addDay(t, true);
    r.daily = daily;
    auto forecast = WeatherController::forecast(r, Now);
    // Nine entries went in. The first and the last miss the window by one second, and the seven
    // between them remain.
    ASSERT_EQ(forecast.days.size(), 7);
    // Adding the 3600-second offset and reading the sum as UTC gives the calendar date in the
    // offset zone: 09:00 UTC on 12 December becomes 10:00, still the 12th.
    EXPECT_EQ(forecast.days.first().date.date(),
              QDateTime::fromSecsSinceEpoch(qint64(NowSeconds - 172800) + 3600, Qt::UTC).date());

    // These times lie past the window's end at 777600 seconds, so they make the lists longer, from
    // 9 to 12, without giving new rows. Their sun times are null, which keeps the lists equally
    // long.
    for (int i = 0; i < 3; ++i)
        addDay(NowSeconds + 777700 + i, false);
    r.daily = daily;
    EXPECT_EQ(WeatherController::forecast(r, Now).days.size(), 7) << "12 entries are read";
    // Five more make 17. The seven good days are still at the front, yet they are lost too: the
    // length is judged for the block as a whole.
    for (int i = 0; i < 5; ++i)
        addDay(NowSeconds + 900000 + i, false);
    r.daily = daily;
    EXPECT_TRUE(WeatherController::forecast(r, Now).days.isEmpty()) << "17 entries drop the block";
}
