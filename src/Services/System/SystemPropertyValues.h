#pragma once

#include <QtCore/QString>

// The texts of permission states.
namespace SystemPropertyValues {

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
