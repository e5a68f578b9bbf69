/*
 * Checks how a typed place is validated and how it is saved, restored and removed as a JSON file
 * in a given directory. typed() returns no place for bad coordinates and tidies the name, while
 * restore() accepts a stored name as it is or refuses it. Saving and removing return an optional
 * text in which no value means success. The tests read and write the file directly as well, which
 * pins its format, its permissions and the limits applied on reading.
 */
#include "Services/Weather/WeatherSavedPlace.h"

#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// GoogleTest makes a new fixture object for each test, so each has its own empty directory, which
// QTemporaryDir removes at the end. The assertion in SetUp keeps a test from running without one.
class WeatherSavedPlaceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(directory.isValid()); }
    // This name has to match the one WeatherSavedPlace uses, since the tests reach the file behind
    // its back.
    QString placeFile() const { return directory.filePath(QStringLiteral("weather-location.json")); }

    QTemporaryDir directory;
};

} // namespace

TEST_F(WeatherSavedPlaceTest, ATypedPlaceIsCheckedTrimmedAndBounded)
{
    using Place = WeatherSavedPlace::Place;
    EXPECT_EQ(WeatherSavedPlace::typed(52.52, 13.41, QStringLiteral("\t Berlin \n")),
              (Place{52.52, 13.41, QStringLiteral("Berlin"), true}));
    // An empty name is replaced by the coordinates with two decimals. The values are also the
    // outermost ones allowed, so both limits are inclusive.
    EXPECT_EQ(WeatherSavedPlace::typed(-90, 180, QString())->name, QStringLiteral("-90.00°, 180.00°"));

    // Characters, not code units: an accented letter is one character of two.
    const QString accented = QStringLiteral("e\u0301");
    // 200 characters are cut to 120, which are 240 code units here. A cut at 120 code units would
    // leave only 60 letters.
    EXPECT_EQ(WeatherSavedPlace::typed(0, 0, accented.repeated(200))->name, accented.repeated(120));

    // NaN needs its own case: every ordered comparison with it is false, so a check for "too small
    // or too large" would not catch it.
    for (const auto &[latitude, longitude] :
         {std::pair{-90.5, 0.0}, std::pair{0.0, 180.01}, std::pair{std::numeric_limits<double>::quiet_NaN(), 0.0}})
        EXPECT_EQ(WeatherSavedPlace::typed(latitude, longitude, QStringLiteral("Nowhere")), std::nullopt);
}

TEST_F(WeatherSavedPlaceTest, ASavedPlaceIsReadBackAsItWasWritten)
{
    WeatherSavedPlace saved(directory.path());
    EXPECT_EQ(saved.restore().place, std::nullopt) << "no file, no place";
    EXPECT_EQ(saved.restore().error, std::nullopt) << "no file is no failure";

    const WeatherSavedPlace::Place place{-33.87, 151.21, QStringLiteral("Sydney 🇦🇺"), true};
    EXPECT_EQ(saved.save(place), std::nullopt);
    // Compares exact bytes: compact JSON with the keys in alphabetical order and the flag stored
    // as plain UTF-8, not as escapes.
    EXPECT_EQ(PrivateFiles::readFile(placeFile()),
              QStringLiteral(R"({"consented":true,"latitude":-33.87,"longitude":151.21,"name":"Sydney 🇦🇺"})").toUtf8());
    // Only the owner may read or write the file, as it tells where someone is.
    EXPECT_EQ(PrivateFiles::modeOf(placeFile()), mode_t(0600));

    // A new object has nothing from the earlier save in memory, so the place can only come from
    // the file.
    const WeatherSavedPlace::Restored restored = WeatherSavedPlace(directory.path()).restore();
    EXPECT_EQ(restored.place, place);
    EXPECT_EQ(restored.error, std::nullopt);
}

TEST_F(WeatherSavedPlaceTest, ANameIsBoundedInBytesAsWellAsCharacters)
{
    // Sixty characters, each a letter under ten accents: over 1024 bytes in UTF-8.
    const QString heavy = QString(QStringLiteral("a") + QString(10, QChar(0x0301))).repeated(60);
    // This is the longest name that fits, 120 characters; one more fails by count alone. The heavy
    // name has only 60 characters, but each takes 1 + 10 * 2 = 21 bytes, 1260 in all. An overlong
    // stored name is refused, not shortened as typed() does.
    const QString fits(120, u'n');
    const struct
    {
        QString name;
        bool usable;
    } cases[] = {{fits, true}, {fits + u'n', false}, {heavy, false}};
    for (const auto &c : cases) {
        QJsonObject object;
        object.insert(QStringLiteral("latitude"), 1);
        object.insert(QStringLiteral("longitude"), 2);
        object.insert(QStringLiteral("name"), c.name);
        object.insert(QStringLiteral("consented"), true);
        // Written past save(), so that what is tested is the check made when reading.
        PrivateFiles::writeFile(placeFile(), QJsonDocument(object).toJson());
        const WeatherSavedPlace::Restored restored = WeatherSavedPlace(directory.path()).restore();
        EXPECT_EQ(restored.place.has_value(), c.usable) << c.name.size();
        // A file that exists gives either a place or an error, never both and never neither.
        ASSERT_EQ(restored.error.has_value(), !c.usable) << c.name.size();
        if (restored.error) {
            EXPECT_TRUE(restored.error->contains(WeatherSavedPlace::invalidText()));
        }
    }
}

TEST_F(WeatherSavedPlaceTest, RemovingSaysWhatIsLeft)
{
    WeatherSavedPlace saved(directory.path());
    EXPECT_EQ(saved.remove(), std::nullopt) << "nothing to remove";
    ASSERT_EQ(saved.save({1, 2, QStringLiteral("Here"), true}), std::nullopt);
    EXPECT_EQ(saved.remove(), std::nullopt);
    EXPECT_FALSE(PrivateFiles::exists(placeFile()));

    // A directory under the file's name cannot be removed as a file.
    ASSERT_TRUE(QDir().mkdir(placeFile()));
    // Here something does remain under the file's name, so unlike a missing file it has to be
    // reported. The system's reason stands between the fixed opening and the final full stop and
    // is left out of the check because its wording can vary.
    const std::optional<QString> failure = saved.remove();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("The saved weather location could not be removed: ")));
    EXPECT_TRUE(failure->endsWith(u'.'));

    // Below a file, where no directory can be, there is no place and nothing to report.
    PrivateFiles::writeFile(directory.filePath(QStringLiteral("blocked")), "x");
    // The given directory is really a plain file, so the path below it cannot exist. Removing
    // treats that as already gone, while saving must report that the place was not kept.
    WeatherSavedPlace blocked(directory.filePath(QStringLiteral("blocked")));
    EXPECT_EQ(blocked.remove(), std::nullopt);
    const std::optional<QString> unsaved = blocked.save({1, 2, QStringLiteral("Here"), true});
    ASSERT_TRUE(unsaved.has_value());
    EXPECT_TRUE(
        unsaved->startsWith(QStringLiteral("Weather works for this session, but the location could not be saved: ")));
    EXPECT_TRUE(unsaved->endsWith(u'.'));
}
