#pragma once

#include "Models/DisplaySelection.h"
#include "Models/Preferences.h"

#include <QtCore/QList>
#include <QtCore/QString>

// What the "Show on display" picker offers and shows for a display selection and the saved
// display preferences. The choice texts are those Store::chooseDisplay() takes: "builtIn",
// "main", "all" or the UUID of one display.
namespace DisplayChoices {

struct Option
{
    QString title;
    // A symbol before the title; empty for none.
    QString symbol;
    // The choice the option stands for.
    QString tag;
    bool enabled = true;

    bool operator==(const Option &) const = default;
};

// The saved display's UUID in canonical upper-case form; empty when none is saved or the text is
// no UUID.
QString savedUUID(const Preferences &preferences);
// The choice the picker shows as its current value.
QString selection(const Preferences &preferences);
// The displays that can be chosen by their UUID, in the order of `available`.
QList<DisplayInfo> choices(const DisplaySelection &selection);
// The name of a display, with its place in `available` when another display has the same name:
// "Studio Display (2)".
QString title(const DisplayInfo &display, const QList<DisplayInfo> &available);
// The three modes (the built-in one marked unavailable while the known displays include no built-in
// one), the selectable displays and, while it is missing, the saved display (disabled).
QList<Option> options(const DisplaySelection &selection, const Preferences &preferences);
// Some display cannot be chosen by its identity: the note about it shows.
bool showsIdentityNote(const DisplaySelection &selection);
// The symbol of the status note.
QString statusSymbol(const DisplaySelection &selection);

QString unavailableSavedTitle();
QString builtInTitle();
// The built-in display's mode while the known displays include no built-in one.
QString unavailableBuiltInTitle();
QString identityNoteText();

} // namespace DisplayChoices
