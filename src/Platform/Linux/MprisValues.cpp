/*
 * Each reader narrows a loosely typed QVariant to one C++ type by comparing its exact meta type,
 * and answers nullopt where that does not match, so a text like "5" is not converted to a number.
 * They unwrap the value with opened() first. Lists and dictionaries may still be packed in a
 * QDBusArgument, and are extracted only once their signature matches. path() falls back on text()
 * and number() on integer(), so both inherit those checks. No state is kept between calls.
 */
#include "Platform/Linux/MprisValues.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <cmath>

namespace {

// A variant that still wraps a variant (v inside v) is opened once.
QVariant opened(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

std::optional<QVariantMap> MprisValues::dictionary(const QVariant &raw)
{
    const QVariant value = opened(raw);
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Anything but a{sv} would make the demarshaller complain and hand back garbage.
    if (argument.currentSignature() != QLatin1StringView("a{sv}"))
        return std::nullopt;
    QVariantMap map;
    argument >> map;
    return map;
}

std::optional<QString> MprisValues::text(const QVariant &raw)
{
    const QVariant value = opened(raw);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> MprisValues::texts(const QVariant &raw, qsizetype maximum)
{
    const QVariant value = opened(raw);
    QStringList list;
    // A lone text becomes a list of one, even when that text is empty.
    if (value.typeId() == QMetaType::QString) {
        list.append(value.toString());
    } else if (value.typeId() == QMetaType::QStringList) {
        list = value.toStringList();
    } else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1StringView("as"))
            return std::nullopt;
        argument >> list;
    } else {
        return std::nullopt;
    }
    // The cut comes after the whole list is read and keeps the front: 20 entries with a maximum of
    // 16 leave the first 16.
    if (list.size() > maximum)
        list.resize(maximum);
    return list;
}

std::optional<QString> MprisValues::path(const QVariant &raw)
{
    const QVariant value = opened(raw);
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return text(value);
}

std::optional<qint64> MprisValues::integer(const QVariant &raw)
{
    const QVariant value = opened(raw);
    // Bool is not among the cases, so true is refused instead of being read as 1.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // Casting a larger value would wrap it to a negative number.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Inside the range a 64-bit integer holds exactly.
        if (!std::isfinite(number) || std::abs(number) >= 9.2e18)
            return std::nullopt;
        // The fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> MprisValues::number(const QVariant &raw)
{
    const QVariant value = opened(raw);
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional(number) : std::nullopt;
    }
    // Integers beyond 2^53 may be rounded here, as a double cannot hold each of them.
    if (const auto whole = integer(value))
        return double(*whole);
    return std::nullopt;
}

std::optional<bool> MprisValues::boolean(const QVariant &raw)
{
    const QVariant value = opened(raw);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}
