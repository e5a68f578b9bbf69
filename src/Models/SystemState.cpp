/*
 * Turns the machine's status records into JSON objects and back. Encoding goes through
 * Json::encodeChecked and decoding through Json::decodeRecord, which work from each record's
 * visitFields overload, so a change to the JSON form is made in the header's field lists, not
 * here.
 */
#include "Models/SystemState.h"

std::optional<QJsonObject> toJson(const AudioOutputState &output, Json::EncodeError *error)
{
    return Json::encodeChecked(output, error);
}

bool fromJson(const QJsonObject &object, AudioOutputState *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

std::optional<QJsonObject> toJson(const AccessoryBatteryState &battery, Json::EncodeError *error)
{
    return Json::encodeChecked(battery, error);
}

bool fromJson(const QJsonObject &object, AccessoryBatteryState *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}

std::optional<QJsonObject> toJson(const SystemState &state, Json::EncodeError *error)
{
    return Json::encodeChecked(state, error);
}

bool fromJson(const QJsonObject &object, SystemState *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}
