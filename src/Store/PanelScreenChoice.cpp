/*
 * Turns the preferences and the reported screens into the list of screens to use, plus a
 * description of that choice with its mode, status text and selectable displays. Unusable and
 * repeated screens are filtered out first, then the mode is fixed from the preferences, and only
 * then are screens picked for it. When a single-screen mode cannot be met, the main display or
 * else the first usable screen stands in and the state is marked as a fallback. The preferences
 * are only read, so a saved choice survives its display's absence.
 */
#include "Store/PanelScreenChoice.h"

#include "Base/Json.h"
#include "Base/Text.h"
#include "Models/Preferences.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace {

// The system's UUID text in the one form that is compared: upper case. Text that is not a UUID
// cannot be chosen or matched, so it counts as no UUID.
std::optional<QString> canonicalUUID(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto uuid = Json::parseUUID(*text);
    if (!uuid)
        return std::nullopt;
    return Json::uuidText(*uuid);
}

constexpr QLatin1StringView TemporaryUse(" temporarily. The saved choice will resume when it is available.");

} // namespace

QString PanelScreenChoice::displayName(const QString &name)
{
    return Text::leadingCharacters(name, DisplayInfo::MaximumNameLength);
}

PanelScreenChoice::Resolution PanelScreenChoice::resolve(const Preferences &preferences, const Displays &displays)
{
    return resolve(preferences, displays.screens(), displays.mainDisplayId());
}

PanelScreenChoice::Resolution PanelScreenChoice::resolve(const Preferences &preferences, const QList<Screen> &screens,
                                                         quint32 mainDisplayId)
{
    // Usable screens, in order; the first screen with a display number wins it.
    QList<Entry> entries;
    QSet<quint32> seen;
    for (const Screen &screen : screens) {
        // Tested before the number is recorded as seen, so an unusable screen does not block a
        // later usable one with the same number.
        if (screen.id == 0 || !screen.isOnline || !screen.isActive || screen.isAsleep)
            continue;
        if (seen.contains(screen.id))
            continue;
        seen.insert(screen.id);
        entries.append(Entry{screen.id, screen, canonicalUUID(screen.uuid)});
    }

    // Counts usable screens only. With UUIDs A, A and B the counts are 2 and 1, so just B can be
    // selected; a sleeping twin would not count.
    QHash<QString, int> uuidCounts;
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.uuid)
            ++uuidCounts[*entry.uuid];
    }

    Resolution result;
    DisplaySelection &state = result.state;
    for (const Entry &entry : std::as_const(entries)) {
        // A negative size is turned positive and the origin moved to match: x 100 with width -50
        // becomes x 50 with width 50.
        const QRectF frame = entry.screen.frame.normalized();
        DisplayInfo info;
        info.id = entry.id;
        info.uuid = entry.uuid;
        info.name = displayName(entry.screen.name);
        info.isBuiltIn = entry.screen.isBuiltIn;
        info.isMain = entry.id == mainDisplayId;
        info.canSelect = entry.uuid && uuidCounts.value(*entry.uuid) == 1;
        info.x = frame.x();
        info.y = frame.y();
        info.width = frame.width();
        info.height = frame.height();
        info.scale = entry.screen.scale;
        // One description per entry in the same order, so an index into the entries also fits this
        // list; the status texts below rely on that.
        state.available.append(info);
    }

    // Saved text that does not parse leaves the request empty, and the mode then falls through to
    // the built-in or main display.
    const auto requested = Json::parseUUID(preferences.selectedDisplayUUID);
    state.requestedUUID = requested ? Json::uuidText(*requested) : QString();

    // The order sets the precedence: all displays, then a saved display, then the built-in one. A
    // saved UUID stays in the state even when all displays win.
    if (preferences.showOnAllDisplays)
        state.mode = DisplayMode::All;
    else if (!state.requestedUUID.isEmpty())
        state.mode = DisplayMode::Selected;
    else if (preferences.preferBuiltInDisplay)
        state.mode = DisplayMode::BuiltIn;
    else
        state.mode = DisplayMode::Main;

    // Must return before the index lookups below, which need at least one entry. No screens or
    // display numbers are selected, and only a saved choice counts as a fallback here.
    if (entries.isEmpty()) {
        state.isFallback = state.mode == DisplayMode::Selected;
        state.status = QStringLiteral("No active display is available. Your display choice is kept.");
        return result;
    }

    // Index 0 stands when no entry carries the main display's number, so the main mode below
    // compares the number again to tell the two cases apart.
    qsizetype fallback = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).id == mainDisplayId) {
            fallback = i;
            break;
        }
    }
    const QString fallbackName = state.available.at(fallback).name;

    auto choose = [&](qsizetype index, bool isFallback, QString status) {
        result.screens = {entries.at(index)};
        state.isFallback = isFallback;
        state.status = std::move(status);
    };

    if (state.mode == DisplayMode::All) {
        result.screens = entries;
        state.isFallback = false;
        state.status = entries.size() == 1 ? QStringLiteral("Showing on the available display.")
                                           : QStringLiteral("Showing on all ") + QString::number(entries.size())
                + QStringLiteral(" available displays.");
    } else if (state.mode == DisplayMode::Selected) {
        // Matched by UUID alone: a display number or a name may belong to another display next time.
        QList<qsizetype> matches;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // An entry without a UUID never equals the requested text, which is not empty in this
            // mode.
            if (entries.at(i).uuid == state.requestedUUID)
                matches.append(i);
        }
        // Two matches are as unusable as none: if entries 0 and 2 share the saved UUID, neither is
        // preferred and the fallback screen is used, with its own status text.
        if (matches.size() == 1)
            choose(matches.first(), false,
                   QStringLiteral("Using ") + state.available.at(matches.first()).name + QLatin1Char('.'));
        else
            choose(fallback, true,
                   (matches.isEmpty() ? QStringLiteral("The saved display is unavailable.")
                                      : QStringLiteral("The saved display cannot be identified uniquely."))
                       + QStringLiteral(" Using ") + fallbackName + TemporaryUse);
    } else if (state.mode == DisplayMode::BuiltIn) {
        // Stays -1 when there is no built-in screen; with several, the first in screen order is
        // taken.
        qsizetype builtIn = -1;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).screen.isBuiltIn) {
                builtIn = i;
                break;
            }
        }
        if (builtIn >= 0)
            choose(builtIn, false, QStringLiteral("Using the built-in display."));
        else
            choose(fallback, true,
                   QStringLiteral("No built-in display is available. Using ") + fallbackName + QLatin1Char('.'));
    } else {
        if (entries.at(fallback).id == mainDisplayId)
            choose(fallback, false, QStringLiteral("Using the main display."));
        else
            choose(fallback, true,
                   QStringLiteral("The main display is unavailable. Using ") + fallbackName + QLatin1Char('.'));
    }

    // Taken from the final screens after every mode has chosen, so the published numbers match the
    // returned entries in content and order.
    for (const Entry &entry : std::as_const(result.screens))
        state.selectedDisplayIDs.append(entry.id);
    return result;
}
