/*
 * Sends weather commands through DevelopmentCommands::dispatch and checks two things after each:
 * the returned value and the state left in the store. An empty optional means the command was
 * accepted; otherwise a ControlError carries a kind and a message. SetUp makes the store before
 * each test, and the commands object works on that same store, so effects are read back through
 * m_store->weather(). The last test needs weather switched on and therefore builds a second
 * commands object on the store that startStore returns.
 */
#include "Control/DevelopmentCommands.h"
#include "Services/Weather/WeatherController.h"
#include "Store/Store.h"
#include "TestSupport/JsonBody.h"
#include "TestSupport/Store/StoreFixture.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

using ControlError = DevelopmentCommands::ControlError;

class WeatherCommandsTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        makeStore();
    }
    // This has to be the path the weather code saves to: one test looks for the file here, another
    // blocks the save by occupying this path.
    QString placeFile() const { return dataDirectory() + QStringLiteral("/weather-location.json"); }
};

} // namespace

TEST_F(WeatherCommandsTest, ThePlaceIsCheckedBeforeItIsChosen)
{
    DevelopmentCommands commands(*m_store, nullptr);
    const auto invalidCoordinates = ControlError::invalid(QStringLiteral("Invalid weather coordinates."));
    struct Case
    {
        const char *body;
        std::optional<ControlError> refusal;
    };
    // Latitude is judged before longitude, and types before ranges. The string "52" and the value
    // true are refused, not converted to numbers. 90.0001 and -180.5 lie just past the limits.
    const Case cases[] = {
        {R"({"longitude":2})", ControlError::invalid(QStringLiteral("latitude must be a finite number."))},
        {R"({"latitude":"52","longitude":2})",
         ControlError::invalid(QStringLiteral("latitude must be a finite number."))},
        {R"({"latitude":true,"longitude":2})",
         ControlError::invalid(QStringLiteral("latitude must be a finite number."))},
        {R"({"latitude":1})", ControlError::invalid(QStringLiteral("longitude must be a finite number."))},
        {R"({"latitude":90.0001,"longitude":0})", invalidCoordinates},
        {R"({"latitude":0,"longitude":-180.5})", invalidCoordinates},
    };
    for (const Case &c : cases)
        EXPECT_EQ(commands.dispatch(QStringLiteral("weather.location"), jsonBody(c.body)), c.refusal) << c.body;
    // A refused command must leave no half-chosen place behind.
    EXPECT_FALSE(m_store->weather().hasLocation());

    // Weather need not be on; without a name the coordinates name the place.
    EXPECT_EQ(commands.dispatch(QStringLiteral("weather.location"), jsonBody(R"({"latitude":90,"longitude":-180})")),
              std::nullopt);
    // Both limits are inclusive, so 90 and -180 pass and are spelled with two decimals.
    EXPECT_EQ(m_store->weather().selection()->name, QStringLiteral("90.00°, -180.00°"));
    // 52.125 and 13.375 are exact in binary, so they are true ties at two decimals: one goes down
    // to 52.12, the other up to 13.38.
    EXPECT_EQ(
        commands.dispatch(QStringLiteral("weather.location"), jsonBody(R"({"latitude":52.125,"longitude":13.375})")),
        std::nullopt);
    EXPECT_EQ(m_store->weather().selection()->name, QStringLiteral("52.12°, 13.38°")) << "a tie rounds to even";
    EXPECT_EQ(commands.dispatch(QStringLiteral("weather.location"),
                                jsonBody(R"({"latitude":52.52,"longitude":13.41,"name":"Berlin"})")),
              std::nullopt);
    EXPECT_EQ(m_store->weather().selection()->name, QStringLiteral("Berlin"));
    EXPECT_TRUE(QFile::exists(placeFile()));
}

TEST_F(WeatherCommandsTest, AFailedSaveOfThePlaceIsAFailureNotASubmission)
{
    DevelopmentCommands commands(*m_store, nullptr);
    // A directory where the file belongs: neither replacing nor deleting it can succeed.
    ASSERT_TRUE(QDir().mkpath(placeFile()));
    const auto refusal = commands.dispatch(QStringLiteral("weather.location"),
                                           jsonBody(R"({"latitude":1,"longitude":2,"name":"Here"})"));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->kind, ControlError::Kind::failed);
    // Only the fixed beginning is compared; the text after the colon is left open.
    EXPECT_TRUE(refusal->message.startsWith(
        QStringLiteral("Weather works for this session, but the location could not be saved: ")));
    EXPECT_TRUE(m_store->weather().hasLocation()) << "the place is in force for the session";

    const auto clear = commands.dispatch(QStringLiteral("weather.clear"), {});
    ASSERT_TRUE(clear.has_value());
    EXPECT_EQ(clear->kind, ControlError::Kind::failed);
    EXPECT_TRUE(clear->message.startsWith(QStringLiteral("The saved weather location could not be removed: ")));
    // The place is dropped from memory even though its removal from disk failed.
    EXPECT_FALSE(m_store->weather().hasLocation());
}

TEST_F(WeatherCommandsTest, RefreshNeedsWeatherSwitchedOnAndClearAlwaysRuns)
{
    DevelopmentCommands commands(*m_store, nullptr);
    EXPECT_EQ(
        commands.dispatch(QStringLiteral("weather.refresh"), {}),
        ControlError::rejected(QStringLiteral("Weather is disabled. Enable it in preferences before refreshing.")));

    Preferences preferences;
    preferences.enableWeather = true;
    DevelopmentCommands running(startStore(preferences), nullptr);
    // Acceptance says only that the refresh was taken on; the missing place shows up in lastError
    // instead.
    EXPECT_EQ(running.dispatch(QStringLiteral("weather.refresh"), {}), std::nullopt);
    EXPECT_EQ(m_store->weather().lastError(), QStringLiteral("Choose a location to enable weather."));

    EXPECT_EQ(running.dispatch(QStringLiteral("weather.clear"), {}), std::nullopt) << "no file is no failure";
    // Clearing drops the place but leaves weather itself running.
    EXPECT_TRUE(m_store->weather().isRunning());
}
