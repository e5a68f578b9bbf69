#include "Models/MediaState.h"

std::optional<QJsonObject> toJson(const MediaState &state, Json::EncodeError *error)
{
    return Json::encodeChecked(state, error);
}

bool fromJson(const QJsonObject &object, MediaState *out, Json::DecodeError *error)
{
    // A null value reads as a missing key, so every field falls back to its default.
    QJsonObject present = object;
    for (auto it = present.begin(); it != present.end();) {
        if (it.value().isNull())
            it = present.erase(it);
        else
            ++it;
    }
    return Json::decodeRecord(present, out, error);
}
