/*
 * Registers the rows that open settings, change or reset preferences, choose a display and
 * complete onboarding. Rows that change the record set it in the store first and save it second,
 * and saveFailure turns the outcome into an empty refusal or a 500. Display selection maps the
 * store's error kinds to statuses itself.
 */
#include "Control/Commands/CommandRows.h"
#include "Models/DisplayError.h"
#include "Store/Store.h"

namespace {

using CommandRows::ControlError;
using CommandRows::Refusal;

// A save that failed answers with the store's reason, or the row's own text when it gave none.
Refusal saveFailure(const Store &store, bool saved, const QString &fallback)
{
    if (saved)
        return std::nullopt;
    // What stays in force after a failed save is the store's decision; the reply says why.
    const std::optional<QString> &message = store.lastError();
    // A missing and an empty reason both lead to the fallback, so the reply is not left blank by
    // either.
    return ControlError::failed(message && !message->isEmpty() ? *message : fallback);
}

} // namespace

void CommandRows::addSettings(DevelopmentCommands &table, Store &store)
{
    table.add(QStringLiteral("settings"), [&store] { store.openSettings(); });

    // The check merges into the preferences as they stand when the command runs; a refused merge
    // leaves the store untouched.
    table.add(
        QStringLiteral("preferences"),
        [&store](const QJsonObject &body) { return DevelopmentCommands::mergedPreferences(store.preferences(), body); },
        [&store](const Preferences &merged) {
            store.setPreferences(merged);
            // The save runs while the arguments are evaluated, so saveFailure reads lastError
            // after it.
            return saveFailure(store, store.savePreferences(), DevelopmentCommands::preferencesSaveFailedText());
        });
    table.add(QStringLiteral("preferences.reset"), [&store] {
        return saveFailure(store, store.resetPreferences(), DevelopmentCommands::preferencesSaveFailedText());
    });

    table.add(QStringLiteral("display.select"), &DevelopmentCommands::displayChoice,
              [&store](const QString &choice) -> Refusal {
                  const std::optional<DisplayError> failure = store.chooseDisplay(choice);
                  if (!failure)
                      return std::nullopt;
                  switch (failure->kind) {
                  case DisplayError::Kind::invalidChoice:
                      return ControlError::invalid(failure->errorDescription());
                  case DisplayError::Kind::unavailable:
                      return ControlError::rejected(failure->errorDescription());
                  // Leaves the switch for the shared 500 below, which also serves any kind without
                  // a case.
                  case DisplayError::Kind::saveFailed:
                      break;
                  }
                  return ControlError::failed(failure->errorDescription());
              });

    table.add(QStringLiteral("onboarding.complete"), [&store] {
        // Works on a copy of the whole record, so the other fields go back unchanged.
        Preferences preferences = store.preferences();
        preferences.completedOnboarding = true;
        store.setPreferences(preferences);
        return saveFailure(store, store.savePreferences(), DevelopmentCommands::setupSaveFailedText());
    });
}
