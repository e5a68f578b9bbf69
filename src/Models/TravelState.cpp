#include "Models/TravelState.h"

QString toString(MivoTravelMode value) { return MivoTravelModeTexts.toText(value); }

bool fromString(QStringView text, MivoTravelMode *out) { return MivoTravelModeTexts.read(text, out); }

std::optional<QJsonObject> toJson(const TravelState &state, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(state, error);
}

bool fromJson(const QJsonObject &object, TravelState *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}
