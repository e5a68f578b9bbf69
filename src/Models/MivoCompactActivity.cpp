#include "Models/MivoCompactActivity.h"

QString toString(MivoCompactActivity value) { return MivoCompactActivityTexts.toText(value); }

bool fromString(QStringView text, MivoCompactActivity *out) { return MivoCompactActivityTexts.read(text, out); }
