#include "Platform/Linux/EdsZoneLookup.h"

#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QByteArray>

#include <gtest/gtest.h>

// A zone a calendar carries is outside input: libical works out each of its changes of offset up
// to the year it is asked about, so one that changes every hour since 1601 would cost minutes.

namespace {

QByteArray zoneText(const QByteArray &observances)
{
    return "BEGIN:VTIMEZONE\r\nTZID:Custom\r\n" + observances + "END:VTIMEZONE\r\n";
}

QByteArray observance(const char *kind, const char *start, const QByteArray &extra)
{
    return QByteArray("BEGIN:") + kind + "\r\nDTSTART:" + start + "\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        + extra + "END:" + kind + "\r\n";
}

bool bounded(const QByteArray &text)
{
    EdsObject<ICalComponent> component{i_cal_component_new_from_string(text.constData())};
    EXPECT_TRUE(component);
    EdsObject<ICalTimezone> zone{i_cal_timezone_new()};
    EXPECT_TRUE(i_cal_timezone_set_component(zone.get(), component.get()));
    return EdsZoneLookup::bounded(zone.get());
}

} // namespace

TEST(EdsZoneLookupTest, OnlyZonesThatChangeYearlyAndListFewChangesAreUsed)
{
    QByteArray manyDates;
    for (int i = 0; i < 1'100; ++i)
        manyDates += "RDATE:" + QByteArray::number(1900 + i / 12) + (i % 12 < 9 ? "0" : "")
            + QByteArray::number(i % 12 + 1) + "01T020000\r\n";
    const struct
    {
        const char *name;
        QByteArray zone;
        bool used;
    } cases[] = {
        {"yearly since 1601, as Outlook writes it",
         zoneText(observance("STANDARD", "16011028T030000", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n")
                  + observance("DAYLIGHT", "16010325T020000", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n")),
         true},
        {"a few dates", zoneText(observance("STANDARD", "19700101T000000", "RDATE:19800101T000000\r\n")), true},
        {"hourly since 1601", zoneText(observance("STANDARD", "16010101T000000", "RRULE:FREQ=HOURLY\r\n")), false},
        {"every minute since 2020", zoneText(observance("DAYLIGHT", "20200101T000000", "RRULE:FREQ=MINUTELY\r\n")),
         false},
        {"daily", zoneText(observance("STANDARD", "20200101T000000", "RRULE:FREQ=DAILY\r\n")), false},
        {"more dates than any zone's history", zoneText(observance("STANDARD", "19000101T000000", manyDates)), false},
    };
    for (const auto &each : cases)
        EXPECT_EQ(bounded(each.zone), each.used) << each.name;
}

TEST(EdsZoneLookupTest, ARefusedZoneLeavesItsEventsAtTheOffsetItLastChangedTo)
{
    // More changes than any real zone, the last of them to three hours east of UTC: the zone is
    // refused, and what stands in keeps that offset instead of the calendar's own zone.
    QByteArray changes;
    for (int i = 0; i < 1'100; ++i)
        changes += "RDATE:" + QByteArray::number(1900 + i / 12) + (i % 12 < 9 ? "0" : "")
            + QByteArray::number(i % 12 + 1) + "01T020000\r\n";
    const QByteArray text = zoneText(observance("STANDARD", "19000101T000000", changes)
                                     + "BEGIN:DAYLIGHT\r\nDTSTART:19950101T000000\r\nTZOFFSETFROM:+0200\r\n"
                                       "TZOFFSETTO:+0300\r\nEND:DAYLIGHT\r\n");
    EdsObject<ICalComponent> component{i_cal_component_new_from_string(text.constData())};
    EdsObject<ICalTimezone> zone{i_cal_timezone_new()};
    ASSERT_TRUE(i_cal_timezone_set_component(zone.get(), component.get()));
    EXPECT_FALSE(EdsZoneLookup::bounded(zone.get()));
    EdsObject<ICalTimezone> standIn{EdsZoneLookup::fixedStandIn(zone.get())};
    ASSERT_TRUE(standIn);
    EXPECT_TRUE(EdsZoneLookup::bounded(standIn.get()));
    EdsObject<ICalTime> nine{i_cal_time_new_from_string("20261201T090000")};
    EXPECT_EQ(qint64(i_cal_time_as_timet_with_zone(nine.get(), standIn.get())), qint64(1'796'115'600 - 3 * 3600));

    // A zone that states no offset has nothing to stand in with.
    const QByteArray empty = zoneText("");
    EdsObject<ICalComponent> bare{i_cal_component_new_from_string(empty.constData())};
    EdsObject<ICalTimezone> none{i_cal_timezone_new()};
    i_cal_timezone_set_component(none.get(), bare.get());
    EXPECT_EQ(EdsZoneLookup::fixedStandIn(none.get()), nullptr);
}
