/*
 * Exercises the generic JSON layer with small records declared here: a record lists its fields
 * once in visitFields, and encoding and decoding both work from that list. Sample mixes plain,
 * optional, date, binary, enum and nested fields, and sample() fills one for the tests to encode,
 * damage and decode. The text helpers for dates, UUIDs and Base64 are also tested on their own.
 * Unlike a MediaState, a record here fails to decode when a plain key is missing or null.
 */
#include "Models/MivoJson.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

enum class Shade { light, dark };
QString toString(Shade s) { return s == Shade::light ? QStringLiteral("light") : QStringLiteral("dark"); }
// Matches the exact lower-case names and leaves *out untouched on failure. That is why "Dark" is
// rejected further down.
bool fromString(QStringView text, Shade *out)
{
    if (text == u"light") { *out = Shade::light; return true; }
    if (text == u"dark") { *out = Shade::dark; return true; }
    return false;
}

// Element type of a nested list, used to see how errors inside an element are reported by the
// outer record.
struct Inner
{
    double level = 0;
    bool operator==(const Inner &) const = default;
};
// The record is taken by non-const reference because decoding writes through the same field list
// that encoding reads.
template <class V> void visitFields(Inner &r, V &v) { v.field(QLatin1StringView("level"), r.level); }

// The defaulted comparison covers each member, so a field that is declared but left out of
// visitFields is noticed as soon as a test gives it a value other than its default.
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
// The key strings are the JSON names. A member not listed here is neither written nor read.
template <class V> void visitFields(Sample &r, V &v)
{
    using namespace MivoJson;
    v.field(QLatin1StringView("name"), r.name);
    v.field(QLatin1StringView("on"), r.on);
    v.field(QLatin1StringView("count"), r.count);
    v.field(QLatin1StringView("shade"), r.shade);
    // Date fields carry an extra tag and are stored as a number of seconds, not as text.
    v.field(QLatin1StringView("at"), r.at, Date);
    v.field(QLatin1StringView("until"), r.until, Date);
    v.field(QLatin1StringView("value"), r.value);
    v.field(QLatin1StringView("id"), r.id);
    v.field(QLatin1StringView("bytes"), r.bytes);
    v.field(QLatin1StringView("inners"), r.inners);
    // With KeepValue a missing key is no error, and the member keeps what it held before decoding.
    v.field(QLatin1StringView("withDefault"), r.withDefault, Missing::KeepValue);
}

// Leaves until and value unset, so the encoded object should lack both keys.
Sample sample()
{
    Sample s;
    s.name = QStringLiteral("x");
    s.on = true;
    s.count = 3;
    s.shade = Shade::dark;
    // One minute after the start of 2001 in UTC, which must be encoded as 60.
    s.at = QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
    // A new random id on each call, so two samples never compare equal. A test has to keep the one
    // it encoded.
    s.id = QUuid::createUuid();
    // The first byte is zero, so without the length the array would be empty.
    s.bytes = QByteArray("\x00\x01zz", 4);
    s.inners = {Inner{0.5}, Inner{1}};
    return s;
}

} // namespace

TEST(MivoJsonTest, DatesAreSecondsSince2001)
{
    EXPECT_DOUBLE_EQ(MivoJson::toReferenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
    // One second and 500 milliseconds: fractions of a second are kept.
    EXPECT_DOUBLE_EQ(MivoJson::toReferenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC)), 1.5);
    // Negative values count back from the start of 2001, so -1 is the last second of 2000.
    EXPECT_EQ(MivoJson::fromReferenceSeconds(-1.0), QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), Qt::UTC));
    // NaN and infinity name no moment, and the result is empty instead of some arbitrary date.
    EXPECT_FALSE(MivoJson::fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(MivoJson::fromReferenceSeconds(std::numeric_limits<double>::infinity()));
}

TEST(MivoJsonTest, UUIDTextIsStrict)
{
    struct Case { const char *text; bool valid; };
    // Either letter case is accepted, but the text must have its hyphens and full length, with no
    // braces or spaces around it. One entry ends in G, which is not a hexadecimal digit.
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MivoJson::parseUUID(QString::fromLatin1(c.text)).has_value(), c.valid) << c.text;
    const QUuid id = *MivoJson::parseUUID(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // Output is upper case without braces, whatever case was read.
    EXPECT_EQ(MivoJson::uuidText(id), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST(MivoJsonTest, Base64IsStrict)
{
    // Four bytes give one full group and one leftover byte, hence the two padding signs.
    EXPECT_EQ(MivoJson::parseBase64(u"AAF6eg=="), QByteArray("\x00\x01zz", 4));
    // Three kinds of damage: seven characters with one padding sign short, then a space inside
    // text of the right length, then a padding sign in the middle.
    EXPECT_FALSE(MivoJson::parseBase64(u"AAF6eg="));
    EXPECT_FALSE(MivoJson::parseBase64(u"AAF6 eg="));
    EXPECT_FALSE(MivoJson::parseBase64(u"AA=6eg=="));
}

TEST(MivoJsonTest, RecordRoundTripsAndOmitsAbsentOptionals)
{
    const Sample s = sample();
    const QJsonObject json = MivoJson::encodeRecord(s);
    // An absent optional leaves no key behind, not even a null.
    EXPECT_FALSE(json.contains(QStringLiteral("until")));
    EXPECT_FALSE(json.contains(QStringLiteral("value")));
    EXPECT_EQ(json.value(QStringLiteral("shade")).toString(), QStringLiteral("dark"));
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("at")).toDouble(), 60.0);
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), MivoJson::uuidText(s.id));
    EXPECT_EQ(json.value(QStringLiteral("bytes")).toString(), QStringLiteral("AAF6eg=="));
    Sample back;
    MivoJson::DecodeError error;
    ASSERT_TRUE(MivoJson::decodeRecord(json, &back, &error)) << error.description().toStdString();
    EXPECT_EQ(back, s);
}

TEST(MivoJsonTest, DecodingReportsTheFirstMissingOrMistypedKey)
{
    QJsonObject json = MivoJson::encodeRecord(sample());
    // When remove is true the key is deleted and value is not used.
    struct Case { const char *key; QJsonValue value; bool remove; MivoJson::DecodeError::Kind kind; };
    // A missing plain key is KeyNotFound, while null under that key is a TypeMismatch. The count
    // 1.5 fails because it is not whole. The inners entry lacks its level key, yet the outer
    // record reports a mismatch on inners rather than a missing level.
    const Case cases[] = {
        {"name", QJsonValue(), true, MivoJson::DecodeError::Kind::KeyNotFound},
        {"name", QJsonValue(3), false, MivoJson::DecodeError::Kind::TypeMismatch},
        {"on", QJsonValue(1), false, MivoJson::DecodeError::Kind::TypeMismatch},
        {"count", QJsonValue(1.5), false, MivoJson::DecodeError::Kind::TypeMismatch},
        {"shade", QJsonValue(QStringLiteral("Dark")), false, MivoJson::DecodeError::Kind::TypeMismatch},
        {"at", QJsonValue(QStringLiteral("2001")), false, MivoJson::DecodeError::Kind::TypeMismatch},
        {"id", QJsonValue(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")), false, MivoJson::DecodeError::Kind::TypeMismatch},
        {"name", QJsonValue(QJsonValue::Null), false, MivoJson::DecodeError::Kind::TypeMismatch},
        {"inners", QJsonValue(QJsonArray{QJsonObject{}}), false, MivoJson::DecodeError::Kind::TypeMismatch},
        {"value", QJsonValue(true), false, MivoJson::DecodeError::Kind::TypeMismatch},
    };
    for (const auto &c : cases) {
        QJsonObject broken = json;
        if (c.remove)
            broken.remove(QLatin1StringView(c.key));
        else
            broken.insert(QLatin1StringView(c.key), c.value);
        Sample out;
        MivoJson::DecodeError error;
        EXPECT_FALSE(MivoJson::decodeRecord(broken, &out, &error)) << c.key;
        EXPECT_EQ(error.key, QLatin1StringView(c.key));
        EXPECT_EQ(error.kind, c.kind) << c.key;
    }
}

TEST(MivoJsonTest, OptionalNullAndMissingDefaultsDecode)
{
    QJsonObject json = MivoJson::encodeRecord(sample());
    // For an optional field null means the same as absent.
    json.insert(QStringLiteral("value"), QJsonValue::Null);
    json.remove(QStringLiteral("withDefault"));
    // A key the record does not know is ignored.
    json.insert(QStringLiteral("unknown"), 5);
    Sample out;
    // Passing no error slot is allowed.
    ASSERT_TRUE(MivoJson::decodeRecord(json, &out, nullptr));
    EXPECT_FALSE(out.value.has_value());
    EXPECT_EQ(out.withDefault, QStringLiteral("fallback"));
}

TEST(MivoJsonTest, NonFiniteNumbersFailEncodingEvenWhenNested)
{
    Sample s = sample();
    s.value = std::numeric_limits<double>::quiet_NaN();
    MivoJson::EncodeError error;
    EXPECT_FALSE(MivoJson::encodeChecked(s, &error));
    EXPECT_EQ(error.key, QStringLiteral("value"));
    // A fresh sample drops the NaN, which would otherwise still make the encoding fail.
    s = sample();
    // The second element is the bad one, and the error names the outer key inners, not level.
    s.inners[1].level = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(MivoJson::encodeChecked(s, &error));
    EXPECT_EQ(error.key, QStringLiteral("inners"));
    EXPECT_TRUE(MivoJson::encodeChecked(sample()));
}
