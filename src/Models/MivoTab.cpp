/*
 * Converts tabs to and from raw text through the header's table.
 */
#include "Models/MivoTab.h"

QString toString(MivoTab value) { return MivoTabTexts.toText(value); }

bool fromString(QStringView text, MivoTab *out) { return MivoTabTexts.read(text, out); }
