/*
 * Converts tabs to and from text through the single table TabTexts.
 */
#include "Models/Tab.h"

QString toString(Tab value) { return TabTexts.toText(value); }

bool fromString(QStringView text, Tab *out) { return TabTexts.read(text, out); }
