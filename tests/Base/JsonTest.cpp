/*
 * Checks a JSON codec for records against small types defined here. A record lists its fields once
 * in visitFields, and both encoding and decoding walk that list, so the keys agree both ways.
 * Dates are written as seconds since 2001, or as ISO 8601 texts when that style is asked for,
 * while UUIDs and bytes have strict text forms. A failed decoding or checked encoding names the
 * top-level key at fault. Other tests take the helpers for integers, dates, UUIDs and Base64 to
 * the edges of what they accept.
 */
#include "Base/Json.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace {

enum class Shade { light, dark };
// The enum field goes through this pair of functions: Shade::dark is written as "dark" and read
// back by fromString, which refuses "Dark".
QString toString(Shade s) { return s == Shade::light ? QStringLiteral("light") : QStringLiteral("dark"); }
bool fromString(QStringView text, Shade *out)
{
    if (text == u"light") {
        *out = Shade::light;
        return true;
    }
    if (text == u"dark") {
        *out = Shade::dark;
        return true;
    }
    return false;
}

struct Inner
{
    double level = 0;
    bool operator==(const Inner &) const = default;
};
// Takes the record by non-const reference, since the same function serves a visitor that writes
// into the fields.
template<class V> void visitFields(Inner &r, V &v) { v.field(QLatin1StringView("level"), r.level); }

struct Sample
{
    QString name;
    bool on = false;
    int count = 0;
    Shade shade = Shade::light;
    QDateTime at;
    std::optional<QDateTime> until;
    std::optional<double> value;
    QUuid id;
    QByteArray bytes;
    QList<Inner> inners;
    QString withDefault = QStringLiteral("fallback");
    bool operator==(const Sample &) const = default;
};
template<class V> void visitFields(Sample &r, V &v)
{
    using namespace Json;
    v.field(QLatin1StringView("name"), r.name);
    v.field(QLatin1StringView("on"), r.on);
    v.field(QLatin1StringView("count"), r.count);
    v.field(QLatin1StringView("shade"), r.shade);
    v.field(QLatin1StringView("at"), r.at, Date);
    v.field(QLatin1StringView("until"), r.until, Date);
    v.field(QLatin1StringView("value"), r.value);
    v.field(QLatin1StringView("id"), r.id);
    v.field(QLatin1StringView("bytes"), r.bytes);
    v.field(QLatin1StringView("inners"), r.inners);
    // KeepValue lets the key be absent when decoding: the member then keeps "fallback". A missing
    // name, by contrast, is an error.
    v.field(QLatin1StringView("withDefault"), r.withDefault, Missing::KeepValue);
}

Sample sample()
{
    Sample s;
    s.name = QStringLiteral("x");
    s.on = true;
    s.count = 3;
    s.shade = Shade::dark;
    s.at = QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
    s.id = QUuid::createUuid();
    // The length is given because the first byte is zero; without it the array would be empty.
    s.bytes = QByteArray("\x00\x01zz", 4);
    s.inners = {Inner{0.5}, Inner{1}};
    return s;
}

} // namespace

TEST(JsonTest, DatesAreSecondsSince2001)
{
    EXPECT_DOUBLE_EQ(Json::toReferenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
    EXPECT_DOUBLE_EQ(Json::toReferenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC)), 1.5);
    // Numbers before the reference date are negative: one second earlier is 23:59:59 on the last
    // day of 2000.
    EXPECT_EQ(Json::fromReferenceSeconds(-1.0), QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), Qt::UTC));
    EXPECT_FALSE(Json::fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(Json::fromReferenceSeconds(std::numeric_limits<double>::infinity()));
}

TEST(JsonTest, UUIDTextIsStrict)
{
    struct Case
    {
        const char *text;
        bool valid;
    };
    // Only the 36-character form with hyphens passes, in either case. Braces, missing hyphens, the
    // non-hex letter G, a digit too few and a leading space are refused.
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},    {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false}, {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", false},   {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},  {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Json::parseUUID(QString::fromLatin1(c.text)).has_value(), c.valid) << c.text;
    const QUuid id = *Json::parseUUID(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(Json::uuidText(id), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST(JsonTest, Base64IsStrict)
{
    // The bytes 00 01 7A give AAF6 and the last byte 7A gives eg==. Short padding, a space and
    // padding in the middle are refused rather than skipped.
    EXPECT_EQ(Json::parseBase64(u"AAF6eg=="), QByteArray("\x00\x01zz", 4));
    EXPECT_FALSE(Json::parseBase64(u"AAF6eg="));
    EXPECT_FALSE(Json::parseBase64(u"AAF6 eg="));
    EXPECT_FALSE(Json::parseBase64(u"AA=6eg=="));
}

TEST(JsonTest, RecordRoundTripsAndOmitsAbsentOptionals)
{
    const Sample s = sample();
    const QJsonObject json = Json::encodeRecord(s);
    // An empty optional leaves its key out; it is not written as null.
    EXPECT_FALSE(json.contains(QStringLiteral("until")));
    EXPECT_FALSE(json.contains(QStringLiteral("value")));
    EXPECT_EQ(json.value(QStringLiteral("shade")).toString(), QStringLiteral("dark"));
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("at")).toDouble(), 60.0);
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), Json::uuidText(s.id));
    EXPECT_EQ(json.value(QStringLiteral("bytes")).toString(), QStringLiteral("AAF6eg=="));
    Sample back;
    Json::DecodeError error;
    ASSERT_TRUE(Json::decodeRecord(json, &back, &error)) << error.description().toStdString();
    EXPECT_EQ(back, s);
}

TEST(JsonTest, DecodingReportsTheFirstMissingOrMistypedKey)
{
    QJsonObject json = Json::encodeRecord(sample());
    struct Case
    {
        const char *key;
        QJsonValue value;
        bool remove;
        Json::DecodeError::Kind kind;
    };
    // Each row breaks a single key of a valid record. Null is a mismatch for a field that is not
    // optional, and numbers and booleans do not stand in for each other. The array row holds an
    // Inner without level: the error names the outer key inners and reads TypeMismatch, not
    // KeyNotFound.
    const Case cases[] = {
        {"name", QJsonValue(), true, Json::DecodeError::Kind::KeyNotFound},
        {"name", QJsonValue(3), false, Json::DecodeError::Kind::TypeMismatch},
        {"on", QJsonValue(1), false, Json::DecodeError::Kind::TypeMismatch},
        {"count", QJsonValue(1.5), false, Json::DecodeError::Kind::TypeMismatch},
        {"shade", QJsonValue(QStringLiteral("Dark")), false, Json::DecodeError::Kind::TypeMismatch},
        {"at", QJsonValue(QStringLiteral("2001")), false, Json::DecodeError::Kind::TypeMismatch},
        {"id", QJsonValue(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")), false,
         Json::DecodeError::Kind::TypeMismatch},
        {"name", QJsonValue(QJsonValue::Null), false, Json::DecodeError::Kind::TypeMismatch},
        {"inners", QJsonValue(QJsonArray{QJsonObject{}}), false, Json::DecodeError::Kind::TypeMismatch},
        {"value", QJsonValue(true), false, Json::DecodeError::Kind::TypeMismatch},
    };
    for (const auto &c : cases) {
        QJsonObject broken = json;
        if (c.remove)
            broken.remove(QLatin1StringView(c.key));
        else
            broken.insert(QLatin1StringView(c.key), c.value);
        Sample out;
        Json::DecodeError error;
        EXPECT_FALSE(Json::decodeRecord(broken, &out, &error)) << c.key;
        EXPECT_EQ(error.key, QLatin1StringView(c.key));
        EXPECT_EQ(error.kind, c.kind) << c.key;
    }
}

TEST(JsonTest, IntegersDecodeOnlyWithinTheirTypesRange)
{
    // 2^31, 2^32, 2^63 and 2^64 are one past the largest value: a double holds them exactly.
    const auto decodes = [](auto zero, double number) {
        // The type of zero picks the integer type under test. Converting the result back to double
        // catches a number that was accepted but changed.
        auto value = zero;
        return Json::decodeValue(QJsonValue(number), &value, nullptr) && double(value) == number;
    };
    EXPECT_TRUE(decodes(qint32(0), 2147483647.0));
    EXPECT_FALSE(decodes(qint32(0), 2147483648.0));
    EXPECT_TRUE(decodes(qint32(0), -2147483648.0));
    EXPECT_FALSE(decodes(qint32(0), -2147483649.0));
    EXPECT_TRUE(decodes(quint32(0), 4294967295.0));
    EXPECT_FALSE(decodes(quint32(0), 4294967296.0));
    EXPECT_FALSE(decodes(quint32(0), -1.0));
    EXPECT_TRUE(decodes(qint64(0), 9223372036854774784.0)); // the largest double below 2^63
    EXPECT_TRUE(decodes(qint64(0), -9223372036854775808.0));
    EXPECT_TRUE(decodes(quint64(0), 18446744073709549568.0)); // the largest double below 2^64

    qint64 big = 7;
    // The number is 2^63. The largest qint64, 2^63 - 1, has no exact double and rounds up to 2^63,
    // so a range check that compares with that rounded limit by <= would let this through and
    // overflow the cast.
    EXPECT_FALSE(Json::decodeValue(QJsonValue(9223372036854775808.0), &big, nullptr));
    EXPECT_EQ(big, 7) << "a refused number leaves the value alone";
    quint64 huge = 7;
    EXPECT_FALSE(Json::decodeValue(QJsonValue(18446744073709551616.0), &huge, nullptr));
    EXPECT_EQ(huge, 7u);
}

TEST(JsonTest, OptionalNullAndMissingDefaultsDecode)
{
    QJsonObject json = Json::encodeRecord(sample());
    // Null reads as an empty optional, a missing KeepValue key keeps the default, and a key the
    // record does not know is ignored.
    json.insert(QStringLiteral("value"), QJsonValue::Null);
    json.remove(QStringLiteral("withDefault"));
    json.insert(QStringLiteral("unknown"), 5);
    Sample out;
    ASSERT_TRUE(Json::decodeRecord(json, &out, nullptr));
    EXPECT_FALSE(out.value.has_value());
    EXPECT_EQ(out.withDefault, QStringLiteral("fallback"));
}

TEST(JsonTest, NonFiniteNumbersFailEncodingEvenWhenNested)
{
    Sample s = sample();
    // JSON has no number form for NaN or infinity, so the encoding has to fail.
    s.value = std::numeric_limits<double>::quiet_NaN();
    Json::EncodeError error;
    EXPECT_FALSE(Json::encodeChecked(s, &error));
    EXPECT_EQ(error.key, QStringLiteral("value"));
    s = sample();
    // The bad number sits in the second element, yet the reported key is the outer inners, not
    // level.
    s.inners[1].level = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(Json::encodeChecked(s, &error));
    EXPECT_EQ(error.key, QStringLiteral("inners"));
    EXPECT_TRUE(Json::encodeChecked(sample()));
}

namespace {

struct Stamp
{
    QDateTime at;
    bool operator==(const Stamp &) const = default;
};
template<class V> void visitFields(Stamp &r, V &v) { v.field(QLatin1StringView("at"), r.at, Json::Date); }

// Holds a date directly and another inside a list of records, so a date style that was not passed
// down would be noticed.
struct Log
{
    std::optional<QDateTime> opened;
    QList<Stamp> stamps;
    bool operator==(const Log &) const = default;
};
template<class V> void visitFields(Log &r, V &v)
{
    v.field(QLatin1StringView("opened"), r.opened, Json::Date);
    v.field(QLatin1StringView("stamps"), r.stamps);
}

} // namespace

TEST(JsonTest, ControlRepliesWriteDatesAsISOTextsAtEveryDepth)
{
    Log log;
    // A local time with milliseconds: the text is UTC, cut to whole seconds.
    log.opened = QDateTime(QDate(2026, 1, 31), QTime(10, 15, 0, 999), QTimeZone(3600));
    // Half a second before 1970 is -500 milliseconds. Cutting toward zero would give
    // 1970-01-01T00:00:00Z, so the text has to round down to 23:59:59. The zone above is 3600
    // seconds east of UTC, which turns 10:15 into 09:15.
    log.stamps = {Stamp{QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC)}};

    const auto iso = Json::encodeChecked(log, nullptr, Json::DateStyle::ISO8601);
    ASSERT_TRUE(iso);
    EXPECT_EQ(iso->value(QLatin1StringView("opened")).toString(), QStringLiteral("2026-01-31T09:15:00Z"));
    EXPECT_EQ(
        iso->value(QLatin1StringView("stamps")).toArray().at(0).toObject().value(QLatin1StringView("at")).toString(),
        QStringLiteral("1969-12-31T23:59:59Z"));

    // The data files keep their numbers.
    const auto file = Json::encodeChecked(log);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->value(QLatin1StringView("opened")).isDouble());

    // A date without an ISO text of this form fails the encoding instead of writing nothing.
    log.opened = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
    Json::EncodeError error;
    EXPECT_FALSE(Json::encodeChecked(log, &error, Json::DateStyle::ISO8601));
    EXPECT_EQ(error.key, QStringLiteral("opened"));
}

TEST(JsonTest, ISODateTextsMatchTheCalendarOverTheWholeRange)
{
    // Every 997th day from year 1 to 9999 at a moving time of day, against Qt's own formatter.
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    int checked = 0;
    // The extra 3671 seconds, 1:01:11, shift hour, minute and second at each step. The range of
    // about 3.65 million days gives a little over 3660 rounds, so the count check below fails if
    // the loop ends early.
    for (QDateTime at = first; at <= last; at = at.addDays(997).addSecs(3671)) {
        ASSERT_EQ(Json::isoDateText(at), at.toString(Qt::ISODate)) << at.toString(Qt::ISODate).toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 3600);
    EXPECT_EQ(Json::isoDateText(last), QStringLiteral("9999-12-31T23:59:59Z"));
    EXPECT_EQ(Json::isoDateText(QDateTime(QDate(2000, 2, 29), QTime(12, 0), Qt::UTC)),
              QStringLiteral("2000-02-29T12:00:00Z"));
    // The year before year 1 is year 0 in ISO 8601; the one before that has no four-digit form.
    EXPECT_EQ(Json::isoDateText(QDateTime(QDate(-1, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)),
              QStringLiteral("0000-12-31T23:59:59Z"));
    // Qt has no year 0, so its year -1 is ISO year 0 and its year -2 is ISO year -1, which gives
    // an empty text.
    EXPECT_EQ(Json::isoDateText(QDateTime(QDate(-2, 12, 31), QTime(0, 0), Qt::UTC)), QString());
    EXPECT_EQ(Json::isoDateText(QDateTime()), QString());
}

TEST(JsonIsoDate, ParsesOnlyTheInternetDateTimeForm)
{
    EXPECT_EQ(Json::parseIsoDateText(u"2025-03-14T09:30:00Z"), QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC));
    // The offset is subtracted to reach UTC: 09:30 at +01:30 is 08:00, and 00:30 at -02:00 below
    // is 02:30.
    EXPECT_EQ(Json::parseIsoDateText(u"2025-03-14T09:30:00+01:30"),
              QDateTime(QDate(2025, 3, 14), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(Json::parseIsoDateText(u"2025-03-14T00:30:00-02:00"),
              QDateTime(QDate(2025, 3, 14), QTime(2, 30), Qt::UTC));
    // Seconds and a zone are required; fractions, a space for the T, an offset without its colon
    // and hour 24 are refused. So are dates that do not exist, such as 30 February. The year +025
    // fills four characters but is no four-digit year, which a plain number conversion could let
    // pass.
    for (const char16_t *refused :
         {u"2025-03-14", u"2025-03-14T09:30:00", u"2025-03-14T09:30Z", u"2025-03-14T09:30:00.5Z",
          u"2025-02-30T09:30:00Z", u"2025-03-14T24:00:00Z", u"2025-03-14 09:30:00Z", u"2025-03-14T09:30:00+0100",
          u"2025-03-14T09:30:00+24:00", u" 2025-03-14T09:30:00Z", u"+025-03-14T09:30:00Z", u""}) {
        EXPECT_FALSE(Json::parseIsoDateText(refused).has_value()) << QString::fromUtf16(refused).toStdString();
    }
}
