#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

// Typed values of the device registry (a value of another type is none), and the texts of
// permission states.
namespace SystemPropertyValues {

// A number; a Boolean is no number.
inline std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

inline std::optional<bool> boolean(const QVariant &value)
{
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

inline std::optional<QString> text(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The authorization status of a permission the system grants (Bluetooth, Focus), and its text.
constexpr int Authorized = 3;

inline QString authorizationText(int value)
{
    switch (value) {
    case 0:
        return QStringLiteral("notDetermined");
    case 1:
        return QStringLiteral("restricted");
    case 2:
        return QStringLiteral("denied");
    case Authorized:
        return QStringLiteral("authorized");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace SystemPropertyValues
