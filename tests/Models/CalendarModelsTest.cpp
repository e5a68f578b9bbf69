/*
 * Pins down how calendar settings are read and written, which instants a month grid and a day
 * cover, when events count as overlapping, and how display names sort. Settings cases pass JSON
 * text through decode(), while the date cases build their instants with utc() and compare them
 * with what the calendar returns for its own zone and first weekday. Each test builds its own
 * values, so the order in which they run does not matter.
 */
#include "Models/CalendarModels.h"

#include "Models/CalendarSystem.h"
#include "Models/StandardOrder.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Returns nullopt when the decoder refuses the value. Text that does not parse gives a null
// document, whose object() is empty, so a typo in a case's JSON behaves like "{}" and yields
// defaults instead of a failure.
std::optional<CalendarSettings> decode(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // An array root has to stay an array: object() on it would give an empty object, and the "[]"
    // case below would then decode as defaults.
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    CalendarSettings settings;
    Json::DecodeError error;
    if (!Json::decodeValue(root, &settings, &error))
        return std::nullopt;
    return settings;
}

QDateTime utc(int year, int month, int day, int hour = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC);
}

} // namespace

TEST(CalendarSettingsTest, DecodingRepairsWhatItCanAndFailsOnlyOnUnreadableExclusions)
{
    const struct
    {
        const char *json;
        // Whole numbers are clamped to 0 through 1440, one day of minutes, so 2000 gives 1440 and
        // -5 gives 0. A string, a fraction, null or 1e30 gives the default of 15 instead; 1e30 is
        // not clamped.
        qint64 lead;
        bool alerts;
        // Set when a present value had to be replaced. A missing key or an unknown one such as
        // "other" leaves it false.
        bool repaired;
        // The identifiers come back sorted and without duplicates, so b, a, b becomes a, b.
        QStringList excluded;
    } cases[] = {
        {"{}", 15, false, false, {}},
        {R"({"preEventLeadMinutes": 30, "alertsEnabled": true, "excludedCalendarIdentifiers": ["b", "a", "b"]})",
         30,
         true,
         false,
         {"a", "b"}},
        {R"({"preEventLeadMinutes": 2000})", 1440, false, true, {}},
        {R"({"preEventLeadMinutes": -5})", 0, false, true, {}},
        {R"({"preEventLeadMinutes": "30"})", 15, false, true, {}},
        {R"({"preEventLeadMinutes": 7.5})", 15, false, true, {}},
        {R"({"preEventLeadMinutes": null})", 15, false, true, {}},
        {R"({"preEventLeadMinutes": 1e30})", 15, false, true, {}},
        {R"({"alertsEnabled": null})", 15, false, true, {}},
        {R"({"alertsEnabled": 1})", 15, false, true, {}},
        {R"({"alertsEnabled": true, "other": 1})", 15, true, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<CalendarSettings> settings = decode(c.json);
        // Ends the test here, before an empty optional would be dereferenced below.
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->preEventLeadMinutes, c.lead);
        EXPECT_EQ(settings->alertsEnabled, c.alerts);
        EXPECT_EQ(settings->repaired, c.repaired);
        EXPECT_EQ(settings->excludedCalendarIdentifiers, c.excluded);
    }
    // Exclusions are not repaired: a single element that is not a string, as in ["a", 1], fails
    // the whole record.
    for (const char *damaged : {R"({"excludedCalendarIdentifiers": 42})", R"({"excludedCalendarIdentifiers": null})",
                                R"({"excludedCalendarIdentifiers": ["a", 1]})", "[]"}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(decode(damaged).has_value());
    }
}

TEST(CalendarSettingsTest, EncodesCompactlyWithoutTheRepairMark)
{
    CalendarSettings settings;
    settings.excludedCalendarIdentifiers = {QStringLiteral("a")};
    settings.preEventLeadMinutes = 5;
    settings.alertsEnabled = true;
    // Set so that the exact text below proves the mark is left out. QJsonObject keeps its keys
    // sorted, which makes that text stable.
    settings.repaired = true;
    QJsonValue encoded;
    ASSERT_TRUE(Json::encodeValue(settings, &encoded));
    EXPECT_EQ(QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"alertsEnabled":true,"excludedCalendarIdentifiers":["a"],"preEventLeadMinutes":5})"));
}

TEST(CalendarSystemTest, TheMonthGridIsSixWeeksFromTheFirstWeekday)
{
    const struct
    {
        const char *what;
        CalendarSystem calendar;
        QDateTime date;
        QDateTime start;
    } cases[] = {
        {"December 2026, Monday first", {QTimeZone::utc(), Qt::Monday}, utc(2026, 12, 14, 9), utc(2026, 11, 30)},
        {"December 2026, Sunday first", {QTimeZone::utc(), Qt::Sunday}, utc(2026, 12, 31, 23), utc(2026, 11, 29)},
        {"a month starting on the first weekday", {QTimeZone::utc(), Qt::Monday}, utc(2027, 2, 10), utc(2027, 2, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const DateInterval grid = c.calendar.monthGridRange(c.date);
        EXPECT_EQ(grid.start, c.start);
        // The end is the midnight after the last day shown: 30 November plus 42 days is 11
        // January.
        EXPECT_EQ(grid.end, c.start.addDays(42));
    }

    // Across a daylight-saving change the grid still starts and ends at local midnight.
    const CalendarSystem berlin{QTimeZone(QByteArrayLiteral("Europe/Berlin")), Qt::Monday};
    const DateInterval march = berlin.monthGridRange(utc(2027, 3, 15, 12));
    EXPECT_EQ(march.start, QDateTime(QDate(2027, 3, 1), QTime(0, 0), berlin.timeZone));
    EXPECT_EQ(march.end, QDateTime(QDate(2027, 4, 12), QTime(0, 0), berlin.timeZone));
    // Clocks in Berlin go forward on 28 March 2027, so the 42 days last one hour less. Adding a
    // fixed number of seconds to the start would end the grid at 01:00.
    EXPECT_EQ(march.start.secsTo(march.end), 42 * 86'400 - 3600);
}

TEST(CalendarSystemTest, DaysFollowTheZone)
{
    const CalendarSystem newYork{QTimeZone(QByteArrayLiteral("America/New_York")), Qt::Sunday};
    // 02:00 UTC on the 15th is 21:00 on the 14th in New York, five hours behind, so the day found
    // is the 14th.
    const DateInterval day = newYork.dayInterval(utc(2026, 12, 15, 2));
    EXPECT_EQ(day.start, utc(2026, 12, 14, 5));
    EXPECT_EQ(day.end, utc(2026, 12, 15, 5));
    EXPECT_EQ(newYork.startOfDay(utc(2026, 12, 15, 2)), day.start);
    EXPECT_EQ(newYork.timeZoneIdentifier(), QStringLiteral("America/New_York"));
}

// An event that ends exactly when the day starts is outside, yet one with no length at that same
// instant is inside. intersects() is looser and accepts intervals that merely touch.
TEST(DateIntervalTest, EventsOverlapByTheirOwnRule)
{
    const DateInterval day{utc(2026, 12, 14), utc(2026, 12, 15)};
    EXPECT_TRUE(day.overlapsEvent(utc(2026, 12, 14), utc(2026, 12, 14))) << "an instant at the start";
    EXPECT_FALSE(day.overlapsEvent(utc(2026, 12, 15), utc(2026, 12, 15))) << "an instant at the end";
    EXPECT_TRUE(day.overlapsEvent(utc(2026, 12, 14, 23), utc(2026, 12, 15)));
    EXPECT_FALSE(day.overlapsEvent(utc(2026, 12, 13, 23), utc(2026, 12, 14))) << "ends as the day starts";
    EXPECT_TRUE(day.intersects({utc(2026, 12, 15), utc(2026, 12, 16)})) << "touching ends count";
    EXPECT_FALSE(day.intersects({utc(2026, 12, 15, 1), utc(2026, 12, 16)}));
}

TEST(StandardOrderTest, ComparesLikeAFileBrowser)
{
    const StandardOrder order{QLocale(QLocale::English)};
    // Runs of digits compare as numbers, so 2 comes before 10.
    EXPECT_LT(order.compare(u"Account 2", u"Account 10"), 0);
    EXPECT_EQ(order.compare(u"work", u"Work"), 0);
    EXPECT_LT(order.compare(u"apple", u"Banana"), 0);
    // Accents make a difference although case does not; which of the two comes first is left open.
    EXPECT_NE(order.compare(u"resume", u"résumé"), 0);
}
