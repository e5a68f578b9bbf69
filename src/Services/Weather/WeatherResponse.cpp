/*
 * Parses the service's JSON into a WeatherResponse, or reports the first member that broke the
 * rules. decode() checks the document, then lets small readers take each section apart; they
 * signal a bad member by throwing Failed, which decode() catches and turns into a DecodeError.
 * Each reader is handed the member's path so that the message can name it. Only JSON types and
 * integer form are checked here: array lengths and value ranges are left to the code that uses the
 * reply.
 */
#include "Services/Weather/WeatherResponse.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>
#include <QtCore/QJsonValue>
#include <QtCore/QVariant>

#include <cmath>

namespace {

// A failed read, unwound to decode() with the path of the member that broke it.
struct Failed
{
    // The complete text for DecodeError, path included, such as "hourly.time[3]: a number is
    // required".
    QString message;
};

// Marked noreturn because callers carry on after the check as if the value were good; a fail()
// that returned would let them read a value of the wrong type.
[[noreturn]] void fail(const QString &path, const char *problem)
{
    throw Failed{path + QStringLiteral(": ") + QLatin1StringView(problem)};
}

double readDouble(const QJsonValue &value, const QString &path)
{
    if (!value.isDouble())
        fail(path, value.isNull() || value.isUndefined() ? "a number is required" : "not a number");
    return value.toDouble();
}

// Integers that the parser kept exact, or integral doubles inside the 64-bit range; a fraction
// or a number past 64 bits is no integer.
qint64 readInteger(const QJsonValue &value, const QString &path)
{
    if (!value.isDouble())
        fail(path, value.isNull() || value.isUndefined() ? "an integer is required" : "not an integer");
    // The variant tells whether Qt stored the number as an integer. Taking it from there avoids a
    // trip through double, which is exact only up to 2^53: 9,007,199,254,740,993 would come back
    // as ...992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // 2^63 is exact as a double; every double below it in magnitude that is integral fits.
    constexpr double limit = 9223372036854775808.0;
    // The two ends differ on purpose: -2^63 is a valid qint64, but 2^63 is one too many. A
    // fraction such as 2.5 fails because its floor is 2. The cast below relies on this test, as
    // converting an out-of-range double is undefined behaviour.
    if (!std::isfinite(number) || number != std::floor(number) || number < -limit || number >= limit)
        fail(path, "not a 64-bit integer");
    return qint64(number);
}

// Only a missing key or a null becomes an empty optional. A value of the wrong type still fails
// the whole reply, so "optional" does not mean that errors are tolerated.
template<class T> std::optional<T> readOptional(const QJsonValue &value, const QString &path)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Anything other than double is read as an integer, so T has to be double or qint64; another
    // type needs a branch of its own.
    if constexpr (std::is_same_v<T, double>)
        return readDouble(value, path);
    else
        return readInteger(value, path);
}

// Here and in requiredArray(), path is the prefix before the key and brings its own dot, as in
// "current."; for a member of the root it is empty.
QJsonObject requiredObject(const QJsonObject &parent, const QString &key, const QString &path)
{
    const QJsonValue value = parent.value(key);
    if (!value.isObject())
        fail(path + key, value.isUndefined() || value.isNull() ? "an object is required" : "not an object");
    return value.toObject();
}

QJsonArray requiredArray(const QJsonObject &parent, const QString &key, const QString &path)
{
    const QJsonValue value = parent.value(key);
    if (!value.isArray())
        fail(path + key, value.isUndefined() || value.isNull() ? "an array is required" : "not an array");
    return value.toArray();
}

// For arrays in which a null is an error, unlike optionals(). The index is added to the path, so a
// failure points at the exact element.
QList<double> doubles(const QJsonArray &array, const QString &path)
{
    QList<double> values;
    values.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        values.append(readDouble(array.at(i), path + QStringLiteral("[%1]").arg(i)));
    return values;
}

// Nulls stay in the list as empty optionals instead of being skipped. Skipping them would shift
// later values against the time array, with which they share an index.
template<class T> QList<std::optional<T>> optionals(const QJsonArray &array, const QString &path)
{
    QList<std::optional<T>> values;
    values.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        values.append(readOptional<T>(array.at(i), path + QStringLiteral("[%1]").arg(i)));
    return values;
}

// The first four members must be present and the last three may be missing. The day flag is read
// as any integer; it is not limited to 0 and 1 here.
WeatherResponse::Current readCurrent(const QJsonObject &object)
{
    const QString at = QStringLiteral("current.");
    WeatherResponse::Current current;
    current.time = readDouble(object.value(u"time"), at + u"time");
    current.temperature = readDouble(object.value(u"temperature_2m"), at + u"temperature_2m");
    current.code = readInteger(object.value(u"weather_code"), at + u"weather_code");
    current.isDay = readInteger(object.value(u"is_day"), at + u"is_day");
    current.apparent = readOptional<double>(object.value(u"apparent_temperature"), at + u"apparent_temperature");
    current.humidity = readOptional<double>(object.value(u"relative_humidity_2m"), at + u"relative_humidity_2m");
    current.wind = readOptional<double>(object.value(u"wind_speed_10m"), at + u"wind_speed_10m");
    return current;
}

// Equal lengths are not enforced, so whoever indexes these lists together has to compare their
// sizes first, as WeatherForecast::forecast() does.
WeatherResponse::Hourly readHourly(const QJsonObject &object)
{
    const QString at = QStringLiteral("hourly.");
    WeatherResponse::Hourly hourly;
    hourly.time = doubles(requiredArray(object, QStringLiteral("time"), at), at + u"time");
    hourly.temperature = optionals<double>(requiredArray(object, QStringLiteral("temperature_2m"), at),
                                           at + u"temperature_2m");
    hourly.code = optionals<qint64>(requiredArray(object, QStringLiteral("weather_code"), at), at + u"weather_code");
    hourly.isDay = optionals<qint64>(requiredArray(object, QStringLiteral("is_day"), at), at + u"is_day");
    hourly.precipitation = optionals<double>(requiredArray(object, QStringLiteral("precipitation_probability"), at),
                                             at + u"precipitation_probability");
    return hourly;
}

WeatherResponse::Daily readDaily(const QJsonObject &object)
{
    const QString at = QStringLiteral("daily.");
    WeatherResponse::Daily daily;
    daily.time = doubles(requiredArray(object, QStringLiteral("time"), at), at + u"time");
    daily.sunrise = optionals<double>(requiredArray(object, QStringLiteral("sunrise"), at), at + u"sunrise");
    daily.sunset = optionals<double>(requiredArray(object, QStringLiteral("sunset"), at), at + u"sunset");
    // Read by hand because requiredArray() would refuse a missing key. Missing and null both leave
    // the member empty, while any other non-array fails.
    const QJsonValue daylight = object.value(u"daylight_duration");
    if (!daylight.isUndefined() && !daylight.isNull()) {
        if (!daylight.isArray())
            fail(at + u"daylight_duration", "not an array");
        daily.daylightDuration = optionals<double>(daylight.toArray(), at + u"daylight_duration");
    }
    daily.minimum = optionals<double>(requiredArray(object, QStringLiteral("temperature_2m_min"), at),
                                      at + u"temperature_2m_min");
    daily.maximum = optionals<double>(requiredArray(object, QStringLiteral("temperature_2m_max"), at),
                                      at + u"temperature_2m_max");
    daily.code = optionals<qint64>(requiredArray(object, QStringLiteral("weather_code"), at), at + u"weather_code");
    daily.precipitation = optionals<double>(requiredArray(object, QStringLiteral("precipitation_probability_max"), at),
                                            at + u"precipitation_probability_max");
    return daily;
}

} // namespace

std::variant<WeatherResponse, WeatherResponse::DecodeError> WeatherResponse::decode(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return DecodeError{QStringLiteral("The reply is not JSON: ") + parseError.errorString()};
    // An array is valid JSON too, and object() would turn it into an empty object, giving a
    // misleading complaint about a missing "current".
    if (!document.isObject())
        return DecodeError{QStringLiteral("The reply is not a JSON object.")};
    const QJsonObject root = document.object();

    // All the readers run inside this block, so Failed does not escape to callers, and a response
    // that is only partly filled is thrown away with it.
    try {
        WeatherResponse response;
        // The one section that must exist. A reply without "hourly" or "daily" still decodes.
        response.current = readCurrent(requiredObject(root, QStringLiteral("current"), {}));
        const QJsonValue zone = root.value(u"timezone");
        if (!zone.isUndefined() && !zone.isNull()) {
            if (!zone.isString())
                fail(QStringLiteral("timezone"), "not a string");
            response.timezone = zone.toString();
        }
        // The section may be absent, but once present it must be sound: a single bad element in it
        // fails the reply, including the current values already read.
        const QJsonValue hourly = root.value(u"hourly");
        if (!hourly.isUndefined() && !hourly.isNull()) {
            if (!hourly.isObject())
                fail(QStringLiteral("hourly"), "not an object");
            response.hourly = readHourly(hourly.toObject());
        }
        const QJsonValue daily = root.value(u"daily");
        if (!daily.isUndefined() && !daily.isNull()) {
            if (!daily.isObject())
                fail(QStringLiteral("daily"), "not an object");
            response.daily = readDaily(daily.toObject());
        }
        // Any 64-bit integer is accepted; forecast() later refuses offsets beyond 18 hours.
        response.utcOffset = readOptional<qint64>(root.value(u"utc_offset_seconds"),
                                                  QStringLiteral("utc_offset_seconds"));
        return response;
    } catch (const Failed &failed) {
        return DecodeError{failed.message};
    }
}
