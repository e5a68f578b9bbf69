/*
 * Checks the rules behind the lock screen's weather panel: how long a reading counts as fresh,
 * which attribution, header and status texts appear, and how long a style change takes. The static
 * functions get their whole input as arguments, including the current time, so the results need
 * neither a clock nor a network.
 */
#include "Ui/LockScreen/LockWeatherContent.h"

#include "Models/Preferences.h"
#include "Models/WeatherState.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A fixed moment in UTC keeps the ages below independent of the machine's clock and time zone.
const QDateTime WeatherNow(QDate(2025, 12, 14), QTime(9, 0), Qt::UTC);

} // namespace

TEST(LockWeatherContentTest, FreshnessWindowIsInclusiveAtBothEnds)
{
    const struct
    {
        // A negative age means an update time ahead of now. The window runs from 900'000 ms (15
        // minutes) ahead to 3'600'000 ms (one hour) old; 3'600'001 fails, so the age is not cut
        // down to whole seconds first.
        qint64 ageMs; // now - updatedAt
        bool fresh;
    } cases[] = {
        {0, true}, {3'600'000, true}, {3'601'000, false}, {3'600'001, false}, {-900'000, true}, {-901'000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ageMs);
        EXPECT_EQ(LockWeatherContent::isFresh(WeatherNow.addMSecs(-c.ageMs), WeatherNow), c.fresh);
    }
    EXPECT_FALSE(LockWeatherContent::isFresh(std::nullopt, WeatherNow));
    EXPECT_FALSE(LockWeatherContent::isFresh(QDateTime(), WeatherNow));
}

TEST(LockWeatherContentTest, AttributionSaysWhetherTheValuesAreSaved)
{
    const QStringList fresh = LockWeatherContent::attributionLines(true);
    const QStringList saved = LockWeatherContent::attributionLines(false);
    // The sizes are asserted because the indexing below must not run past the end of a list.
    ASSERT_EQ(fresh.size(), 4);
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(fresh[0], QStringLiteral("Open-Meteo · CC BY 4.0"));
    EXPECT_EQ(saved[0], QStringLiteral("Saved weather · Open-Meteo · CC BY 4.0"));
    EXPECT_EQ(fresh.mid(1), saved.mid(1));
    EXPECT_TRUE(fresh[1].startsWith(QStringLiteral("https://open-meteo.com")));
    EXPECT_EQ(fresh[2], QStringLiteral("https://creativecommons.org/licenses/by/4.0/"));
    EXPECT_EQ(fresh[3], QStringLiteral("Model forecast summarized; values rounded."));
}

TEST(LockWeatherContentTest, HeadersByStyle)
{
    WeatherState state;
    // The symbol is set even while the weather is unavailable, so the conditions header has to
    // ignore it then and fall back to cloud.sun.
    state.symbol = QStringLiteral("cloud.rain.fill");
    for (bool available : {false, true}) {
        state.available = available;
        EXPECT_EQ(LockWeatherContent::header(WeatherStyle::sun, state),
                  (LockWeatherContent::Header{QStringLiteral("Sun"), QStringLiteral("sun.max")}));
        EXPECT_EQ(LockWeatherContent::header(WeatherStyle::precipitation, state),
                  (LockWeatherContent::Header{QStringLiteral("Precipitation"), QStringLiteral("umbrella")}));
    }
    state.available = false;
    EXPECT_EQ(LockWeatherContent::header(WeatherStyle::conditions, state),
              (LockWeatherContent::Header{QStringLiteral("Conditions"), QStringLiteral("cloud.sun")}));
    state.available = true;
    EXPECT_EQ(LockWeatherContent::header(WeatherStyle::conditions, state).symbol, QStringLiteral("cloud.rain.fill"));
}

TEST(LockWeatherContentTest, StyleFromPreferenceAndStatusLine)
{
    EXPECT_EQ(LockWeatherContent::style(u"sun"), WeatherStyle::sun);
    EXPECT_EQ(LockWeatherContent::style(u"precipitation"), WeatherStyle::precipitation);
    EXPECT_EQ(LockWeatherContent::style(u"conditions"), WeatherStyle::conditions);
    // Matching is case-sensitive, and a value that is not recognised falls back to conditions.
    EXPECT_EQ(LockWeatherContent::style(u"Sun"), WeatherStyle::conditions);
    EXPECT_EQ(LockWeatherContent::style(u""), WeatherStyle::conditions);

    EXPECT_EQ(LockWeatherContent::statusLine(true), QStringLiteral("Loading weather…"));
    EXPECT_EQ(LockWeatherContent::statusLine(false), QStringLiteral("Weather unavailable"));
}

TEST(LockWeatherContentTest, StyleChangesMoveWithThePanelUnlessMotionIsReduced)
{
    Preferences preferences;
    const struct
    {
        double speed;
        // The values fit 0.22 s divided by a speed held between 0.25 and 2: 4 counts as 2, giving
        // 0.11, and 0.1 counts as 0.25, giving 0.88. NaN ends at the slow bound too.
        double seconds;
    } cases[] = {{1, 0.22}, {4, 0.11}, {2, 0.11}, {0.1, 0.88}, {std::numeric_limits<double>::quiet_NaN(), 0.88}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        preferences.animationSpeed = c.speed;
        // Asserted before the next line dereferences the optional, which is empty under reduced
        // motion.
        ASSERT_TRUE(LockWeatherContent::motion(preferences));
        EXPECT_DOUBLE_EQ(*LockWeatherContent::motion(preferences), c.seconds);
    }
    preferences.reduceMotion = true;
    EXPECT_FALSE(LockWeatherContent::motion(preferences));
}
