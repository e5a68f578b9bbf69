/*
 * Gives display information and the display selection their JSON forms; both take the same checked
 * encoder and record decoder, which receive the caller's error pointer unchanged.
 */
#include "Models/MivoDisplaySelection.h"

std::optional<QJsonObject> toJson(const MivoDisplayInfo &info, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(info, error);
}

bool fromJson(const QJsonObject &object, MivoDisplayInfo *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}

std::optional<QJsonObject> toJson(const MivoDisplaySelection &selection, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(selection, error);
}

bool fromJson(const QJsonObject &object, MivoDisplaySelection *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}
