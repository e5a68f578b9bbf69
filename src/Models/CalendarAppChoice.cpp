/*
 * Turns an application ID into its stored text by adding the ".desktop" suffix, and back by ruling
 * out empty text and named choices before removing it.
 */
#include "Models/CalendarAppChoice.h"

#include "Models/Preferences.h"

namespace {

constexpr QLatin1StringView DesktopSuffix(".desktop");

} // namespace

QString CalendarAppChoice::forApplication(const QString &identifier) { return identifier + DesktopSuffix; }

std::optional<QString> CalendarAppChoice::application(const QString &stored)
{
    if (stored.isEmpty() || CalendarAppTexts.fromText(stored))
        return std::nullopt;
    // The strict size test keeps a bare ".desktop" from yielding an empty ID.
    if (stored.size() > DesktopSuffix.size() && stored.endsWith(DesktopSuffix))
        return stored.chopped(DesktopSuffix.size());
    return stored;
}
