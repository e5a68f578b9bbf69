/*
 * Converts weather styles to and from text through the single table WeatherStyleTexts.
 */
#include "Models/WeatherStyle.h"

QString toString(WeatherStyle value) { return WeatherStyleTexts.toText(value); }

bool fromString(QStringView text, WeatherStyle *out) { return WeatherStyleTexts.read(text, out); }
