/*
 * Checks how the calendar, tray, timer and notification records go to JSON and back, and how a
 * timer works out its remaining time. The full... builders give records with known values. The
 * tests encode them, take away or spoil one key at a time, and expect the decoder to name that key
 * and the kind of error. Round trips go through real bytes, and a stored fixture checks the
 * decoder against JSON that the encoder did not write. Times are fixed, except where the defaults
 * of a new record are the subject.
 */
#include "Models/ActivityModels.h"

#include "TestSupport/NonFinite.h"
#include "TestSupport/RecordFixtures.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using RecordFixtures::utc;

namespace {

// The fixed present of the timer tests. End dates are set relative to it, so no result depends on
// when the tests run.
const QDateTime Now = utc(2024, 3, 14, 9, 0);

// The identifier is fixed, so two calls give equal records. The quarter second in the end date and
// the space in the link are there to be lost if the encoding rounds times or mishandles URLs.
CalendarEvent fullEvent()
{
    CalendarEvent e;
    e.id = QStringLiteral("event-1");
    e.title = QStringLiteral("Design review");
    e.start = utc(2024, 3, 14, 9, 30);
    e.end = utc(2024, 3, 14, 10, 15, 0, 250);
    e.calendarName = QStringLiteral("Work");
    e.colorHex = QStringLiteral("#FF9500");
    e.location = QStringLiteral("Room 2");
    e.meetingURL = QUrl(QStringLiteral("https://meet.example.com/a b?q=1"));
    e.timeZoneIdentifier = QStringLiteral("America/New_York");
    e.isAllDay = true;
    e.calendarIdentifier = QStringLiteral("cal-1");
    return e;
}

// The name differs from the last part of the URL, so a decoder that derived it again instead of
// reading it would be caught. The id is left to its default, which is new for each record: two
// calls never compare equal.
TrayFile fullTrayFile()
{
    TrayFile f;
    f.url = QUrl::fromLocalFile(QStringLiteral("/home/ada/Plans 2024.key"));
    f.name = QStringLiteral("Plans");
    // The length is given because the first byte is zero, which would otherwise end the string and
    // leave the data empty.
    f.bookmarkData = QByteArray("\x00\xffmark", 6);
    f.isAvailable = false;
    f.accessError = QStringLiteral("Gone.");
    return f;
}

// The end date lies 42.5 seconds after Now, in agreement with the stored remaining time.
TimerState fullTimer()
{
    TimerState t;
    t.running = true;
    t.remaining = 42.5;
    t.duration = 120;
    t.endsAt = utc(2024, 3, 14, 9, 0, 42, 500);
    t.notificationIdentifier = QStringLiteral("Tessaryn.timer.X");
    return t;
}

Notification fullNotification()
{
    Notification n;
    n.title = QStringLiteral("Hello");
    n.body = QStringLiteral("Body\nwith a line break");
    n.date = utc(2024, 3, 14, 8, 59, 59, 999);
    n.source = QStringLiteral("Mail");
    n.sourceIcon = QStringLiteral("mail-client");
    return n;
}

// Encodes, serializes, parses and decodes a record. It uses EXPECT throughout because ASSERT
// cannot be used in a function that returns a value. A failed encoding therefore goes on with an
// empty object, and the decoding error is reported as well.
template<class T> T roundTrip(const T &record)
{
    const auto json = toJson(record);
    EXPECT_TRUE(json.has_value());
    // Through bytes, as the files hold them.
    const QJsonObject reread = QJsonDocument::fromJson(Json::compact(json.value_or(QJsonObject()))).object();
    T back;
    Json::DecodeError error;
    EXPECT_TRUE(fromJson(reread, &back, &error)) << error.description().toStdString();
    return back;
}

// Passes only if decoding fails for the stated reason. Checking the key and the kind as well as
// the failure keeps a record that is broken in some other way from passing.
template<class T> void expectDecodeFailure(const QJsonObject &json, const char *key, Json::DecodeError::Kind kind)
{
    T out;
    Json::DecodeError error;
    EXPECT_FALSE(fromJson(json, &out, &error)) << key;
    EXPECT_EQ(error.key, QLatin1StringView(key));
    EXPECT_EQ(error.kind, kind) << key;
}

} // namespace

TEST(TimerStateTest, RemainingFollowsTheFourSteps)
{
    struct Case
    {
        const char *what;
        bool running;
        double remaining;
        double duration;
        // Milliseconds from Now to the end date, negative for one that has passed; without a value
        // the timer gets no end date.
        std::optional<qint64> endsInMs;
        double expected;
    };
    // The rows fix the order of the rules. A duration that is not finite or not above zero gives 0
    // whatever else is set. A running timer with an end date counts down to it: 30'500 ms ahead
    // gives 30.5 seconds. Otherwise the stored remaining time is used, and a value that is not
    // finite gives 0. The result stays between 0 and the duration, so 90 of 60 seconds reads as
    // 60.
    const Case cases[] = {
        {"end date ahead beyond the duration is capped", true, 0, 60, 90'000, 60},
        {"end date ahead within the duration", true, 0, 60, 30'500, 30.5},
        {"end date rules over stored remaining", true, 50, 60, 10'000, 10},
        {"end date passed", true, 20, 60, -5'000, 0},
        {"end date exactly now", true, 20, 60, 0, 0},
        {"running without end date uses stored remaining", true, 45, 60, std::nullopt, 45},
        {"running without end date is capped by duration", true, 90, 60, std::nullopt, 60},
        {"stopped ignores its end date", false, 12, 60, 30'000, 12},
        {"negative remaining", false, -5, 60, std::nullopt, 0},
        {"remaining not a number", false, NaN, 60, std::nullopt, 0},
        {"infinite remaining is not capped to the duration", false, Inf, 60, std::nullopt, 0},
        {"infinite duration", false, 10, Inf, std::nullopt, 0},
        {"duration not a number", true, 0, NaN, 30'000, 0},
        {"negative duration", false, 10, -3, std::nullopt, 0},
        {"zero duration", true, 0, 0, 30'000, 0},
    };
    for (const Case &c : cases) {
        TimerState timer;
        timer.running = c.running;
        timer.remaining = c.remaining;
        timer.duration = c.duration;
        if (c.endsInMs)
            timer.endsAt = Now.addMSecs(*c.endsInMs);
        // EXPECT_DOUBLE_EQ fails on a result that is not a number, so the NaN rows prove that none
        // leaks through.
        EXPECT_DOUBLE_EQ(timer.remainingAt(Now), c.expected) << c.what;
        // The snapshot has to agree with remainingAt in every row.
        EXPECT_DOUBLE_EQ(timer.snapshot(Now).remaining, c.expected) << c.what;
    }
}

TEST(TimerStateTest, SnapshotChangesOnlyRemaining)
{
    TimerState timer = fullTimer();
    // Thirty seconds past its end, the stored 42.5 seconds must become 0, so the snapshot has
    // something to change.
    timer.endsAt = Now.addSecs(-30);
    const TimerState snap = timer.snapshot(Now);
    EXPECT_DOUBLE_EQ(snap.remaining, 0);
    EXPECT_TRUE(snap.running); // a finished countdown still reads as running until its owner stops it
    // Comparing with a copy that differs in this one field catches a snapshot that also clears the
    // end date or stops the timer.
    TimerState expected = timer;
    expected.remaining = 0;
    EXPECT_EQ(snap, expected);
}

TEST(TimerStateTest, EveryKeyMayBeMissingButNotMistyped)
{
    TimerState timer;
    ASSERT_TRUE(fromJson(QJsonObject(), &timer));
    EXPECT_EQ(timer, TimerState());
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(timer.remaining, 0);
    EXPECT_EQ(timer.duration, 0);

    // A null end date reads as an absent one, and a key that is given does not make the others
    // required.
    ASSERT_TRUE(
        fromJson(QJsonObject{{QStringLiteral("duration"), 90}, {QStringLiteral("endsAt"), QJsonValue::Null}}, &timer));
    EXPECT_EQ(timer.duration, 90);
    EXPECT_FALSE(timer.endsAt.has_value());
    EXPECT_FALSE(timer.running);

    using Kind = Json::DecodeError::Kind;
    // Text is not converted: "true" is no boolean and "5" no number.
    expectDecodeFailure<TimerState>(QJsonObject{{QStringLiteral("running"), QStringLiteral("true")}}, "running",
                                    Kind::TypeMismatch);
    expectDecodeFailure<TimerState>(QJsonObject{{QStringLiteral("remaining"), QStringLiteral("5")}}, "remaining",
                                    Kind::TypeMismatch);
    expectDecodeFailure<TimerState>(QJsonObject{{QStringLiteral("endsAt"), QStringLiteral("2024")}}, "endsAt",
                                    Kind::TypeMismatch);
    expectDecodeFailure<TimerState>(QJsonObject{{QStringLiteral("notificationIdentifier"), 7}},
                                    "notificationIdentifier", Kind::TypeMismatch);
}

TEST(TimerStateTest, EncodingOmitsAbsentOptionalsAndRefusesNonFiniteNumbers)
{
    TimerState timer;
    timer.duration = 60;
    const auto json = toJson(timer);
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->contains(QStringLiteral("endsAt")));
    EXPECT_FALSE(json->contains(QStringLiteral("notificationIdentifier")));
    // Only absent optionals are left out; a plain field is written even when it holds its default.
    EXPECT_EQ(json->value(QStringLiteral("running")), QJsonValue(false));

    // JSON has no way to write NaN, so the encoder must refuse the whole record and name the
    // field.
    timer.remaining = NaN;
    Json::EncodeError error;
    EXPECT_FALSE(toJson(timer, &error));
    EXPECT_EQ(error.key, QStringLiteral("remaining"));
}

TEST(TrayFileTest, MissingKeysTakeTheirDefaults)
{
    // The same object is decoded twice to show that the missing id is made anew each time and not
    // derived from the URL.
    const QJsonObject onlyURL{{QStringLiteral("url"), QStringLiteral("file:///tmp/Report%20Q1.pdf")}};
    TrayFile first;
    TrayFile second;
    ASSERT_TRUE(fromJson(onlyURL, &first));
    ASSERT_TRUE(fromJson(onlyURL, &second));
    EXPECT_EQ(first.url, QUrl::fromLocalFile(QStringLiteral("/tmp/Report Q1.pdf")));
    EXPECT_EQ(first.name, QStringLiteral("Report Q1.pdf"));
    EXPECT_TRUE(first.isAvailable);
    EXPECT_FALSE(first.bookmarkData.has_value());
    EXPECT_FALSE(first.accessError.has_value());
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id); // each entry gets its own identity

    // A present name, even an empty one, is kept.
    TrayFile named;
    ASSERT_TRUE(fromJson(
        QJsonObject{{QStringLiteral("url"), QStringLiteral("file:///tmp/a.txt")}, {QStringLiteral("name"), QString()}},
        &named));
    EXPECT_EQ(named.name, QString());
}

TEST(TrayFileTest, NameFromURLIsItsLastPathComponent)
{
    struct Case
    {
        const char *url;
        const char *name;
    };
    // Percent escapes are decoded, trailing slashes are dropped and the query does not count. The
    // root has no last component and gives "/", while a URL without a path gives an empty name.
    const Case cases[] = {
        {"file:///tmp/Report%20Q1.pdf", "Report Q1.pdf"},
        {"file:///Users/ada/Caf%C3%A9", "Café"},
        {"file:///Users/ada/Projects/", "Projects"},
        {"file:///Users/ada/Projects//", "Projects"},
        {"file:///", "/"},
        {"https://example.com/files/slides.pdf?dl=1", "slides.pdf"},
        {"https://example.com", ""},
    };
    for (const Case &c : cases) {
        TrayFile file;
        // Only the URL is given, so the name has to come from it.
        ASSERT_TRUE(fromJson(QJsonObject{{QStringLiteral("url"), QString::fromUtf8(c.url)}}, &file)) << c.url;
        EXPECT_EQ(file.name, QString::fromUtf8(c.name)) << c.url;
    }
}

TEST(TrayFileTest, URLIsRequiredAndMistypedKeysFail)
{
    using Kind = Json::DecodeError::Kind;
    // Starting from a complete record leaves the one key changed below as the only possible cause
    // of the failure.
    const QJsonObject base = *toJson(fullTrayFile());
    struct Case
    {
        const char *key;
        QJsonValue value;
        // When set, the key is taken out and the value above is ignored.
        bool remove;
        Kind kind;
    };
    // An empty URL is present but unusable, so it counts as mistyped and not as missing. A null
    // name fails too, although a missing one is filled in from the URL.
    const Case cases[] = {
        {"url", {}, true, Kind::KeyNotFound},
        {"url", QJsonValue(QString()), false, Kind::TypeMismatch},
        {"url", QJsonValue(3), false, Kind::TypeMismatch},
        {"isAvailable", QJsonValue(QStringLiteral("yes")), false, Kind::TypeMismatch},
        {"id", QJsonValue(QStringLiteral("not-a-uuid")), false, Kind::TypeMismatch},
        {"name", QJsonValue(QJsonValue::Null), false, Kind::TypeMismatch},
        {"bookmarkData", QJsonValue(QStringLiteral("not base64!")), false, Kind::TypeMismatch},
        {"accessError", QJsonValue(false), false, Kind::TypeMismatch},
    };
    for (const Case &c : cases) {
        QJsonObject broken = base;
        if (c.remove)
            broken.remove(QLatin1StringView(c.key));
        else
            broken.insert(QLatin1StringView(c.key), c.value);
        expectDecodeFailure<TrayFile>(broken, c.key, c.kind);
    }
}

TEST(TrayFileTest, EncodingWritesURLsAbsoluteAndBytesAsBase64)
{
    TrayFile file = fullTrayFile();
    QJsonObject json = *toJson(file);
    EXPECT_EQ(json.value(QStringLiteral("url")).toString(), QStringLiteral("file:///home/ada/Plans%202024.key"));
    // The six bytes 00 FF 6D 61 72 6B in base64: the first three give "AP9t", the last three
    // "YXJr".
    EXPECT_EQ(json.value(QStringLiteral("bookmarkData")).toString(), QStringLiteral("AP9tYXJr"));
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), Json::uuidText(file.id));
    // Holds the text to upper case on its own, since the comparison above would follow uuidText if
    // that changed.
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), json.value(QStringLiteral("id")).toString().toUpper());

    file.bookmarkData.reset();
    file.accessError.reset();
    json = *toJson(file);
    EXPECT_FALSE(json.contains(QStringLiteral("bookmarkData")));
    EXPECT_FALSE(json.contains(QStringLiteral("accessError")));
}

TEST(CalendarEventTest, OnlyTheMeetingLinkMayBeMissing)
{
    const QJsonObject base = *toJson(fullEvent());
    QJsonObject withoutLink = base;
    withoutLink.remove(QStringLiteral("meetingURL"));
    CalendarEvent event;
    ASSERT_TRUE(fromJson(withoutLink, &event));
    EXPECT_FALSE(event.meetingURL.has_value());
    EXPECT_EQ(event.title, QStringLiteral("Design review"));

    using Kind = Json::DecodeError::Kind;
    // One key is removed at a time from a fresh copy, so each is shown to be required by itself.
    for (const char *key : {"id", "title", "start", "end", "calendarName", "colorHex", "location", "timeZoneIdentifier",
                            "isAllDay", "calendarIdentifier"}) {
        QJsonObject broken = base;
        broken.remove(QLatin1StringView(key));
        expectDecodeFailure<CalendarEvent>(broken, key, Kind::KeyNotFound);
    }
    QJsonObject broken = base;
    // The number 1 is not taken for true.
    broken.insert(QStringLiteral("isAllDay"), 1);
    expectDecodeFailure<CalendarEvent>(broken, "isAllDay", Kind::TypeMismatch);
    // Starts again from the intact record; otherwise the wrong isAllDay would still be there and
    // could be the error reported.
    broken = base;
    broken.insert(QStringLiteral("meetingURL"), QJsonArray());
    // Being optional does not excuse a wrong type: the link may be absent but not an array.
    expectDecodeFailure<CalendarEvent>(broken, "meetingURL", Kind::TypeMismatch);
}

TEST(CalendarEventTest, NewEventTakesTheCurrentTimeZone)
{
    const CalendarEvent event;
    EXPECT_EQ(event.timeZoneIdentifier, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    // The identifier must also be one Qt can turn back into a time zone.
    EXPECT_TRUE(QTimeZone(event.timeZoneIdentifier.toUtf8()).isValid());
    EXPECT_FALSE(event.meetingURL.has_value());
}

TEST(NotificationTest, NewRecordsGetFreshIdentityAndDate)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Notification a;
    const Notification b;
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
    // The date must fall between a reading before the records were made and one after. The bounds
    // are inclusive because all of it can happen within one millisecond.
    EXPECT_GE(a.date, before);
    EXPECT_LE(a.date, QDateTime::currentDateTimeUtc());

    using Kind = Json::DecodeError::Kind;
    const QJsonObject base = *toJson(fullNotification());
    // The icon is not among the required keys checked here.
    for (const char *key : {"id", "title", "body", "date", "source"}) {
        QJsonObject broken = base;
        broken.remove(QLatin1StringView(key));
        expectDecodeFailure<Notification>(broken, key, Kind::KeyNotFound);
    }
    QJsonObject broken = base;
    // A date written as text is refused even when the text is all digits.
    broken.insert(QStringLiteral("date"), QStringLiteral("732110400"));
    expectDecodeFailure<Notification>(broken, "date", Kind::TypeMismatch);
}

TEST(ActivityModelsTest, EveryRecordRoundTrips)
{
    // Two separate calls can be compared here because the event's identifier is fixed.
    EXPECT_EQ(roundTrip(fullEvent()), fullEvent());
    CalendarEvent bareEvent = fullEvent();
    bareEvent.meetingURL.reset();
    EXPECT_EQ(roundTrip(bareEvent), bareEvent);

    // Kept in a variable because each call makes a new id; the notification below is kept for the
    // same reason.
    const TrayFile file = fullTrayFile();
    EXPECT_EQ(roundTrip(file), file);
    TrayFile bareFile;
    bareFile.url = QUrl(QStringLiteral("file:///tmp/x"));
    EXPECT_EQ(roundTrip(bareFile), bareFile);

    EXPECT_EQ(roundTrip(fullTimer()), fullTimer());
    EXPECT_EQ(roundTrip(TimerState()), TimerState());

    const Notification notification = fullNotification();
    EXPECT_EQ(roundTrip(notification), notification);
}

// A round trip cannot notice a key or format that the encoder and decoder both have wrong. Fixed
// input with known values can.
TEST(ActivityModelsTest, DecodesAHandWrittenFile)
{
    const QJsonObject root = RecordFixtures::load("Models/activity-records.json");

    CalendarEvent event;
    Json::DecodeError error;
    ASSERT_TRUE(fromJson(root.value(QStringLiteral("event")).toObject(), &event, &error))
        << error.description().toStdString();
    // Comparing whole records checks every field that equality covers in one step.
    CalendarEvent expectedEvent;
    expectedEvent.id = QStringLiteral("A1B2C3D4:standup-2024-03-14");
    expectedEvent.title = QStringLiteral("Team stand-up");
    expectedEvent.start = utc(2024, 3, 14, 9, 30);
    expectedEvent.end = utc(2024, 3, 14, 10, 15);
    expectedEvent.calendarName = QStringLiteral("Work");
    expectedEvent.colorHex = QStringLiteral("#1BADF8");
    expectedEvent.location = QStringLiteral("Room 4.12");
    expectedEvent.meetingURL = QUrl(QStringLiteral("https://meet.example.com/abc-defg-hij?pwd=x%20y"));
    expectedEvent.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    expectedEvent.isAllDay = false;
    expectedEvent.calendarIdentifier = QStringLiteral("7F1E0C2A-work");
    EXPECT_EQ(event, expectedEvent);

    const QJsonArray tray = root.value(QStringLiteral("tray")).toArray();
    // Stops the test here if the array is missing or has another length, so the entries below are
    // not read from nothing.
    ASSERT_EQ(tray.size(), 2);
    TrayFile stored;
    ASSERT_TRUE(fromJson(tray.at(0).toObject(), &stored));
    EXPECT_EQ(Json::uuidText(stored.id), QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    EXPECT_EQ(stored.url.toLocalFile(), QStringLiteral("/Users/ada/Documents/Quarterly Report.pdf"));
    EXPECT_EQ(stored.name, QStringLiteral("Quarterly Report.pdf"));
    // The explicit length of 8 keeps the three zero bytes at the end in the comparison.
    EXPECT_EQ(stored.bookmarkData, QByteArray("book0\0\0\0", 8));
    EXPECT_FALSE(stored.isAvailable);
    EXPECT_EQ(stored.accessError, QStringLiteral("The file was moved or deleted."));
    // Written back, the identity is upper case.
    EXPECT_EQ(toJson(stored)->value(QStringLiteral("id")).toString(),
              QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));

    TrayFile minimal;
    ASSERT_TRUE(fromJson(tray.at(1).toObject(), &minimal));
    EXPECT_EQ(minimal.name, QStringLiteral("Café menu.txt"));
    EXPECT_TRUE(minimal.isAvailable);
    EXPECT_FALSE(minimal.id.isNull());

    TimerState timer;
    ASSERT_TRUE(fromJson(root.value(QStringLiteral("timer")).toObject(), &timer));
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(timer.remaining, 0); // missing key
    EXPECT_EQ(timer.duration, 300);
    EXPECT_EQ(timer.endsAt, utc(2024, 3, 14, 9, 5, 30, 500));
    EXPECT_EQ(timer.notificationIdentifier, QStringLiteral("Tessaryn.timer.6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    // From 9:04:00 to the end date at 9:05:30.500 is 90.5 seconds, below the duration of 300, so
    // nothing is capped. The remaining time of 0 plays no part while the timer runs with an end
    // date.
    EXPECT_DOUBLE_EQ(timer.remainingAt(utc(2024, 3, 14, 9, 4, 0)), 90.5);

    Notification notification;
    ASSERT_TRUE(fromJson(root.value(QStringLiteral("notification")).toObject(), &notification));
    EXPECT_EQ(Json::uuidText(notification.id), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(notification.title, QStringLiteral("Build finished"));
    EXPECT_EQ(notification.body, QStringLiteral("All 15 tests passed."));
    EXPECT_EQ(notification.date, utc(2024, 3, 14, 12, 0));
    EXPECT_EQ(notification.source, QStringLiteral("Link"));
}
