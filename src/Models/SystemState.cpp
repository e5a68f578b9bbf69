#include "Models/SystemState.h"

QJsonObject toJson(const MivoAudioOutput &output)
{
    return MivoJson::encodeRecord(output);
}

bool fromJson(const QJsonObject &object, MivoAudioOutput *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}

QJsonObject toJson(const MivoAccessoryBattery &battery)
{
    return MivoJson::encodeRecord(battery);
}

bool fromJson(const QJsonObject &object, MivoAccessoryBattery *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}

QJsonObject toJson(const SystemState &state)
{
    return MivoJson::encodeRecord(state);
}

bool fromJson(const QJsonObject &object, SystemState *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}
