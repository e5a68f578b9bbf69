#include "Models/TravelState.h"

QString toString(MivoTravelMode mode)
{
    switch (mode) {
    case MivoTravelMode::automobile:
        return QStringLiteral("automobile");
    case MivoTravelMode::walking:
        return QStringLiteral("walking");
    }
    return QString();
}

bool fromString(QStringView text, MivoTravelMode *out)
{
    for (const MivoTravelMode mode : allTravelModes) {
        if (text == toString(mode)) {
            *out = mode;
            return true;
        }
    }
    return false;
}

std::optional<QJsonObject> toJson(const TravelState &state, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(state, error);
}

bool fromJson(const QJsonObject &object, TravelState *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}
