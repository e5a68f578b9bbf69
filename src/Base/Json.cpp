/*
 * Converts single values between C++ types and JSON text or numbers, and words the errors for
 * values that do not convert. The templates in the header do the walking: encodeValue, decodeValue
 * and the Writer and Reader classes call down into these functions for dates, UUIDs and base64. A
 * parser answers malformed input with nullopt, which decodeValue and decodeDate turn into false
 * and Reader::field into an error that carries the key. Dates have two written forms, a number or
 * a UTC text, and both start from milliseconds since 1970.
 */
#include "Base/Json.h"

#include <QtCore/QJsonDocument>

namespace Json {

double toReferenceSeconds(const QDateTime &date)
{
    // The subtraction is done in whole milliseconds, so only the final division can round:
    // 978307201500 ms gives 1.5.
    return double(date.toMSecsSinceEpoch() - ReferenceEpochSeconds * 1000) / 1000.0;
}

std::optional<QDateTime> fromReferenceSeconds(double seconds)
{
    // Dates keep millisecond precision; the range check keeps the conversion defined.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e13)
        return std::nullopt;
    // Rounding instead of truncating lets a date survive the round trip, because the product may
    // land just below a whole millisecond. At the limit of 1.0e13 seconds the product is 1.0e16,
    // well inside qint64.
    const qint64 ms = qint64(std::llround(seconds * 1000.0)) + ReferenceEpochSeconds * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

bool isUUIDText(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The hyphens sit after 8, 4, 4 and 4 digits, at indexes 8, 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

std::optional<QUuid> parseUUID(QStringView text)
{
    // QUuid::fromString also takes braces and returns the null UUID on failure. Checking the text
    // first keeps a failure distinct from a valid text of all zeros.
    if (!isUUIDText(text))
        return std::nullopt;
    return QUuid::fromString(text);
}

QString uuidText(const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QByteArray> parseBase64(QStringView text)
{
    // Qt's decoder tolerates missing padding, so the length is checked here. Empty text passes and
    // yields an empty array.
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
            || c == u'/' || c == u'=';
        if (!ok)
            return std::nullopt;
    }
    // The loop above lets '=' through at any position; the abort option is what rejects misplaced
    // padding such as "=AAA".
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// Only DataCorrupted uses the message, with a general sentence when it is empty; the other kinds
// build their text from the key.
QString DecodeError::description() const
{
    switch (kind) {
    case Kind::KeyNotFound:
        return QStringLiteral("No value associated with key \"%1\".").arg(key);
    case Kind::TypeMismatch:
        return QStringLiteral("The value for key \"%1\" has the wrong type.").arg(key);
    case Kind::DataCorrupted:
        break;
    }
    return message.isEmpty() ? QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")
                             : message;
}

QString isoDateText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    // Whole seconds in UTC, the form every ISO 8601 reader accepts. Written by hand: control
    // replies carry many dates and the general formatter is slow.
    const qint64 ms = value.toMSecsSinceEpoch();
    // Integer division truncates toward zero, so negative remainders need one less to round down.
    // One millisecond before 1970 becomes second -1, then day -1 and second 86399 of that day,
    // 23:59:59.
    const qint64 seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    const qint64 days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    const qint64 secondOfDay = seconds - days * 86400;
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    const qint64 z = days + 719468;
    // Day 0 of z is 0000-03-01, and an era is 400 years or 146097 days. Starting years in March
    // puts the leap day last. For 1970-01-01, z is 719468, era 4, dayOfEra 135080, yearOfEra 369
    // and dayOfYear 306.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counts months from March as 0, using the 153 days of each five-month run. Day 306 gives mp
    // 10, hence January 1.
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a March-based year, so they belong to the next civil year: 369 +
    // 1600 + 1 = 1970.
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Years outside 0 to 9999 have no text of this form.
    if (year < 0 || year > 9999)
        return QString();

    char text[20];
    // Fills digits from the right with leading zeros. The number must not be negative, which the
    // year check above ensures for the year.
    const auto put = [&text](int at, qint64 number, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            text[at + i] = char('0' + number % 10);
            number /= 10;
        }
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = 'T';
    put(11, secondOfDay / 3600, 2);
    text[13] = ':';
    put(14, secondOfDay / 60 % 60, 2);
    text[16] = ':';
    put(17, secondOfDay % 60, 2);
    text[19] = 'Z';
    return QString::fromLatin1(text, 20);
}

// On false, *out is untouched and Writer::field records the key as failed.
bool encodeDate(const QDateTime &value, QJsonValue *out, DateStyle style)
{
    if (!value.isValid())
        return false;
    if (style == DateStyle::ISO8601) {
        const QString text = isoDateText(value);
        // Years outside 0 to 9999 have no ISO 8601 text of this form.
        if (text.isEmpty())
            return false;
        *out = text;
        return true;
    }
    *out = toReferenceSeconds(value);
    return true;
}

std::optional<QDateTime> parseIsoDateText(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±HH:mm: 20 or 25 characters.
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    // Accepts ASCII digits only, so signs and spaces fail. The length check above keeps its
    // indexes in range.
    const auto digits = [&](qsizetype from, qsizetype count, int *out) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const QChar c = text[i];
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        *out = value;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(0, 4, &year) || text[4] != u'-' || !digits(5, 2, &month) || text[7] != u'-' || !digits(8, 2, &day)
        || text[10] != u'T' || !digits(11, 2, &hour) || text[13] != u':' || !digits(14, 2, &minute) || text[16] != u':'
        || !digits(17, 2, &second))
        return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != u'Z')
            return std::nullopt;
    } else {
        int offsetHours = 0, offsetMinutes = 0;
        const QChar sign = text[19];
        if ((sign != u'+' && sign != u'-') || !digits(20, 2, &offsetHours) || text[22] != u':'
            || !digits(23, 2, &offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == u'-' ? -1 : 1);
    }
    // The digits may still form an impossible date or time, such as February 30 or hour 24; Qt's
    // validity checks reject those.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The offset is subtracted to reach UTC: 09:30:00+01:00 becomes 08:30:00Z.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// Reads only the numeric form; an ISO 8601 text is a mismatch here.
bool decodeDate(const QJsonValue &json, QDateTime *out)
{
    if (!json.isDouble())
        return false;
    const auto date = fromReferenceSeconds(json.toDouble());
    if (!date)
        return false;
    *out = *date;
    return true;
}

// Writer keeps visiting fields after a failure, so only the first error is kept. For a nested
// record the key is the outer field's, since encodeValue passes up just false.
void Writer::fail(QLatin1StringView key)
{
    if (!m_error)
        m_error = EncodeError{QString(key),
                              QStringLiteral("The value for key \"%1\" cannot be encoded.").arg(QString(key))};
}

// Overwriting is harmless because Reader::field returns early once an error is set.
void Reader::notFound(QLatin1StringView key)
{
    m_error = DecodeError{DecodeError::Kind::KeyNotFound, QString(key), {}};
}

// Also reached for values of the right JSON type but malformed content, such as a bad UUID text.
void Reader::mismatch(QLatin1StringView key)
{
    m_error = DecodeError{DecodeError::Kind::TypeMismatch, QString(key), {}};
}

QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

} // namespace Json
