#include "Models/MediaState.h"

std::optional<QJsonObject> toJson(const MediaState &state, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(state, error);
}

bool fromJson(const QJsonObject &object, MediaState *out, MivoJson::DecodeError *error)
{
    // A null value reads as a missing key, so every field falls back to its default.
    QJsonObject present = object;
    for (auto it = present.begin(); it != present.end();) {
        if (it.value().isNull())
            it = present.erase(it);
        else
            ++it;
    }
    return MivoJson::decodeRecord(present, out, error);
}
