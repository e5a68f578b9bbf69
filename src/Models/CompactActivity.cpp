/*
 * Converts activities to and from raw texts through the header's one table, and names them for
 * menus through a separate switch.
 */
#include "Models/CompactActivity.h"

QString toString(CompactActivity value) { return CompactActivityTexts.toText(value); }

bool fromString(QStringView text, CompactActivity *out) { return CompactActivityTexts.read(text, out); }

QString displayName(CompactActivity activity)
{
    switch (activity) {
    case CompactActivity::media:
        return QStringLiteral("Now Playing");
    case CompactActivity::calendar:
        return QStringLiteral("Calendar");
    case CompactActivity::timer:
        return QStringLiteral("Timer");
    case CompactActivity::clock:
        return QStringLiteral("Clock");
    }
    // Reached only by a value outside the enum, or by a new activity without a case above.
    return QString();
}
