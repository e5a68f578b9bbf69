/*
 * Turns the display preferences and the displays present now into the entries of a picker and the
 * value that is current among them. options() gives the entries and selection() the value, and the
 * two must agree: both take the saved display from savedUUID(), and in both showOnAllDisplays
 * outranks it. The functions keep no state and work from their arguments alone.
 */
#include "Ui/Settings/Pages/MivoDisplayChoices.h"

#include "Base/MivoJson.h"

#include <algorithm>

namespace MivoDisplayChoices {

// The stored text is parsed and written out again, so comparisons do not depend on how it was
// spelled in the preferences; a display's own uuid must be in the form that uuidText() gives. Text
// that does not parse counts as no saved display.
QString savedUUID(const MivoPreferences &preferences)
{
    if (preferences.selectedDisplayUUID.isEmpty())
        return {};
    const std::optional<QUuid> uuid = MivoJson::parseUUID(preferences.selectedDisplayUUID);
    return uuid ? MivoJson::uuidText(*uuid) : QString();
}

// The first match wins: all displays, then the saved one, then built-in or main. A saved display
// is returned even while it is not connected, and options() then adds an entry for it.
QString selection(const MivoPreferences &preferences)
{
    if (preferences.showOnAllDisplays)
        return MivoDisplayMode::All;
    const QString saved = savedUUID(preferences);
    if (!saved.isEmpty())
        return saved;
    return preferences.preferBuiltInDisplay ? QString(MivoDisplayMode::BuiltIn) : QString(MivoDisplayMode::Main);
}

QList<MivoDisplayInfo> choices(const MivoDisplaySelection &selection)
{
    QList<MivoDisplayInfo> selectable;
    for (const MivoDisplayInfo &display : selection.available) {
        if (display.canSelect)
            selectable.append(display);
    }
    return selectable;
}

// The number is the display's place in the whole list, not among its namesakes: for the names A,
// B, A the titles are "A (1)", "B" and "A (3)". A display that is not in the list, compared by id,
// keeps its plain name.
QString title(const MivoDisplayInfo &display, const QList<MivoDisplayInfo> &available)
{
    // The count includes the display itself when it is listed, so 1 means the name is unique.
    const auto sameName = std::count_if(available.cbegin(), available.cend(),
                                        [&](const MivoDisplayInfo &other) { return other.name == display.name; });
    if (sameName <= 1)
        return display.name;
    const auto found = std::find_if(available.cbegin(), available.cend(),
                                    [&](const MivoDisplayInfo &other) { return other.id == display.id; });
    if (found == available.cend())
        return display.name;
    return display.name + QStringLiteral(" (") + QString::number(found - available.cbegin() + 1) + u')';
}

// With no displays at all the built-in entry keeps its plain title, as the empty list is excluded
// from the test below.
QList<Option> options(const MivoDisplaySelection &selection, const MivoPreferences &preferences)
{
    // Among displays none of which is built in, the choice still stands for the next time one is
    // connected, but it says that none is there now, as the status note beneath does.
    const bool noBuiltIn = !selection.available.isEmpty()
        && std::none_of(selection.available.cbegin(), selection.available.cend(),
                        [](const MivoDisplayInfo &display) { return display.isBuiltIn; });
    // The last field says whether the entry can be chosen; these three can be, whatever is
    // connected.
    QList<Option> list{
        {noBuiltIn ? unavailableBuiltInTitle() : builtInTitle(), {}, MivoDisplayMode::BuiltIn, true},
        {QStringLiteral("Main display"), {}, MivoDisplayMode::Main, true},
        {QStringLiteral("All displays"), {}, MivoDisplayMode::All, true},
    };
    const QList<MivoDisplayInfo> selectable = choices(selection);
    for (const MivoDisplayInfo &display : selectable) {
        // Numbered against all available displays, not just the selectable ones, so the numbers
        // shown can have gaps.
        list.append({title(display, selection.available),
                     display.isBuiltIn ? QStringLiteral("laptopcomputer") : QStringLiteral("display"),
                     display.uuid.value_or(QString()), true});
    }
    // The saved display stays visible, as the current value, while it is gone; it cannot be
    // chosen again from here.
    const QString saved = savedUUID(preferences);
    // Searches the selectable displays only, so a saved display that is connected but cannot be
    // selected counts as gone.
    const bool savedPresent = std::any_of(selectable.cbegin(), selectable.cend(),
                                          [&](const MivoDisplayInfo &d) { return d.uuid && *d.uuid == saved; });
    // Under showOnAllDisplays the current value is the "All displays" entry, so the missing
    // display needs none.
    if (!preferences.showOnAllDisplays && !saved.isEmpty() && !savedPresent)
        list.append({unavailableSavedTitle(), {}, saved, false});
    return list;
}

// One display that cannot be selected is enough for the note; an empty list gives false.
bool showsIdentityNote(const MivoDisplaySelection &selection)
{
    return std::any_of(selection.available.cbegin(), selection.available.cend(),
                       [](const MivoDisplayInfo &display) { return !display.canSelect; });
}

QString statusSymbol(const MivoDisplaySelection &selection)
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

} // namespace MivoDisplayChoices
