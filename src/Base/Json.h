#pragma once

// Field-by-field JSON coding shared by every record. A record lists its fields once in a
// `visitFields(Record&, Visitor&)` function; the writer and the reader below walk that list,
// so encoding, decoding and their rules (required, optional, default when missing) agree.

#include "Base/ValueList.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace Json {

// Seconds between 1970-01-01 and 2001-01-01 00:00:00 UTC, the epoch of JSON dates.
inline constexpr qint64 ReferenceEpochSeconds = 978307200;

double toReferenceSeconds(const QDateTime &date);
// Fails (nullopt) for a non-finite or out-of-range number.
std::optional<QDateTime> fromReferenceSeconds(double seconds);

// Strict UUID text: five groups of 8-4-4-4-12 hexadecimal digits, either letter case, no braces.
std::optional<QUuid> parseUUID(QStringView text);
bool isUUIDText(QStringView text);
// Upper-case text without braces.
QString uuidText(const QUuid &uuid);

// Standard padded base64, strictly: no whitespace or other stray characters.
std::optional<QByteArray> parseBase64(QStringView text);

struct DecodeError
{
    enum class Kind { KeyNotFound, TypeMismatch, DataCorrupted };
    Kind kind = Kind::DataCorrupted;
    QString key;
    QString message;

    QString description() const;
};

struct EncodeError
{
    QString key;
    QString message;
};

// Marks a field as a date (seconds since 2001 in JSON) rather than a plain number.
struct DateTag
{ };
inline constexpr DateTag Date{};

// What decoding does when a key is missing.
enum class Missing { Fail, KeepValue };

// How encoding writes dates: the data files store seconds since 2001; control replies carry
// ISO 8601 texts in UTC with whole seconds ("2026-01-31T09:15:00Z").
enum class DateStyle { ReferenceSeconds, ISO8601 };

namespace detail {

template<class T> struct IsOptional : std::false_type
{
};
template<class T> struct IsOptional<std::optional<T>> : std::true_type
{
    using Inner = T;
};
template<class T> struct IsList : std::false_type
{
};
template<class T> struct IsList<QList<T>> : std::true_type
{
    using Inner = T;
};
template<class T> struct IsList<ValueList<T>> : std::true_type
{
    using Inner = T;
};

// Enumerations provide toString(E) and fromString(QStringView, E*) -> bool.
template<class T>
concept TextEnum = std::is_enum_v<T> && requires(T value, QStringView text)
{
    {
        toString(value)
        } -> std::convertible_to<QString>;
    {
        fromString(text, &value)
        } -> std::same_as<bool>;
};

// Records list their fields in visitFields(T&, Visitor&).
template<class T>
concept Record = std::is_class_v<T> && requires(T &value, int &visitor)
{
    visitFields(value, visitor);
};
// A record may decode itself (defaults computed from other fields) with
// fromJson(const QJsonObject&, T*, DecodeError*) -> bool.
template<class T>
concept CustomDecoding = requires(T *out, const QJsonObject &object, DecodeError *error)
{
    {
        fromJson(object, out, error)
        } -> std::same_as<bool>;
};

} // namespace detail

class Writer;
template<class T> bool encodeValue(const T &value, QJsonValue *out, DateStyle style = DateStyle::ReferenceSeconds);
template<class T> bool decodeValue(const QJsonValue &json, T *out, DecodeError *error);
bool encodeDate(const QDateTime &value, QJsonValue *out, DateStyle style = DateStyle::ReferenceSeconds);
// The ISO 8601 text of a date as control replies write it; empty for an invalid date.
QString isoDateText(const QDateTime &value);
// Strict ISO 8601 internet date-time: "2026-03-14T09:30:00Z" or with an offset "+01:00"; no
// fractions, no missing parts. None for anything else or an impossible date.
std::optional<QDateTime> parseIsoDateText(QStringView text);
bool decodeDate(const QJsonValue &json, QDateTime *out);
template<class T> bool decodeRecord(const QJsonObject &object, T *out, DecodeError *error);

// Walks a record's fields and writes them into an object. Optional fields are written only
// when present; a non-finite number or an invalid date makes the encoding fail.
class Writer final
{
public:
    explicit Writer(DateStyle dateStyle = DateStyle::ReferenceSeconds) : m_dateStyle(dateStyle) { }

    template<class T> void field(QLatin1StringView key, const T &value, Missing = Missing::Fail)
    {
        if constexpr (detail::IsOptional<T>::value) {
            if (value)
                field(key, *value);
        } else {
            QJsonValue encoded;
            if (encodeValue(value, &encoded, m_dateStyle))
                m_object.insert(key, encoded);
            else
                fail(key);
        }
    }
    template<class T> void field(QLatin1StringView key, const T &value, DateTag, Missing = Missing::Fail)
    {
        if constexpr (detail::IsOptional<T>::value) {
            if (value)
                field(key, *value, Date);
        } else {
            QJsonValue encoded;
            if (encodeDate(value, &encoded, m_dateStyle))
                m_object.insert(key, encoded);
            else
                fail(key);
        }
    }

    bool ok() const { return !m_error.has_value(); }
    const std::optional<EncodeError> &error() const { return m_error; }
    QJsonObject object() const { return m_object; }

private:
    void fail(QLatin1StringView key);

    DateStyle m_dateStyle;
    QJsonObject m_object;
    std::optional<EncodeError> m_error;
};

// Walks a record's fields and reads them from an object. Stops at the first error.
// Required keys must be present with their JSON type; optional keys may be missing or null;
// Missing::KeepValue leaves the field as it was when its key is missing.
class Reader final
{
public:
    explicit Reader(const QJsonObject &object) : m_object(object) { }

    template<class T> void field(QLatin1StringView key, T &value, Missing missing = Missing::Fail)
    {
        if (m_error)
            return;
        const auto it = m_object.constFind(key);
        if constexpr (detail::IsOptional<T>::value) {
            if (it == m_object.constEnd() || it->isNull()) {
                value.reset();
                return;
            }
            typename detail::IsOptional<T>::Inner inner{};
            if (!decodeValue(*it, &inner, &m_nested))
                return mismatch(key);
            value = std::move(inner);
        } else {
            if (it == m_object.constEnd()) {
                if (missing == Missing::Fail)
                    notFound(key);
                return;
            }
            T decoded{};
            if (!decodeValue(*it, &decoded, &m_nested))
                return mismatch(key);
            value = std::move(decoded);
        }
    }
    template<class T> void field(QLatin1StringView key, T &value, DateTag, Missing missing = Missing::Fail)
    {
        if (m_error)
            return;
        const auto it = m_object.constFind(key);
        if constexpr (detail::IsOptional<T>::value) {
            if (it == m_object.constEnd() || it->isNull()) {
                value.reset();
                return;
            }
            QDateTime date;
            if (!decodeDate(*it, &date))
                return mismatch(key);
            value = date;
        } else {
            if (it == m_object.constEnd()) {
                if (missing == Missing::Fail)
                    notFound(key);
                return;
            }
            QDateTime date;
            if (!decodeDate(*it, &date))
                return mismatch(key);
            value = date;
        }
    }

    bool has(QLatin1StringView key) const { return m_object.contains(key); }
    bool ok() const { return !m_error.has_value(); }
    const std::optional<DecodeError> &error() const { return m_error; }

private:
    void notFound(QLatin1StringView key);
    void mismatch(QLatin1StringView key);

    const QJsonObject &m_object;
    std::optional<DecodeError> m_error;
    DecodeError m_nested;
};

// Helpers that records use to implement toJson/fromJson from their visitFields.
template<class T> QJsonObject encodeRecord(const T &record, std::optional<EncodeError> *error = nullptr)
{
    Writer writer;
    visitFields(const_cast<T &>(record), writer);
    if (error)
        *error = writer.error();
    return writer.object();
}

template<class T> bool decodeRecord(const QJsonObject &object, T *out, DecodeError *error)
{
    T record = T();
    Reader reader(object);
    visitFields(record, reader);
    if (!reader.ok()) {
        if (error)
            *error = *reader.error();
        return false;
    }
    *out = std::move(record);
    return true;
}

// Encodes a record, failing on non-finite numbers anywhere inside it.
template<class T>
std::optional<QJsonObject> encodeChecked(const T &record, EncodeError *error = nullptr,
                                         DateStyle dateStyle = DateStyle::ReferenceSeconds)
{
    Writer writer(dateStyle);
    visitFields(const_cast<T &>(record), writer);
    if (!writer.ok()) {
        if (error)
            *error = *writer.error();
        return std::nullopt;
    }
    return writer.object();
}

// Encodes a value of one field. Returns false when the value cannot be encoded (non-finite number).
template<class T> bool encodeValue(const T &value, QJsonValue *out, DateStyle style)
{
    if constexpr (std::is_same_v<T, bool>) {
        *out = value;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            return false;
        *out = double(value);
    } else if constexpr (std::is_integral_v<T>) {
        *out = qint64(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        *out = value;
    } else if constexpr (std::is_same_v<T, QUuid>) {
        *out = uuidText(value);
    } else if constexpr (std::is_same_v<T, QUrl>) {
        *out = value.toString(QUrl::FullyEncoded);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        *out = QString::fromLatin1(value.toBase64());
    } else if constexpr (std::is_same_v<T, QMap<QString, QString>>) {
        QJsonObject object;
        for (auto it = value.cbegin(); it != value.cend(); ++it)
            object.insert(it.key(), it.value());
        *out = object;
    } else if constexpr (detail::TextEnum<T>) {
        *out = toString(value);
    } else if constexpr (detail::IsList<T>::value) {
        QJsonArray array;
        for (const auto &element : value) {
            QJsonValue encoded;
            if (!encodeValue(element, &encoded, style))
                return false;
            array.append(encoded);
        }
        *out = array;
    } else if constexpr (detail::Record<T>) {
        Writer writer(style);
        visitFields(const_cast<T &>(value), writer);
        if (!writer.ok())
            return false;
        *out = writer.object();
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this type");
    }
    return true;
}

// Decodes one field's value; false on a type mismatch or a malformed value.
template<class T> bool decodeValue(const QJsonValue &json, T *out, DecodeError *error)
{
    if constexpr (std::is_same_v<T, bool>) {
        if (!json.isBool())
            return false;
        *out = json.toBool();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!json.isDouble())
            return false;
        *out = T(json.toDouble());
    } else if constexpr (std::is_integral_v<T>) {
        if (!json.isDouble())
            return false;
        const double d = json.toDouble();
        // One past the largest value is a power of two, which a double holds exactly; the
        // largest value itself may round up to it (64-bit types) and then overflow the cast.
        constexpr double end = double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
        if (d != std::floor(d) || d < double(std::numeric_limits<T>::min()) || d >= end)
            return false;
        *out = T(d);
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!json.isString())
            return false;
        *out = json.toString();
    } else if constexpr (std::is_same_v<T, QUuid>) {
        if (!json.isString())
            return false;
        const auto uuid = parseUUID(json.toString());
        if (!uuid)
            return false;
        *out = *uuid;
    } else if constexpr (std::is_same_v<T, QUrl>) {
        if (!json.isString())
            return false;
        QUrl url(json.toString(), QUrl::StrictMode);
        if (!url.isValid() || json.toString().isEmpty())
            return false;
        *out = url;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (!json.isString())
            return false;
        const auto bytes = parseBase64(json.toString());
        if (!bytes)
            return false;
        *out = *bytes;
    } else if constexpr (std::is_same_v<T, QMap<QString, QString>>) {
        if (!json.isObject())
            return false;
        QMap<QString, QString> map;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                return false;
            map.insert(it.key(), it.value().toString());
        }
        *out = map;
    } else if constexpr (detail::TextEnum<T>) {
        if (!json.isString())
            return false;
        return fromString(json.toString(), out);
    } else if constexpr (detail::IsList<T>::value) {
        if (!json.isArray())
            return false;
        T list;
        const QJsonArray array = json.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array) {
            typename detail::IsList<T>::Inner item{};
            if (!decodeValue(element, &item, error))
                return false;
            list.append(std::move(item));
        }
        *out = std::move(list);
    } else if constexpr (detail::Record<T>) {
        if (!json.isObject())
            return false;
        if constexpr (detail::CustomDecoding<T>)
            return fromJson(json.toObject(), out, error);
        else
            return decodeRecord(json.toObject(), out, error);
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this type");
    }
    return true;
}

// Compact JSON bytes of an object.
QByteArray compact(const QJsonObject &object);

} // namespace Json
