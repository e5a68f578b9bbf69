/*
 * Hands both display records to the same two Json helpers, so neither has encoding or decoding
 * rules of its own here.
 */
#include "Models/DisplaySelection.h"

std::optional<QJsonObject> toJson(const DisplayInfo &info, Json::EncodeError *error)
{
    return Json::encodeChecked(info, error);
}

bool fromJson(const QJsonObject &object, DisplayInfo *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

std::optional<QJsonObject> toJson(const DisplaySelection &selection, Json::EncodeError *error)
{
    return Json::encodeChecked(selection, error);
}

bool fromJson(const QJsonObject &object, DisplaySelection *out, Json::DecodeError *error)
{
    // The result and error pass straight through, so the helper alone decides what *out holds
    // after a failure.
    return Json::decodeRecord(object, out, error);
}
