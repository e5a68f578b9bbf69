#include "Models/MivoHUD.h"

QString toString(HUDKind kind)
{
    switch (kind) {
    case HUDKind::volume:
        return QStringLiteral("volume");
    case HUDKind::brightness:
        return QStringLiteral("brightness");
    case HUDKind::battery:
        return QStringLiteral("battery");
    case HUDKind::bluetooth:
        return QStringLiteral("bluetooth");
    case HUDKind::focus:
        return QStringLiteral("focus");
    case HUDKind::notification:
        return QStringLiteral("notification");
    case HUDKind::lock:
        return QStringLiteral("lock");
    }
    Q_UNREACHABLE();
    return {};
}

bool fromString(QStringView text, HUDKind *out)
{
    for (const HUDKind kind : HUDKindAllCases) {
        if (text == toString(kind)) {
            *out = kind;
            return true;
        }
    }
    return false;
}

std::optional<QJsonObject> toJson(const MivoHUD &hud, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(hud, error);
}

bool fromJson(const QJsonObject &object, MivoHUD *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}
