/*
 * Registers the rows that start an update check and set the automatic update switches. Both
 * capture a weak pointer to the updater and test it when a command runs, so a null or destroyed
 * updater gives a refusal instead of a call.
 */
#include "Control/Commands/CommandRows.h"
#include "Services/Updates/Updater.h"

#include <QtCore/QPointer>

namespace {

using UpdateSwitches = DevelopmentCommands::UpdateSwitches;

} // namespace

void CommandRows::addUpdates(DevelopmentCommands &table, Updater *updater)
{
    // Held weakly: the updater may be gone by the time a command comes.
    const QPointer<Updater> weak(updater);

    table.add(QStringLiteral("updates.check"), [weak]() -> Refusal {
        // One text covers both an absent updater and one that cannot check at present.
        if (!weak || !weak->canCheckForUpdates())
            return ControlError::rejected(DevelopmentCommands::updaterUnavailableText());
        weak->checkForUpdates();
        return std::nullopt;
    });

    // Everything that can refuse is checked before the first switch is written.
    table.add(
        QStringLiteral("updates.preferences"),
        [weak](const QJsonObject &body) -> DevelopmentCommands::Checked<UpdateSwitches> {
            if (!weak || !weak->hasController())
                return ControlError::rejected(DevelopmentCommands::updatesOffText());
            auto checked = DevelopmentCommands::updateSwitches(body);
            const UpdateSwitches *switches = std::get_if<UpdateSwitches>(&checked);
            // Only turning downloads on needs support; false or an absent switch passes.
            if (switches && switches->automaticDownloads.value_or(false) && !weak->allowsAutomaticUpdates())
                return ControlError::rejected(
                    QStringLiteral("This update configuration does not support automatic installation."));
            return checked;
        },
        [weak](const UpdateSwitches &switches) {
            // The check ran just before this in the same dispatch and found the updater present,
            // so the pointer is not tested again. A switch the body left out keeps its setting.
            if (switches.automaticChecks)
                weak->setAutomaticChecks(*switches.automaticChecks);
            if (switches.automaticDownloads)
                weak->setAutomaticDownloads(*switches.automaticDownloads);
        });
}
