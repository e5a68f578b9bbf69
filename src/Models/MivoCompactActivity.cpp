/*
 * Converts activities to and from raw texts, and separately gives them display names: media is
 * "media" as raw text but "Now Playing" on screen.
 */
#include "Models/MivoCompactActivity.h"

QString toString(MivoCompactActivity value) { return MivoCompactActivityTexts.toText(value); }

bool fromString(QStringView text, MivoCompactActivity *out) { return MivoCompactActivityTexts.read(text, out); }

QString displayName(MivoCompactActivity activity)
{
    switch (activity) {
    case MivoCompactActivity::media:
        return QStringLiteral("Now Playing");
    case MivoCompactActivity::calendar:
        return QStringLiteral("Calendar");
    case MivoCompactActivity::timer:
        return QStringLiteral("Timer");
    case MivoCompactActivity::clock:
        return QStringLiteral("Clock");
    }
    // Reached only by a value outside the enum's four cases.
    return QString();
}
