#include "Store/DisplayChoice.h"

#include "Base/MivoJson.h"
#include "Base/Published.h"
#include "Models/MivoPreferences.h"
#include "Platform/Platform.h"
#include "Store/MivoDisplays.h"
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

void DisplayChoice::update(const MivoDisplaySelection &selection)
{
    // Every layout pass resolves the displays; only a different outcome is news.
    publishIfChanged(this, m_selection, selection, &DisplayChoice::displaySelectionChanged);
}

void DisplayChoice::refresh()
{
    if (m_platform.displays)
        update(MivoDisplays::resolve(m_holder.preferences(), *m_platform.displays).state);
}

std::optional<MivoDisplayError> DisplayChoice::choose(const QString &choice)
{
    const auto refuse = [this](const MivoDisplayError &error) {
        m_holder.setLastError(error.errorDescription());
        return error;
    };

    MivoPreferences chosen = m_holder.preferences();
    if (choice == MivoDisplayMode::All) {
        chosen.showOnAllDisplays = true;
    } else if (choice == MivoDisplayMode::BuiltIn || choice == MivoDisplayMode::Main) {
        chosen.showOnAllDisplays = false;
        chosen.selectedDisplayUUID.clear();
        chosen.preferBuiltInDisplay = choice == MivoDisplayMode::BuiltIn;
    } else {
        const std::optional<QUuid> uuid = MivoJson::parseUUID(choice);
        if (!uuid)
            return refuse(MivoDisplayError::invalidChoice());
        // Checked against the displays as they are now, and shown as such, whatever follows.
        const QString text = MivoJson::uuidText(*uuid);
        bool selectable = false;
        if (m_platform.displays) {
            const MivoDisplays::Resolution resolution = MivoDisplays::resolve(m_holder.preferences(),
                                                                              *m_platform.displays);
            update(resolution.state);
            selectable = std::any_of(resolution.state.available.cbegin(), resolution.state.available.cend(),
                                     [&](const MivoDisplayInfo &d) { return d.canSelect && d.uuid == text; });
        }
        if (!selectable)
            return refuse(MivoDisplayError::unavailable());
        chosen.showOnAllDisplays = false;
        chosen.selectedDisplayUUID = text;
    }

    m_holder.setPreferences(chosen);
    if (m_save())
        return std::nullopt;
    // The choice stays in force for the session; the save said why it was not kept.
    return MivoDisplayError::saveFailed(m_holder.lastError().value_or(saveFailedText()));
}
