/*
 * Pins down the JSON form of the travel record and its travel mode: which texts decode, which keys
 * may be absent and which error a bad record reports. The record test fills in one record, encodes
 * it and derives its damaged variants from that JSON, so a fault in encoding shows up in the later
 * checks too. The last test decodes a fixture written by hand, which catches a change made alike
 * in encoder and decoder that a round trip would not notice.
 */
#include "Models/TravelState.h"

#include "TestSupport/RecordFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using RecordFixtures::utc;

TEST(TravelModeTest, RawTextsAreTheCaseNamesOnly)
{
    ASSERT_EQ(allTravelModes.size(), 2u);
    EXPECT_EQ(allTravelModes[0], TravelMode::automobile);
    EXPECT_EQ(allTravelModes[1], TravelMode::walking);
    EXPECT_EQ(toString(TravelMode::automobile), QStringLiteral("automobile"));
    EXPECT_EQ(toString(TravelMode::walking), QStringLiteral("walking"));

    TravelMode mode = TravelMode::automobile;
    ASSERT_TRUE(Json::decodeValue(QJsonValue(QStringLiteral("walking")), &mode, nullptr));
    EXPECT_EQ(mode, TravelMode::walking);
    ASSERT_TRUE(Json::decodeValue(QJsonValue(QStringLiteral("automobile")), &mode, nullptr));
    EXPECT_EQ(mode, TravelMode::automobile);

    // Near misses of the valid texts, then values that are not strings. The number 0 would pass as
    // automobile if decoding went by position.
    const QJsonValue rejected[] = {QJsonValue(QStringLiteral("Walking")),
                                   QJsonValue(QStringLiteral("walking ")),
                                   QJsonValue(QStringLiteral("transit")),
                                   QJsonValue(QString()),
                                   QJsonValue(0),
                                   QJsonValue(QJsonValue::Null)};
    for (const QJsonValue &value : rejected) {
        // Reset first, so that the check after the refused decode shows the output was left
        // untouched.
        mode = TravelMode::automobile;
        EXPECT_FALSE(Json::decodeValue(value, &mode, nullptr)) << value.toString().toStdString();
        EXPECT_EQ(mode, TravelMode::automobile);
    }

    QJsonValue encoded;
    ASSERT_TRUE(Json::encodeValue(TravelMode::walking, &encoded));
    EXPECT_EQ(encoded, QJsonValue(QStringLiteral("walking")));
}

TEST(TravelStateTest, DatesAreOptionalAndEverythingElseRequired)
{
    TravelState full;
    full.enabled = true;
    full.available = true;
    full.eventTitle = QStringLiteral("Lunch");
    full.destination = QStringLiteral("Main St 1");
    full.travelSeconds = 845.5;
    full.leaveAt = utc(2024, 3, 14, 11, 40);
    full.source = QStringLiteral("OpenStreetMap");
    full.updatedAt = utc(2024, 3, 14, 11, 0, 0, 1);
    const QJsonObject base = *toJson(full);

    TravelState back;
    // Going through compact text rather than the object alone also covers what writing and parsing
    // do to 845.5 and the dates.
    ASSERT_TRUE(fromJson(QJsonDocument::fromJson(Json::compact(base)).object(), &back));
    EXPECT_EQ(back, full);
    // The output still holds the full record here, so equality with a new one shows that decoding
    // clears dates the JSON leaves out.
    ASSERT_TRUE(fromJson(*toJson(TravelState()), &back));
    EXPECT_EQ(back, TravelState());
    EXPECT_FALSE(toJson(TravelState())->contains(QStringLiteral("leaveAt")));

    QJsonObject undated = base;
    undated.remove(QStringLiteral("leaveAt"));
    undated.remove(QStringLiteral("updatedAt"));
    ASSERT_TRUE(fromJson(undated, &back));
    EXPECT_FALSE(back.leaveAt || back.updatedAt);
    EXPECT_EQ(back.source, QStringLiteral("OpenStreetMap"));

    for (const char *key : {"enabled", "available", "eventTitle", "destination", "travelSeconds", "source"}) {
        QJsonObject broken = base;
        broken.remove(QLatin1StringView(key));
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(broken, &back, &error)) << key;
        EXPECT_EQ(error.key, QLatin1StringView(key));
        EXPECT_EQ(error.kind, Json::DecodeError::Kind::KeyNotFound) << key;
    }
    QJsonObject broken = base;
    // Text that looks like a number is refused, not converted.
    broken.insert(QStringLiteral("travelSeconds"), QStringLiteral("845"));
    EXPECT_FALSE(fromJson(broken, &back));

    // JSON has no way to write infinity, so encoding has to fail and name the field.
    full.travelSeconds = std::numeric_limits<double>::infinity();
    Json::EncodeError error;
    EXPECT_FALSE(toJson(full, &error));
    EXPECT_EQ(error.key, QStringLiteral("travelSeconds"));
}

TEST(TravelStateTest, DecodesAHandWrittenFile)
{
    TravelState state;
    ASSERT_TRUE(fromJson(RecordFixtures::load("Models/travel-state.json"), &state));
    TravelState expected;
    expected.enabled = true;
    expected.available = true;
    expected.eventTitle = QStringLiteral("Dentist");
    expected.destination = QStringLiteral("Rua Augusta 10, Lisbon");
    expected.travelSeconds = 1260;
    expected.leaveAt = utc(2024, 3, 14, 9, 30);
    expected.source = QStringLiteral("OpenStreetMap");
    expected.updatedAt = utc(2024, 3, 14, 9, 5, 30);
    EXPECT_EQ(state, expected);
}
