#pragma once

#include "Models/MivoDisplaySelection.h"
#include "Models/MivoPreferences.h"

#include <QtCore/QList>
#include <QtCore/QString>

// What the "Show on display" picker offers and shows for a display selection and the saved
// display preferences. The choice texts are those MivoStore::chooseDisplay() takes: "builtIn",
// "main", "all" or the UUID of one display.
namespace MivoDisplayChoices {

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
QString savedUUID(const MivoPreferences &preferences);
// The choice the picker shows as its current value.
QString selection(const MivoPreferences &preferences);
// The displays that can be chosen by their UUID, in the order of `available`.
QList<MivoDisplayInfo> choices(const MivoDisplaySelection &selection);
// The name of a display, with its place in `available` when another display has the same name:
// "Studio Display (2)".
QString title(const MivoDisplayInfo &display, const QList<MivoDisplayInfo> &available);
// The three modes (the built-in one marked unavailable while the known displays include no built-in
// one), the selectable displays and, while it is missing, the saved display (disabled).
QList<Option> options(const MivoDisplaySelection &selection, const MivoPreferences &preferences);
// Some display cannot be chosen by its identity: the note about it shows.
bool showsIdentityNote(const MivoDisplaySelection &selection);
// The symbol of the status note.
QString statusSymbol(const MivoDisplaySelection &selection);

QString unavailableSavedTitle();
QString builtInTitle();
// The built-in display's mode while the known displays include no built-in one.
QString unavailableBuiltInTitle();
QString identityNoteText();

} // namespace MivoDisplayChoices
