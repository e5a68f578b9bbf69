#include "Platform/LaunchAtLogin.h"

QString toString(LoginItemStatus status)
{
    switch (status) {
    case LoginItemStatus::notRegistered:
        return QStringLiteral("notRegistered");
    case LoginItemStatus::enabled:
        return QStringLiteral("enabled");
    case LoginItemStatus::requiresApproval:
        return QStringLiteral("requiresApproval");
    case LoginItemStatus::notFound:
        return QStringLiteral("notFound");
    }
    return {};
}

bool fromString(QStringView text, LoginItemStatus *out)
{
    for (const auto status : {LoginItemStatus::notRegistered, LoginItemStatus::enabled,
                              LoginItemStatus::requiresApproval, LoginItemStatus::notFound}) {
        if (text == toString(status)) {
            *out = status;
            return true;
        }
    }
    return false;
}
