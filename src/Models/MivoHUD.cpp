/*
 * Passes HUD kinds to their text table and HUD records to the MivoJson helpers, handing on the
 * caller's error pointer.
 */
#include "Models/MivoHUD.h"

QString toString(HUDKind value) { return HUDKindTexts.toText(value); }

bool fromString(QStringView text, HUDKind *out) { return HUDKindTexts.read(text, out); }

std::optional<QJsonObject> toJson(const MivoHUD &hud, MivoJson::EncodeError *error)
{
    return MivoJson::encodeChecked(hud, error);
}

bool fromJson(const QJsonObject &object, MivoHUD *out, MivoJson::DecodeError *error)
{
    return MivoJson::decodeRecord(object, out, error);
}
