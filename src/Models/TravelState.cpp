/*
 * Converts travel modes to and from text through TravelModeTexts, and the travel snapshot to and
 * from JSON through its visitFields list.
 */
#include "Models/TravelState.h"

QString toString(TravelMode value) { return TravelModeTexts.toText(value); }

bool fromString(QStringView text, TravelMode *out) { return TravelModeTexts.read(text, out); }

std::optional<QJsonObject> toJson(const TravelState &state, Json::EncodeError *error)
{
    return Json::encodeChecked(state, error);
}

bool fromJson(const QJsonObject &object, TravelState *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}
