/*
 * Turns a display choice into preferences and publishes how the preferences resolve against the
 * displays present. A choice is worked out on a copy of the preferences, which is written back and
 * saved only after the checks, so a refused one changes nothing but the error line. Refreshing and
 * choosing by UUID both resolve through PanelScreenChoice and publish through the same update
 * step.
 */
#include "Store/DisplayChoice.h"

#include "Base/Json.h"
#include "Base/Published.h"
#include "Models/Preferences.h"
#include "Platform/Platform.h"
#include "Store/PanelScreenChoice.h"
#include "Store/PreferenceHolder.h"

#include <QtCore/QUuid>

#include <algorithm>
#include <utility>

QString DisplayChoice::saveFailedText() { return QStringLiteral("Display settings could not be saved."); }

DisplayChoice::DisplayChoice(PreferenceHolder &holder, const Platform &platform, std::function<bool()> save,
                             QObject *parent)
    : QObject(parent),
      m_holder(holder),
      m_platform(platform),
      m_save(std::move(save))
{
}

void DisplayChoice::update(const DisplaySelection &selection)
{
    // Every layout pass resolves the displays; only a different outcome is news.
    publishIfChanged(this, m_selection, selection, &DisplayChoice::displaySelectionChanged);
}

void DisplayChoice::refresh()
{
    if (m_platform.displays)
        update(PanelScreenChoice::resolve(m_holder.preferences(), *m_platform.displays).state);
}

std::optional<DisplayError> DisplayChoice::choose(const QString &choice)
{
    const auto refuse = [this](const DisplayError &error) {
        m_holder.setLastError(error.errorDescription());
        return error;
    };

    Preferences chosen = m_holder.preferences();
    if (choice == DisplayMode::All) {
        chosen.showOnAllDisplays = true;
    } else if (choice == DisplayMode::BuiltIn || choice == DisplayMode::Main) {
        // The two modes differ only in the flag set last: true for the built-in display, false for
        // the main one. The stored UUID is cleared so that no single display stays selected.
        chosen.showOnAllDisplays = false;
        chosen.selectedDisplayUUID.clear();
        chosen.preferBuiltInDisplay = choice == DisplayMode::BuiltIn;
    } else {
        // Parsing the UUID and writing it out again gives one spelling, both for the comparison
        // with the available displays and for the stored preference.
        const std::optional<QUuid> uuid = Json::parseUUID(choice);
        if (!uuid)
            return refuse(DisplayError::invalidChoice());
        // Checked against the displays as they are now, and shown as such, whatever follows.
        const QString text = Json::uuidText(*uuid);
        // Stays false on a host without displays, so a well-formed UUID is refused there as
        // unavailable.
        bool selectable = false;
        if (m_platform.displays) {
            // Resolves the preferences still in force, not `chosen`: the check needs only the
            // available displays, and the state published here is the outcome of the old choice.
            const PanelScreenChoice::Resolution resolution = PanelScreenChoice::resolve(m_holder.preferences(),
                                                                                        *m_platform.displays);
            update(resolution.state);
            selectable = std::any_of(resolution.state.available.cbegin(), resolution.state.available.cend(),
                                     [&](const DisplayInfo &d) { return d.canSelect && d.uuid == text; });
        }
        if (!selectable)
            return refuse(DisplayError::unavailable());
        chosen.showOnAllDisplays = false;
        chosen.selectedDisplayUUID = text;
    }

    // Set before the save, because the callback takes no argument and saves what the store holds.
    m_holder.setPreferences(chosen);
    if (m_save())
        return std::nullopt;
    // The choice stays in force for the session; the save said why it was not kept.
    return DisplayError::saveFailed(m_holder.lastError().value_or(saveFailedText()));
}
