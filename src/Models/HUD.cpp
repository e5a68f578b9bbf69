/*
 * Forwards kinds to their text table and records to the Json helpers, so a new kind or field needs
 * no change here.
 */
#include "Models/HUD.h"

QString toString(HUDKind value) { return HUDKindTexts.toText(value); }

bool fromString(QStringView text, HUDKind *out) { return HUDKindTexts.read(text, out); }

std::optional<QJsonObject> toJson(const HUD &hud, Json::EncodeError *error) { return Json::encodeChecked(hud, error); }

bool fromJson(const QJsonObject &object, HUD *out, Json::DecodeError *error)
{
    return Json::decodeRecord(object, out, error);
}
