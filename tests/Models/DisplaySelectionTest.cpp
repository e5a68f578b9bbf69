/*
 * Checks the JSON form of the display choice and of the displays listed in it, plus the texts of
 * the display errors. builtIn() and projector() feed fixtureSelection(), which serves both as the
 * expected result of decoding a stored fixture and as the intact record that other tests damage
 * one key at a time. Decoding is strict: apart from a display's UUID, a missing or mistyped key
 * fails the record. Encoding fails on numbers that JSON cannot hold.
 */
#include "Models/DisplaySelection.h"

#include "Models/DisplayError.h"
#include "TestSupport/RecordFixtures.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The display with every field filled, UUID included. Both display helpers initialise by position,
// so reordering the fields of DisplayInfo means reordering these values.
DisplayInfo builtIn()
{
    return {1,
            QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
            QStringLiteral("Built-in Display"),
            true,
            true,
            true,
            0,
            0,
            1512,
            982,
            2};
}

DisplayInfo projector()
{
    // The edge values are deliberate test data: the largest unsigned 32-bit id, no UUID, and an
    // origin that is negative and fractional.
    return {4294967295u, std::nullopt, QStringLiteral("Projector"), false, false, false, -1280.5, -720, 1280, 720, 1.5};
}

// Has to match Models/display-selection.json field by field, since the round-trip test compares
// the two. The requested UUID belongs to neither display, which fits the fallback flag and the
// projector being selected.
DisplaySelection fixtureSelection()
{
    DisplaySelection s;
    s.available = {builtIn(), projector()};
    s.selectedDisplayIDs = {4294967295u};
    s.mode = DisplayMode::Selected;
    s.requestedUUID = QStringLiteral("99999999-8888-4777-8666-555555555555");
    s.isFallback = true;
    s.status = QStringLiteral("The saved display is unavailable. Using Projector temporarily. The saved choice will "
                              "resume when it is available.");
    return s;
}

} // namespace

TEST(DisplaySelectionJson, NewRecordIsTheWaitingState)
{
    const DisplaySelection fresh;
    EXPECT_TRUE(fresh.available.isEmpty());
    EXPECT_TRUE(fresh.selectedDisplayIDs.isEmpty());
    EXPECT_EQ(fresh.mode, QStringLiteral("builtIn"));
    EXPECT_TRUE(fresh.requestedUUID.isEmpty());
    EXPECT_FALSE(fresh.isFallback);
    EXPECT_EQ(fresh.status, QStringLiteral("Waiting for display information."));

    const auto json = toJson(fresh);
    ASSERT_TRUE(json);
    // keys() returns sorted names, so the expected list is alphabetical. A new record already
    // writes all six.
    EXPECT_EQ(
        json->keys(),
        (QStringList{QStringLiteral("available"), QStringLiteral("isFallback"), QStringLiteral("mode"),
                     QStringLiteral("requestedUUID"), QStringLiteral("selectedDisplayIDs"), QStringLiteral("status")}));
    EXPECT_EQ(json->value(QStringLiteral("available")), QJsonArray());
    EXPECT_EQ(json->value(QStringLiteral("requestedUUID")), QStringLiteral(""));
}

TEST(DisplaySelectionJson, EmptyIDListsAreEqualWhetherOrNotTheyHoldStorage)
{
    // A list emptied after use keeps its storage; a fresh one has none.
    DisplaySelection emptied;
    emptied.selectedDisplayIDs = {1, 2};
    emptied.selectedDisplayIDs.clear();
    // Equality is asked in both directions, so that the list with storage and the one without each
    // take the left side.
    EXPECT_EQ(emptied, DisplaySelection());
    EXPECT_EQ(DisplaySelection(), emptied);

    DisplaySelection other;
    other.selectedDisplayIDs = {2, 1};
    emptied.selectedDisplayIDs = {1, 2};
    EXPECT_NE(emptied, other) << "the order of the displays counts";
}

TEST(DisplaySelectionJson, HandWrittenFixtureDecodesAndRoundTrips)
{
    const QJsonObject object = RecordFixtures::load("Models/display-selection.json");
    DisplaySelection decoded;
    Json::DecodeError error;
    // Stops here on failure, with the decoder's reason, because the rest works on the decoded
    // record.
    ASSERT_TRUE(fromJson(object, &decoded, &error)) << error.description().toStdString();
    EXPECT_EQ(decoded, fixtureSelection());

    const auto encoded = toJson(decoded);
    ASSERT_TRUE(encoded);
    // Only the UUID of a display without one is left out; unknown keys are not carried.
    const QJsonObject projectorJson = encoded->value(QStringLiteral("available")).toArray().at(1).toObject();
    EXPECT_FALSE(projectorJson.contains(QStringLiteral("uuid")));
    // A display has eleven fields; without the UUID ten keys remain.
    EXPECT_EQ(projectorJson.size(), 10);
    // The id is above the signed 32-bit range, so a conversion through int would damage it. A
    // double holds it exactly.
    EXPECT_EQ(projectorJson.value(QStringLiteral("id")).toDouble(), 4294967295.0);
    QJsonObject withoutExtra = object;
    withoutExtra.remove(QStringLiteral("extraKeyFromANewerBuild"));
    EXPECT_EQ(*encoded, withoutExtra);

    DisplaySelection back;
    ASSERT_TRUE(fromJson(*encoded, &back, &error)) << error.description().toStdString();
    EXPECT_EQ(back, decoded);

    // A null UUID reads as none.
    QJsonObject nullUUID = toJson(builtIn()).value();
    nullUUID.insert(QStringLiteral("uuid"), QJsonValue::Null);
    DisplayInfo info;
    ASSERT_TRUE(fromJson(nullUUID, &info, &error));
    EXPECT_FALSE(info.uuid);
}

TEST(DisplaySelectionJson, MissingOrMistypedKeysFailTheWholeRecord)
{
    const QJsonObject selection = toJson(fixtureSelection()).value();
    // Removes one key per round from an intact record, so the error can be expected to name
    // exactly that key.
    for (const QString &key : selection.keys()) {
        QJsonObject damaged = selection;
        damaged.remove(key);
        DisplaySelection out;
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(damaged, &out, &error)) << "without " << key.toStdString();
        EXPECT_EQ(error.kind, Json::DecodeError::Kind::KeyNotFound);
        EXPECT_EQ(error.key, key);
    }

    const QJsonObject info = toJson(builtIn()).value();
    for (const QString &key : info.keys()) {
        QJsonObject damaged = info;
        damaged.remove(key);
        DisplayInfo out;
        // Decoding may succeed for the UUID alone; the comparison demands success for that key and
        // failure for the others.
        EXPECT_EQ(fromJson(damaged, &out), key == QStringLiteral("uuid")) << "without " << key.toStdString();
    }

    struct Mistyped
    {
        const char *key;
        QJsonValue value;
    };
    // For the id, -1 lies below the range, 4294967296 is one past the largest 32-bit value and 1.5
    // is not whole. Numbers do not pass as booleans, nor strings as numbers.
    const Mistyped infoCases[] = {
        {"id", -1},
        {"id", 4294967296.0},
        {"id", 1.5},
        {"id", QStringLiteral("1")},
        {"uuid", 7},
        {"name", QJsonValue::Null},
        {"isMain", 1},
        {"canSelect", QStringLiteral("true")},
        {"x", QStringLiteral("0")},
        {"scale", QJsonValue::Null},
    };
    for (const Mistyped &c : infoCases) {
        QJsonObject damaged = info;
        damaged.insert(QLatin1StringView(c.key), c.value);
        DisplayInfo out;
        EXPECT_FALSE(fromJson(damaged, &out)) << c.key;
        // Nested in the selection it fails the selection as well.
        QJsonObject outer = selection;
        outer.insert(QStringLiteral("available"), QJsonArray{damaged});
        DisplaySelection outSelection;
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(outer, &outSelection, &error)) << c.key;
        // The error names the outer key, available, and not the key inside the display that was
        // actually wrong.
        EXPECT_EQ(error.key, QStringLiteral("available"));
    }

    const Mistyped selectionCases[] = {
        {"available", QJsonObject()},
        {"selectedDisplayIDs", QJsonArray{QStringLiteral("1")}},
        {"selectedDisplayIDs", QJsonArray{-2}},
        {"mode", QJsonValue::Null},
        {"requestedUUID", 0},
        {"isFallback", QStringLiteral("false")},
        {"status", QJsonArray()},
    };
    for (const Mistyped &c : selectionCases) {
        QJsonObject damaged = selection;
        damaged.insert(QLatin1StringView(c.key), c.value);
        DisplaySelection out = fixtureSelection();
        // A marker no input contains: if it is still there afterwards, the failed decode did not
        // write the status.
        out.status = QStringLiteral("untouched");
        EXPECT_FALSE(fromJson(damaged, &out)) << c.key;
        EXPECT_EQ(out.status, QStringLiteral("untouched")) << c.key;
    }
}

TEST(DisplaySelectionJson, NonFiniteGeometryFailsTheEncoding)
{
    // JSON has no notation for NaN or infinity, so encoding has to fail instead of writing a
    // substitute.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        DisplaySelection selection = fixtureSelection();
        selection.available[1].scale = bad;
        Json::EncodeError error;
        EXPECT_FALSE(toJson(selection, &error));
        // The same error object serves both encodings, so each failure must overwrite the key:
        // available when the display is nested, width when it is encoded alone.
        EXPECT_EQ(error.key, QStringLiteral("available"));
        DisplayInfo info = builtIn();
        info.width = bad;
        EXPECT_FALSE(toJson(info, &error));
        EXPECT_EQ(error.key, QStringLiteral("width"));
    }
}

TEST(DisplayErrorTest, DescriptionsAreTheUserFacingTexts)
{
    EXPECT_EQ(DisplayError::invalidChoice().errorDescription(),
              QStringLiteral("Choose a display mode or an available display."));
    EXPECT_EQ(DisplayError::unavailable().errorDescription(),
              QStringLiteral("The selected display is no longer available. Choose an available display or a display "
                             "mode."));
    // The message passed in is shown unchanged, and it takes part in equality, as the next check
    // shows.
    EXPECT_EQ(DisplayError::saveFailed(QStringLiteral("Preferences could not be saved.")).errorDescription(),
              QStringLiteral("Preferences could not be saved."));
    EXPECT_NE(DisplayError::saveFailed(QStringLiteral("a")), DisplayError::saveFailed(QStringLiteral("b")));
}
