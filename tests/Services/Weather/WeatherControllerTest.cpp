#include "Services/Weather/WeatherController.h"

#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

TEST(WeatherControllerTest, StartsWithTheEmptyWeatherAndNoPlace)
{
    VirtualTime time;
    WeatherController weather(time, QStringLiteral("/data"));
    EXPECT_EQ(weather.state(), WeatherState());
    EXPECT_EQ(weather.state().symbol, QStringLiteral("cloud"));
    EXPECT_EQ(weather.state().timeZoneIdentifier, QStringLiteral("UTC"));
    EXPECT_FALSE(weather.isLoading());
    EXPECT_FALSE(weather.selection().has_value());
    EXPECT_FALSE(weather.isRunning());
    EXPECT_EQ(weather.dataDirectory(), QStringLiteral("/data"));
}

TEST(WeatherControllerTest, RefreshNeedsWeatherOnAndAPlace)
{
    VirtualTime time;
    WeatherController weather(time, QStringLiteral("/data"));
    weather.refresh();
    EXPECT_EQ(weather.lastError(), QStringLiteral("Enable weather before refreshing it."));

    weather.start();
    EXPECT_TRUE(weather.isRunning());
    EXPECT_FALSE(weather.isLoading()) << "without a place, starting requests nothing";
    EXPECT_EQ(time.pendingCount(), 0);
    weather.scheduleRefreshes();
    EXPECT_EQ(time.pendingCount(), 0) << "no refresh loop without a place";

    weather.refresh();
    EXPECT_EQ(weather.lastError(), QStringLiteral("Choose a location to enable weather."));
    EXPECT_FALSE(weather.isLoading());
}

TEST(WeatherControllerTest, StopPublishesTheEmptyWeatherEvenWhenNothingChanged)
{
    VirtualTime time;
    WeatherController weather(time, QStringLiteral("/data"));
    int published = 0;
    QObject::connect(&weather, &WeatherController::stateChanged, &weather, [&] { ++published; });
    weather.start();
    weather.start();
    weather.stop();
    EXPECT_FALSE(weather.isRunning());
    EXPECT_EQ(published, 1);
    EXPECT_EQ(weather.state(), WeatherState());
}
