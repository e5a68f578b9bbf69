/*
 * Checks the weather record in two roles: as the source of the temperature text and as JSON that
 * is written and read back. The text tests switch the process-wide default locale through a scoped
 * guard, because digits, grouping and minus sign come from it. The JSON tests start from one
 * filled record, remove or spoil single keys and look at the key the error names. A hand-written
 * fixture is compared at the end, independently of the encoder.
 */
#include "Models/WeatherState.h"

#include "TestSupport/NonFinite.h"
#include "TestSupport/RecordFixtures.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <limits>

using RecordFixtures::utc;

namespace {

// Sets the default locale for one test and puts the previous one back.
class DefaultLocale final
{
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }
    // A copy would put the old locale back a second time when it is destroyed, perhaps over a
    // later change.
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    // A default-constructed QLocale takes the default locale of that moment. Members are
    // initialised before the constructor body runs, so this holds the old locale before setDefault
    // replaces it.
    QLocale m_previous;
};

// The flag has to be set along with the number, as the text is a dash without it.
WeatherState availableAt(double temperature)
{
    WeatherState state;
    state.available = true;
    state.temperature = temperature;
    return state;
}

// The second hourly and daily rows leave their optional values empty, so one round trip covers
// both written and absent keys. Tests reach into these rows by index, so their order matters.
WeatherState fullState()
{
    WeatherState s;
    s.locationName = QStringLiteral("Oslo");
    s.temperature = -3.25;
    s.condition = QStringLiteral("Snow");
    s.symbol = QStringLiteral("cloud.snow");
    s.updatedAt = utc(2024, 3, 14, 12, 0, 0, 125);
    s.available = true;
    s.apparentTemperature = -8.5;
    s.humidity = 93;
    s.windSpeed = 17.3;
    s.timeZoneIdentifier = QStringLiteral("Europe/Oslo");
    s.hourly = {WeatherHour{utc(2024, 3, 14, 12, 0), -3.25, QStringLiteral("Snow"), QStringLiteral("cloud.snow"), 80},
                WeatherHour{utc(2024, 3, 14, 13, 0), std::nullopt, QStringLiteral("Fog"), QStringLiteral("cloud.fog"),
                            std::nullopt}};
    // The daylight length agrees with the sun times: 05:51 to 17:39 is 11 h 48 min, or 42480
    // seconds.
    s.daily = {WeatherDay{utc(2024, 3, 14, 0, 0), -6, -1.5, QStringLiteral("Snow"), QStringLiteral("cloud.snow"), 90,
                          utc(2024, 3, 14, 5, 51), utc(2024, 3, 14, 17, 39), 42480},
               WeatherDay{utc(2024, 3, 15, 0, 0), std::nullopt, std::nullopt, QStringLiteral("Unknown"),
                          QStringLiteral("questionmark"), std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    s.forecastNotice = QStringLiteral("Some forecast hours are missing.");
    return s;
}

} // namespace

TEST(WeatherStateTest, TemperatureTextRoundsToTheNearestEvenWholeNumber)
{
    // Fixed so that the comma in "1,234" and the plain hyphen do not depend on the machine's
    // settings.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        double temperature;
        const char *text;
    };
    // 1.5 and 2.5 both give 2, where rounding halves away from zero would give 3 for the second.
    // -0.5 is a half and a negative zero at once: it goes to the even 0 and then has to lose its
    // sign as well.
    const Case cases[] = {
        {21.6, "22°C"},
        {21.4, "21°C"},
        {0, "0°C"},
        {-3.4, "-3°C"},
        {-3.6, "-4°C"},
        // Halves go to the even neighbour.
        {0.5, "0°C"},
        {1.5, "2°C"},
        {2.5, "2°C"},
        {3.5, "4°C"},
        {-2.5, "-2°C"},
        {-1.5, "-2°C"},
        {2.5000001, "3°C"},
        // Values that round to zero from below never read "-0".
        {-0.4, "0°C"},
        {-0.5, "0°C"},
        {-0.0, "0°C"},
        {-1e-300, "0°C"},
        {1234.4, "1,234°C"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(availableAt(c.temperature).temperatureText(), QString::fromUtf8(c.text)) << c.temperature;
}

TEST(WeatherStateTest, TemperatureTextIsADashWithoutAValidTemperature)
{
    const QString dash = QStringLiteral("—");
    EXPECT_EQ(WeatherState().temperatureText(), dash); // 0 degrees, but nothing loaded
    // A usable number with the flag cleared, so the flag alone is enough to bring the dash.
    WeatherState notAvailable = availableAt(18);
    notAvailable.available = false;
    EXPECT_EQ(notAvailable.temperatureText(), dash);
    for (const double bad : {NaN, Inf, -Inf})
        EXPECT_EQ(availableAt(bad).temperatureText(), dash) << bad;
}

TEST(WeatherStateTest, TemperatureTextFollowsTheCurrentLocale)
{
    // The text is made at the time of the call, so these same two records read differently under
    // each locale below.
    const WeatherState cold = availableAt(-3.4);
    const WeatherState hot = availableAt(1234.4);
    {
        // The braces end this guard before the next one starts, so each locale is set over the
        // default the test began with.
        const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(hot.temperatureText(), QStringLiteral("1.234°C"));
    }
    {
        const DefaultLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
        // Swedish writes a true minus sign.
        EXPECT_EQ(cold.temperatureText(), QLocale().negativeSign() + QStringLiteral("3°C"));
        // The check above takes the sign from Qt's own locale data; this one pins it to U+2212.
        EXPECT_EQ(cold.temperatureText(), QStringLiteral("\u22123°C"));
    }
    {
        const DefaultLocale arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
        // 21.6 rounds to 22, and both digits come out as the Arabic-Indic two, U+0662.
        EXPECT_EQ(availableAt(21.6).temperatureText(), QStringLiteral("\u0662\u0662°C"));
    }
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(hot.temperatureText(), QStringLiteral("1,234°C"));
}

TEST(WeatherStateTest, NewRecordValues)
{
    const WeatherState state;
    EXPECT_EQ(state.symbol, QStringLiteral("cloud"));
    EXPECT_EQ(state.timeZoneIdentifier, QStringLiteral("UTC"));
    EXPECT_FALSE(state.available);
    EXPECT_TRUE(state.hourly.isEmpty());
    EXPECT_FALSE(state.updatedAt.has_value());
}

TEST(WeatherStateTest, OptionalKeysMayBeMissingButRequiredOnesMayNot)
{
    // fullState has to stay free of non-finite numbers, because the result of toJson is
    // dereferenced here and is empty when encoding fails.
    const QJsonObject base = *toJson(fullState());
    QJsonObject sparse = base;
    for (const char *key : {"forecastNotice", "updatedAt", "apparentTemperature", "humidity", "windSpeed"})
        sparse.remove(QLatin1StringView(key));
    WeatherState state;
    ASSERT_TRUE(fromJson(sparse, &state));
    EXPECT_FALSE(state.forecastNotice || state.updatedAt || state.apparentTemperature || state.humidity
                 || state.windSpeed);
    EXPECT_EQ(state.hourly, fullState().hourly);

    using Kind = Json::DecodeError::Kind;
    for (const char *key :
         {"locationName", "temperature", "condition", "symbol", "available", "timeZoneIdentifier", "hourly", "daily"}) {
        QJsonObject broken = base;
        broken.remove(QLatin1StringView(key));
        WeatherState out;
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(broken, &out, &error)) << key;
        EXPECT_EQ(error.key, QLatin1StringView(key));
        EXPECT_EQ(error.kind, Kind::KeyNotFound) << key;
    }

    // A broken row fails the whole record.
    QJsonArray hourly = base.value(QStringLiteral("hourly")).toArray();
    // Qt's JSON arrays and objects are values, so this is a copy. The changed row has to go back
    // into the array, and the array into the record, to have an effect.
    QJsonObject row = hourly.at(0).toObject();
    row.remove(QStringLiteral("symbol"));
    hourly.replace(0, row);
    QJsonObject broken = base;
    broken.insert(QStringLiteral("hourly"), hourly);
    WeatherState out;
    Json::DecodeError error;
    EXPECT_FALSE(fromJson(broken, &out, &error));
    // The error names the list in the outer record, not the "symbol" key missing inside its row.
    EXPECT_EQ(error.key, QStringLiteral("hourly"));

    broken = base;
    broken.insert(QStringLiteral("humidity"), QStringLiteral("93%"));
    EXPECT_FALSE(fromJson(broken, &out, &error));
    EXPECT_EQ(error.key, QStringLiteral("humidity"));
}

TEST(WeatherStateTest, ForecastRowsDecodeAlone)
{
    WeatherHour hour;
    Json::DecodeError error;
    // Dates are seconds counted from 2001-01-01 00:00 UTC, so 0 is that very instant. Temperature
    // and chance are left out and have to come back empty.
    ASSERT_TRUE(fromJson(QJsonObject{{QStringLiteral("date"), 0},
                                     {QStringLiteral("condition"), QStringLiteral("Clear")},
                                     {QStringLiteral("symbol"), QStringLiteral("sun.max")}},
                         &hour));
    EXPECT_EQ(hour.date, utc(2001, 1, 1, 0, 0));
    EXPECT_FALSE(hour.temperature.has_value());
    EXPECT_FALSE(hour.precipitationProbability.has_value());
    EXPECT_FALSE(
        fromJson(QJsonObject{{QStringLiteral("date"), 0}, {QStringLiteral("condition"), QStringLiteral("Clear")}},
                 &hour, &error));
    EXPECT_EQ(error.key, QStringLiteral("symbol"));

    WeatherDay day;
    // 86400 seconds before the reference instant is one day earlier, 2000-12-31, so negative
    // counts are valid. Empty texts still satisfy the required keys, and an explicit null for
    // sunrise reads like a missing one.
    ASSERT_TRUE(fromJson(QJsonObject{{QStringLiteral("date"), -86400},
                                     {QStringLiteral("condition"), QString()},
                                     {QStringLiteral("symbol"), QString()},
                                     {QStringLiteral("sunrise"), QJsonValue::Null}},
                         &day));
    EXPECT_EQ(day.date, utc(2000, 12, 31, 0, 0));
    EXPECT_FALSE(day.sunrise || day.sunset || day.minimum || day.maximum || day.daylightDuration);
}

TEST(WeatherStateTest, RoundTripsAndRefusesNonFiniteNumbers)
{
    const WeatherState full = fullState();
    const QJsonObject json = *toJson(full);
    // An empty optional is left out of the JSON altogether rather than written as null.
    EXPECT_FALSE(
        json.value(QStringLiteral("hourly")).toArray().at(1).toObject().contains(QStringLiteral("temperature")));
    WeatherState back;
    ASSERT_TRUE(fromJson(QJsonDocument::fromJson(Json::compact(json)).object(), &back));
    EXPECT_EQ(back, full);

    WeatherState fresh;
    // The output still holds the full record, so equality shows that old rows and optional values
    // are replaced, not merged.
    ASSERT_TRUE(fromJson(*toJson(fresh), &back));
    EXPECT_EQ(back, fresh);

    for (const WeatherHour &row : full.hourly) {
        WeatherHour hour;
        ASSERT_TRUE(fromJson(*toJson(row), &hour));
        EXPECT_EQ(hour, row);
    }
    for (const WeatherDay &row : full.daily) {
        WeatherDay day;
        ASSERT_TRUE(fromJson(*toJson(row), &day));
        EXPECT_EQ(day, row);
    }

    // A not-a-number temperature is shown as a dash, but cannot be written.
    Json::EncodeError error;
    EXPECT_FALSE(toJson(availableAt(NaN), &error));
    EXPECT_EQ(error.key, QStringLiteral("temperature"));
    // A number that cannot be written deep inside a row stops the whole record, and the error
    // names the outer list, not daylightDuration.
    WeatherState nested = full;
    nested.daily[0].daylightDuration = Inf;
    EXPECT_FALSE(toJson(nested, &error));
    EXPECT_EQ(error.key, QStringLiteral("daily"));
}

TEST(WeatherStateTest, DecodesAHandWrittenFile)
{
    WeatherState state;
    Json::DecodeError error;
    ASSERT_TRUE(fromJson(RecordFixtures::load("Models/weather-state.json"), &state, &error))
        << error.description().toStdString();
    EXPECT_EQ(state.locationName, QStringLiteral("Lisbon"));
    EXPECT_EQ(state.temperature, 17.4);
    EXPECT_EQ(state.condition, QStringLiteral("Partly cloudy"));
    EXPECT_EQ(state.symbol, QStringLiteral("cloud.sun"));
    // Comparing an optional with a plain value is false when the optional is empty, so this checks
    // presence and value in one go.
    EXPECT_EQ(state.updatedAt, utc(2024, 3, 14, 12, 0));
    EXPECT_TRUE(state.available);
    EXPECT_FALSE(state.apparentTemperature.has_value());
    EXPECT_EQ(state.humidity, 71.0);
    EXPECT_EQ(state.windSpeed, 12.6);
    EXPECT_EQ(state.timeZoneIdentifier, QStringLiteral("Europe/Lisbon"));
    EXPECT_FALSE(state.forecastNotice.has_value());

    const QList<WeatherHour> hourly{
        {utc(2024, 3, 14, 12, 0), 17.4, QStringLiteral("Partly cloudy"), QStringLiteral("cloud.sun"), 10},
        {utc(2024, 3, 14, 13, 0), std::nullopt, QStringLiteral("Rain"), QStringLiteral("cloud.rain"), std::nullopt}};
    EXPECT_EQ(state.hourly, hourly);
    // Values are given by position: minimum before maximum, then the texts, chance, sunrise,
    // sunset and daylight. 06:12 to 18:47 is 12 h 35 min, or 45300 seconds.
    const QList<WeatherDay> daily{{utc(2024, 3, 14, 0, 0), 11.2, 19, QStringLiteral("Partly cloudy"),
                                   QStringLiteral("cloud.sun"), 35, utc(2024, 3, 14, 6, 12), utc(2024, 3, 14, 18, 47),
                                   45300}};
    EXPECT_EQ(state.daily, daily);
}
