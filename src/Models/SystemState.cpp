#include "Models/SystemState.h"

std::optional<QJsonObject> toJson(const MivoAudioOutput &output, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(output, error);
}

bool fromJson(const QJsonObject &object, MivoAudioOutput *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}

std::optional<QJsonObject> toJson(const MivoAccessoryBattery &battery, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(battery, error);
}

bool fromJson(const QJsonObject &object, MivoAccessoryBattery *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}

std::optional<QJsonObject> toJson(const SystemState &state, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(state, error);
}

bool fromJson(const QJsonObject &object, SystemState *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}
