/*
 * Checks the text produced for dates and durations across locales and time zones. Most cases
 * format the one fixed moment from instant() with a field skeleton, a zone name and a locale, and
 * compare the result with literal text. The rest cover elapsed time, a formatter that is built
 * once and used repeatedly, and the one-letter weekday names. Since the expected strings are
 * locale data, an update of that data can change them.
 */
#include "Models/DateFormat.h"

#include "Models/ActivityModels.h"

#include <gtest/gtest.h>

namespace {

// U+202F, the narrow no-break space that en_US text has before AM; an ordinary space would not
// match.
const QChar NarrowSpace(0x202F);

// 2025-12-14 09:00 UTC.
QDateTime instant() { return QDateTime(QDate(2025, 12, 14), QTime(9, 0), Qt::UTC); }

} // namespace

TEST(DateFormatTest, LocalesChooseTheirOwnOrderSeparatorsAndClock)
{
    const struct
    {
        const char *locale;
        QString expected;
    } cases[] = {
        {"en_US", QStringLiteral("Dec 14, 4:00") + NarrowSpace + QStringLiteral("AM")},
        {"en_GB", QStringLiteral("14 Dec, 04:00")},
        {"de_DE", QStringLiteral("14. Dez., 04:00")},
        {"ja_JP", QStringLiteral("12月14日 4:00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        // The skeleton names the fields, and j leaves the choice of a 12-hour or 24-hour clock to
        // the locale. 09:00 UTC is 04:00 in New York in December.
        EXPECT_EQ(DateFormat::format(instant(), u"MMMdjmm", QStringLiteral("America/New_York"),
                                     QLocale(QString::fromLatin1(c.locale))),
                  c.expected);
    }
    // The locale's own digits.
    const QString arabic = DateFormat::format(instant(), u"j", QStringLiteral("UTC"), QLocale(QStringLiteral("ar_EG")));
    EXPECT_TRUE(arabic.contains(QChar(0x0669))) << arabic.toStdString(); // ٩
}

TEST(DateFormatTest, TheInstantIsShownInTheNamedZone)
{
    const QLocale english(QStringLiteral("en_GB"));
    // Tokyo is nine hours ahead, 9 + 9 = 18. Honolulu is ten behind, which moves the date back to
    // the 13th.
    EXPECT_EQ(DateFormat::format(instant(), u"MMMdjmm", QStringLiteral("Asia/Tokyo"), english),
              QStringLiteral("14 Dec, 18:00"));
    EXPECT_EQ(DateFormat::format(instant(), u"MMMdjmm", QStringLiteral("Pacific/Honolulu"), english),
              QStringLiteral("13 Dec, 23:00"));
}

TEST(DateFormatTest, AnUnknownZoneFallsBackToTheSystemZone)
{
    const QLocale english(QStringLiteral("en_GB"));
    // The fallback depends on the machine, so the expected text is computed from its own zone and
    // not written out.
    const QString system = DateFormat::format(instant(), u"MMMdjmm", currentTimeZoneIdentifier(), english);
    // Without this, the comparisons below would also pass if both sides were empty.
    ASSERT_FALSE(system.isEmpty());
    for (const QString &zone : {QString(), QStringLiteral("Mars/Olympus_Mons"), QStringLiteral("not a zone")}) {
        SCOPED_TRACE(zone.toStdString());
        EXPECT_FALSE(DateFormat::isKnownTimeZone(zone));
        EXPECT_EQ(DateFormat::format(instant(), u"MMMdjmm", zone, english), system);
    }
    EXPECT_TRUE(DateFormat::isKnownTimeZone(QStringLiteral("Europe/Berlin")));
    EXPECT_TRUE(DateFormat::format(QDateTime(), u"MMMdjmm", QStringLiteral("UTC"), english).isEmpty());
}

TEST(DateFormatTest, ElapsedTimeInItsTwoLargestUnits)
{
    const QDateTime start(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case
    {
        qint64 seconds;
        const char *text;
    };
    // Units that are zero are skipped: 7205 seconds is 2 hr, 0 min, 5 sec and reads "2 hr, 5 sec".
    // Anything below the second unit shown is dropped, so 8105 loses its last 5 seconds. An end
    // before the start gives the same text as the reverse.
    const Case cases[] = {{0, "0 sec"},           {45, "45 sec"},         {135, "2 min, 15 sec"},
                          {120, "2 min"},         {8105, "2 hr, 15 min"}, {7205, "2 hr, 5 sec"},
                          {97200, "1 day, 3 hr"}, {-135, "2 min, 15 sec"}};
    for (const Case &c : cases)
        EXPECT_EQ(DateFormat::elapsed(start, start.addSecs(c.seconds), english), QString::fromUtf8(c.text))
            << c.seconds;
    // Units come from the locale.
    EXPECT_EQ(DateFormat::elapsed(start, start.addSecs(135), QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("2 Min., 15 Sek."));
    EXPECT_TRUE(DateFormat::elapsed(QDateTime(), start, english).isEmpty());
}

TEST(DateFormatTest, AFormatterKeptForManyInstantsWritesWhatFormatWould)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const DateFormat::Formatter formatter(u"yMMMMEEEEd", QStringLiteral("Asia/Tokyo"), german);
    for (int day = 0; day < 3; ++day) {
        // Sixteen hours later it is 01:00 UTC on the following date, 10:00 in Tokyo.
        const QDateTime at = instant().addDays(day).addSecs(16 * 3600);
        EXPECT_EQ(formatter.format(at), DateFormat::format(at, u"yMMMMEEEEd", QStringLiteral("Asia/Tokyo"), german));
    }
    // The loop only shows that both ways agree; this literal shows that what they agree on is
    // right.
    EXPECT_EQ(formatter.format(instant().addSecs(16 * 3600)), QStringLiteral("Montag, 15. Dezember 2025"))
        << "the next day already in Tokyo";
    EXPECT_TRUE(formatter.format(QDateTime()).isEmpty());
}

TEST(DateFormatTest, VeryShortWeekdayNamesStartWithSunday)
{
    // Index 0 is Sunday for French too, although the week there starts on Monday, so a caller with
    // another first weekday has to rotate the list.
    EXPECT_EQ(DateFormat::veryShortWeekdaySymbols(QLocale(QLocale::English, QLocale::UnitedStates)).join(u' '),
              QStringLiteral("S M T W T F S"));
    EXPECT_EQ(DateFormat::veryShortWeekdaySymbols(QLocale(QLocale::French, QLocale::France)).join(u' '),
              QStringLiteral("D L M M J V S"));
}
