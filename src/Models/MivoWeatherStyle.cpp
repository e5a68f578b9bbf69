/*
 * Converts weather styles to and from raw text through the header's table.
 */
#include "Models/MivoWeatherStyle.h"

QString toString(MivoWeatherStyle value) { return MivoWeatherStyleTexts.toText(value); }

bool fromString(QStringView text, MivoWeatherStyle *out) { return MivoWeatherStyleTexts.read(text, out); }
