/*
 * Checks how a weather record, a style and an instant become what a weather widget shows: the
 * current and coming hours, a chance of precipitation, today's row and the state of the sun.
 * Everything is derived in the constructor, so after a change to the record the tests build the
 * data anew. The instant is passed in, which keeps the results independent of the clock. The last
 * test takes the derived data through JSON and back.
 */
#include "Models/WeatherWidgetData.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

// 2025-06-10 12:00 UTC.
const QDateTime Noon(QDate(2025, 6, 10), QTime(12, 0), Qt::UTC);

// A row's date is the start of the hour its conditions describe but the end of the hour its chance
// covers: a 13:00 chance is for 12:00 to 13:00. The chance stays empty unless given.
WeatherHour hour(const QDateTime &date, std::optional<double> chance = std::nullopt)
{
    WeatherHour row;
    row.date = date;
    row.temperature = 20;
    row.symbol = QStringLiteral("sun.max");
    row.precipitationProbability = chance;
    return row;
}

// Midnight is taken in UTC to match the zone that available() sets. The Tokyo test replaces the
// dates with midnights of its own zone.
WeatherDay day(const QDate &date, std::optional<QDateTime> sunrise = std::nullopt,
               std::optional<QDateTime> sunset = std::nullopt)
{
    WeatherDay row;
    row.date = QDateTime(date, QTime(0, 0), Qt::UTC);
    row.sunrise = sunrise;
    row.sunset = sunset;
    return row;
}

// The offset counts days from 10 June, so at(1, 6) is 11 June 06:00 UTC.
QDateTime at(int dayOffset, int h, int m = 0)
{
    return QDateTime(Noon.date().addDays(dayOffset), QTime(h, m), Qt::UTC);
}

// Without the flag the constructor derives nothing from the rows, so tests start from this record
// and add the rows they need.
WeatherState available()
{
    WeatherState state;
    state.available = true;
    state.timeZoneIdentifier = QStringLiteral("UTC");
    return state;
}

} // namespace

TEST(WeatherWidgetDataTest, StyleNamesAreExact)
{
    WeatherStyle style = WeatherStyle::conditions;
    EXPECT_TRUE(fromString(u"sun", &style));
    EXPECT_EQ(style, WeatherStyle::sun);
    EXPECT_FALSE(fromString(u"Sun", &style));
    // A refused text leaves the output alone: this is still the value from the first call.
    EXPECT_EQ(style, WeatherStyle::sun);
    for (WeatherStyle s : WeatherStyleAllCases) {
        WeatherStyle back = WeatherStyle::conditions;
        EXPECT_TRUE(fromString(toString(s), &back));
        EXPECT_EQ(back, s);
    }
}

TEST(WeatherWidgetDataTest, WithoutWeatherOnlyTheInstantAndStyleAreSet)
{
    WeatherState state = available();
    // The rows would give a today, hours and a sun event, so the empty results below come from the
    // cleared flag alone.
    state.daily = {day(Noon.date(), at(0, 5), at(0, 21))};
    state.hourly = {hour(at(0, 13), 40)};
    state.available = false;
    const WeatherWidgetData data(state, WeatherStyle::sun, Noon);
    EXPECT_EQ(data.asOf, Noon);
    EXPECT_EQ(data.style, WeatherStyle::sun);
    EXPECT_FALSE(data.today);
    EXPECT_TRUE(data.hours.isEmpty());
    EXPECT_TRUE(data.precipitationHours.isEmpty());
    EXPECT_FALSE(data.nextSunEvent);
    EXPECT_EQ(data.sunCondition, WeatherSunCondition::unavailable);
    EXPECT_FALSE(data.daylightProgress || data.isDaylight || data.precipitationProbability || data.precipitationPeriod);

    state.available = true;
    // With the flag set again, an invalid instant still leaves the sun unavailable.
    EXPECT_EQ(WeatherWidgetData(state, WeatherStyle::sun, QDateTime()).sunCondition, WeatherSunCondition::unavailable);
}

TEST(WeatherWidgetDataTest, HoursAndTheChanceOfTheHourUnderWay)
{
    WeatherState state = available();
    state.daily = {day(Noon.date())};
    state.daily[0].precipitationProbability = 70;
    // Each row's chance equals its own hour, so the number that comes out tells which row it was
    // taken from.
    for (int h = 11; h <= 17; ++h)
        state.hourly.append(hour(at(0, h), h * 1.0));

    // At exactly 12:00 the 12:00 row is still under way but its chance covered 11-12.
    WeatherWidgetData data(state, WeatherStyle::precipitation, Noon);
    // The 11:00 row is over, and the list stops after three rows, 12:00 to 14:00, though the
    // record goes on to 17:00.
    ASSERT_EQ(data.hours.size(), 3);
    EXPECT_EQ(data.hours[0].date, at(0, 12));
    ASSERT_EQ(data.precipitationHours.size(), 3);
    EXPECT_EQ(data.precipitationHours[0].date, at(0, 13));
    // The hour from 12:00 to 13:00 is covered by the 13:00 row, hence 13 and not 12.
    EXPECT_EQ(data.precipitationProbability, 13.0);
    EXPECT_EQ(data.precipitationPeriod, QStringLiteral("hour"));

    // The hour under way has no chance: today's is used instead.
    state.hourly[2].precipitationProbability.reset(); // 13:00
    data = WeatherWidgetData(state, WeatherStyle::precipitation, Noon);
    EXPECT_EQ(data.precipitationProbability, 70.0);
    EXPECT_EQ(data.precipitationPeriod, QStringLiteral("day"));

    // A gap of more than an hour in the rows: no hour qualifies, so the day's chance again.
    state.hourly = {hour(at(0, 15), 5)};
    // The chance of the 15:00 row covers 14:00 to 15:00, which does not contain noon.
    data = WeatherWidgetData(state, WeatherStyle::precipitation, Noon);
    EXPECT_EQ(data.precipitationPeriod, QStringLiteral("day"));

    // No today either: no chance at all.
    state.daily.clear();
    data = WeatherWidgetData(state, WeatherStyle::precipitation, Noon);
    EXPECT_FALSE(data.precipitationProbability);
    EXPECT_FALSE(data.precipitationPeriod);
}

TEST(WeatherWidgetDataTest, OnlyTheFirstTwentyFourHoursAreLookedAt)
{
    WeatherState state = available();
    for (int i = 0; i < 30; ++i)
        state.hourly.append(hour(Noon.addSecs(qint64(i - 26) * 3600)));
    // Rows 0..23 all ended before noon; the later ones are past the 24th row.
    const WeatherWidgetData data(state, WeatherStyle::conditions, Noon);
    // Row i starts i - 26 hours from noon: row 23 at 09:00, row 26 at 12:00. Rows 26 and later
    // would qualify by time, so an empty list shows that the limit is applied to the record's
    // rows, not to the ones that qualify.
    EXPECT_TRUE(data.hours.isEmpty());
    EXPECT_TRUE(data.precipitationHours.isEmpty());
}

TEST(WeatherWidgetDataTest, DaylightProgressAndTheNextSunEvent)
{
    WeatherState state = available();
    // Tomorrow's row supplies the next event from 18:00 on, when today has none left.
    state.daily = {day(Noon.date(), at(0, 6), at(0, 18)), day(Noon.date().addDays(1), at(1, 6), at(1, 18))};

    // 06:00 to 18:00 is twelve hours, so 09:00 gives 3 / 12 = 0.25. Progress is held at 0 before
    // sunrise and at 1 after sunset. Daylight includes the moment of sunrise but not that of
    // sunset.
    const struct
    {
        QDateTime instant;
        double progress;
        bool daylight;
        WeatherSunEvent next;
    } cases[] = {
        {at(0, 5), 0, false, {WeatherSunEvent::Kind::sunrise, at(0, 6)}},
        {at(0, 6), 0, true, {WeatherSunEvent::Kind::sunset, at(0, 18)}}, // an event at the instant is not next
        {at(0, 9), 0.25, true, {WeatherSunEvent::Kind::sunset, at(0, 18)}},
        {at(0, 18), 1, false, {WeatherSunEvent::Kind::sunrise, at(1, 6)}},
        {at(0, 23), 1, false, {WeatherSunEvent::Kind::sunrise, at(1, 6)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.instant.toString(Qt::ISODate).toStdString());
        const WeatherWidgetData data(state, WeatherStyle::sun, c.instant);
        EXPECT_EQ(data.sunCondition, WeatherSunCondition::events);
        // Exact comparison works because 0, 0.25 and 1 have exact binary forms; a case such as 1 /
        // 3 would need a tolerance.
        EXPECT_EQ(data.daylightProgress, c.progress);
        EXPECT_EQ(data.isDaylight, c.daylight);
        EXPECT_EQ(data.nextSunEvent, c.next);
    }

    // Only a sunset: events, but no progress and no daylight flag.
    state.daily = {day(Noon.date(), std::nullopt, at(0, 18))};
    // Progress needs both ends of the day, while the next event needs just one that is still
    // ahead.
    const WeatherWidgetData sunsetOnly(state, WeatherStyle::sun, Noon);
    EXPECT_EQ(sunsetOnly.sunCondition, WeatherSunCondition::events);
    EXPECT_FALSE(sunsetOnly.daylightProgress);
    EXPECT_FALSE(sunsetOnly.isDaylight);
    EXPECT_EQ(sunsetOnly.nextSunEvent, (WeatherSunEvent{WeatherSunEvent::Kind::sunset, at(0, 18)}));
}

TEST(WeatherWidgetDataTest, PolarDaysAndTheSeventhDayLimit)
{
    WeatherState state = available();
    state.daily = {day(Noon.date())};
    // There is no sunrise or sunset in this row, so the duration decides: 86400 seconds is a full
    // day of light, and 0 below is none.
    state.daily[0].daylightDuration = 86400;
    WeatherWidgetData data(state, WeatherStyle::sun, Noon);
    EXPECT_EQ(data.sunCondition, WeatherSunCondition::continuousDaylight);
    EXPECT_EQ(data.isDaylight, true);
    EXPECT_FALSE(data.daylightProgress);

    state.daily[0].daylightDuration = 0;
    data = WeatherWidgetData(state, WeatherStyle::sun, Noon);
    EXPECT_EQ(data.sunCondition, WeatherSunCondition::continuousNight);
    EXPECT_EQ(data.isDaylight, false);

    // Today is the eighth row: never considered, and neither is its sunrise.
    state.daily.clear();
    // Eight rows, 3 to 10 June, each with a sunrise at 23:00. Seven of these have passed at noon
    // on the 10th; the eighth is still ahead and would be the next event if its row counted.
    for (int i = -7; i <= 0; ++i)
        state.daily.append(day(Noon.date().addDays(i), at(i, 23)));
    data = WeatherWidgetData(state, WeatherStyle::sun, Noon);
    EXPECT_FALSE(data.today);
    EXPECT_EQ(data.sunCondition, WeatherSunCondition::unavailable);
    EXPECT_FALSE(data.nextSunEvent);
}

TEST(WeatherWidgetDataTest, TodayIsTheCalendarDayInTheForecastsZone)
{
    WeatherState state = available();
    // 2025-06-10 23:30 UTC is already the 11th in Tokyo.
    const QDateTime lateUtc = at(0, 23, 30);
    state.daily = {day(Noon.date()), day(Noon.date().addDays(1))};
    // Tokyo is nine hours ahead of UTC, so the second row starts at 15:00 UTC on the 10th, and
    // 23:30 UTC is 08:30 on the 11th there.
    state.daily[0].date = QDateTime(Noon.date(), QTime(0, 0), QTimeZone("Asia/Tokyo"));
    state.daily[1].date = QDateTime(Noon.date().addDays(1), QTime(0, 0), QTimeZone("Asia/Tokyo"));

    state.timeZoneIdentifier = QStringLiteral("Asia/Tokyo");
    EXPECT_EQ(WeatherWidgetData(state, WeatherStyle::conditions, lateUtc).today, state.daily[1]);

    // An unknown zone counts days in UTC, where 23:30 is still the 10th.
    state.timeZoneIdentifier = QStringLiteral("Nowhere/Special");
    // Back to UTC midnights: the Tokyo ones fall on the 9th and 10th in UTC, which would make the
    // second row today.
    state.daily = {day(Noon.date()), day(Noon.date().addDays(1))};
    EXPECT_EQ(WeatherWidgetData(state, WeatherStyle::conditions, lateUtc).today, state.daily[0]);
}

TEST(WeatherWidgetDataTest, TheJSONFormReadsBackAndRefusesUnknownTexts)
{
    WeatherState state;
    state.available = true;
    state.timeZoneIdentifier = QStringLiteral("Asia/Tokyo");
    // This local name hides the at() helper for the rest of the test.
    const QDateTime at(QDate(2026, 12, 14), QTime(3, 0), Qt::UTC);
    WeatherDay today;
    today.date = at;
    // Sunrise an hour before and sunset an hour after put the instant inside daylight, so the sun
    // members have values to encode.
    today.sunrise = at.addSecs(-3600);
    today.sunset = at.addSecs(3600);
    today.precipitationProbability = 40;
    state.daily = {today};
    state.hourly = {
        WeatherHour{at.addSecs(1800), 5.0, QStringLiteral("Rain"), QStringLiteral("cloud.rain.fill"), 70.0}};
    const WeatherWidgetData data(state, WeatherStyle::sun, at);
    const auto encoded = toJson(data);
    ASSERT_TRUE(encoded);
    EXPECT_FALSE(encoded->contains(QStringLiteral("precipitationPeriod")) && !data.precipitationPeriod);
    WeatherWidgetData decoded;
    ASSERT_TRUE(fromJson(*encoded, &decoded));
    EXPECT_EQ(decoded, data);

    // Each variant starts again from the intact JSON, so one flaw is tested at a time.
    QJsonObject broken = *encoded;
    broken.insert(QStringLiteral("sunCondition"), QStringLiteral("eclipse"));
    EXPECT_FALSE(fromJson(broken, &decoded));
    broken = *encoded;
    broken.remove(QStringLiteral("asOf"));
    EXPECT_FALSE(fromJson(broken, &decoded));
    broken = *encoded;
    broken.remove(QStringLiteral("nextSunEvent"));
    ASSERT_TRUE(fromJson(broken, &decoded)) << "optional members may be missing";
    // The first read stored an event in this same object, so the missing key has to clear it.
    EXPECT_EQ(decoded.nextSunEvent, std::nullopt);
}
