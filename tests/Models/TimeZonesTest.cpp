#include "Models/TimeZones.h"

#include "Models/WeatherWidgetData.h"
#include "TestSupport/NamedPipe.h"

#include <gtest/gtest.h>

TEST(TimeZonesTest, OnlyNamesTheSystemListsBecomeZones)
{
    // Current names, the database's older names and links that services still send, and the
    // machine's own zone.
    for (const QString &name : {QStringLiteral("Europe/Berlin"), QStringLiteral("America/Argentina/Buenos_Aires"),
                                QStringLiteral("UTC"), QStringLiteral("Etc/UTC"), QStringLiteral("GMT"),
                                QStringLiteral("Asia/Calcutta"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(TimeZones::isListed(name));
        EXPECT_TRUE(TimeZones::zone(name).isValid());
    }
    for (const QString &name :
         {QString(), QStringLiteral("Mars/Olympus_Mons"), QStringLiteral("europe/berlin"),
          QStringLiteral("Europe/Berlin/"), QStringLiteral(" Europe/Berlin"), QStringLiteral("Europe/Berlin\0x"),
          QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"), QStringLiteral("Europe/../Europe/Berlin"),
          QStringLiteral("../zoneinfo/UTC"), QStringLiteral("../../../../etc/passwd"), QString(129, u'A')}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(TimeZones::isListed(name));
        EXPECT_FALSE(TimeZones::zone(name).isValid());
    }
}

// A zone name that climbs out of the zone database's folder to a named pipe once blocked the
// main thread for ever.
TEST(TimeZonesTest, ANameClimbingOutOfTheZoneFolderOpensNothing)
{
    NamedPipe pipe;
    ASSERT_TRUE(pipe.isValid());
    const QString name = pipe.pathFrom(QStringLiteral("/usr/share/zoneinfo"));
    ASSERT_TRUE(name.startsWith(QStringLiteral("../")));

    EXPECT_FALSE(pipe.openedDuring([&] { EXPECT_FALSE(TimeZones::zone(name).isValid()); }));

    // Stored weather data counts its days in UTC then.
    WeatherState state;
    state.available = true;
    state.timeZoneIdentifier = name;
    const QDateTime lateUtc(QDate(2025, 6, 10), QTime(23, 30), Qt::UTC);
    WeatherDay tenth, eleventh;
    tenth.date = QDateTime(QDate(2025, 6, 10), QTime(0, 0), Qt::UTC);
    eleventh.date = tenth.date.addDays(1);
    state.daily = {tenth, eleventh};
    EXPECT_FALSE(pipe.openedDuring(
        [&] { EXPECT_EQ(WeatherWidgetData(state, WeatherStyle::conditions, lateUtc).today, tenth); }));
}
