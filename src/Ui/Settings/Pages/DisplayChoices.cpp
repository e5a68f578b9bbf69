/*
 * Turns the store's display selection and the saved display preferences into what the display menu
 * shows: its entries, the current one and the texts of its notes. The functions keep no state and
 * work only on their arguments. The link between them is the tag: options() gives each entry a
 * mode name or a UUID, and selection() returns the tag of the entry that is current, so the two
 * must treat the saved display alike.
 */
#include "Ui/Settings/Pages/DisplayChoices.h"

#include "Base/Json.h"

#include <algorithm>

namespace DisplayChoices {

QString savedUUID(const Preferences &preferences)
{
    if (preferences.selectedDisplayUUID.isEmpty())
        return {};
    // Parsing and writing the text again brings differently written forms of one UUID to a single
    // spelling, which the plain text comparison in options() relies on. Text that does not parse
    // counts as no saved display.
    const std::optional<QUuid> uuid = Json::parseUUID(preferences.selectedDisplayUUID);
    return uuid ? Json::uuidText(*uuid) : QString();
}

QString selection(const Preferences &preferences)
{
    // The order is the precedence: all displays wins over a saved display, and a saved display
    // wins over the built-in or main mode. A UUID may therefore stay saved while another mode is
    // current.
    if (preferences.showOnAllDisplays)
        return DisplayMode::All;
    const QString saved = savedUUID(preferences);
    if (!saved.isEmpty())
        return saved;
    return preferences.preferBuiltInDisplay ? QString(DisplayMode::BuiltIn) : QString(DisplayMode::Main);
}

QList<DisplayInfo> choices(const DisplaySelection &selection)
{
    QList<DisplayInfo> selectable;
    for (const DisplayInfo &display : selection.available) {
        if (display.canSelect)
            selectable.append(display);
    }
    return selectable;
}

QString title(const DisplayInfo &display, const QList<DisplayInfo> &available)
{
    // The display is itself part of the list as a rule, so a count of one means its name is unique
    // and needs no number.
    const auto sameName = std::count_if(available.cbegin(), available.cend(),
                                        [&](const DisplayInfo &other) { return other.name == display.name; });
    if (sameName <= 1)
        return display.name;
    const auto found = std::find_if(available.cbegin(), available.cend(),
                                    [&](const DisplayInfo &other) { return other.id == display.id; });
    if (found == available.cend())
        return display.name;
    // The number is the place among all available displays, not among those of the same name: with
    // "Studio Display", "Laptop" and "Studio Display" the two equal names read "Studio Display
    // (1)" and "Studio Display (3)".
    return display.name + QStringLiteral(" (") + QString::number(found - available.cbegin() + 1) + u')';
}

QList<Option> options(const DisplaySelection &selection, const Preferences &preferences)
{
    // Among displays none of which is built in, the choice still stands for the next time one is
    // connected, but it says that none is there now, as the status note beneath does.
    const bool noBuiltIn = !selection.available.isEmpty()
        && std::none_of(selection.available.cbegin(), selection.available.cend(),
                        [](const DisplayInfo &display) { return display.isBuiltIn; });
    QList<Option> list{
        {noBuiltIn ? unavailableBuiltInTitle() : builtInTitle(), {}, DisplayMode::BuiltIn, true},
        {QStringLiteral("Main display"), {}, DisplayMode::Main, true},
        {QStringLiteral("All displays"), {}, DisplayMode::All, true},
    };
    const QList<DisplayInfo> selectable = choices(selection);
    for (const DisplayInfo &display : selectable) {
        // The title gets the full list rather than the selectable one, so displays that cannot be
        // chosen still count for equal names and for the numbers.
        list.append({title(display, selection.available),
                     display.isBuiltIn ? QStringLiteral("laptopcomputer") : QStringLiteral("display"),
                     display.uuid.value_or(QString()), true});
    }
    // The saved display stays visible, as the current value, while it is gone; it cannot be
    // chosen again from here.
    const QString saved = savedUUID(preferences);
    const bool savedPresent = std::any_of(selectable.cbegin(), selectable.cend(),
                                          [&](const DisplayInfo &d) { return d.uuid && *d.uuid == saved; });
    // With all displays chosen, selection() returns that mode and no entry for the saved display
    // is needed. Otherwise selection() returns the saved UUID, and without this entry the menu
    // would have nothing to show as current.
    if (!preferences.showOnAllDisplays && !saved.isEmpty() && !savedPresent)
        list.append({unavailableSavedTitle(), {}, saved, false});
    return list;
}

bool showsIdentityNote(const DisplaySelection &selection)
{
    return std::any_of(selection.available.cbegin(), selection.available.cend(),
                       [](const DisplayInfo &display) { return !display.canSelect; });
}

QString statusSymbol(const DisplaySelection &selection)
{
    return selection.isFallback ? QStringLiteral("exclamationmark.circle") : QStringLiteral("display");
}

QString unavailableSavedTitle() { return QStringLiteral("Saved display (unavailable)"); }

QString builtInTitle() { return QStringLiteral("Built-in display"); }

QString unavailableBuiltInTitle() { return QStringLiteral("Built-in display (unavailable)"); }

QString identityNoteText()
{
    return QStringLiteral(
        "Some displays do not have a unique saved identity. Main, Built-in and All displays remain available.");
}

} // namespace DisplayChoices
