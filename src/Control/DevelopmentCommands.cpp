#include "Control/DevelopmentCommands.h"

#include "Models/MivoDisplayError.h"
#include "Base/MivoJson.h"
#include "Store/MivoStore.h"
#include "Services/Updates/MivoUpdater.h"

#include <QtCore/QJsonValue>

#include <cmath>

namespace {

constexpr qsizetype MaximumTokenBytes = 64;
constexpr qsizetype MaximumPreferenceTextBytes = 256;

qsizetype utf8Size(const QString &text) { return text.toUtf8().size(); }

} // namespace

DevelopmentCommands::DevelopmentCommands(MivoStore &store, MivoUpdater *updater)
    : m_store(store),
      m_updater(updater) { }

std::optional<DevelopmentCommands::ControlError> DevelopmentCommands::dispatch(const QString &action,
                                                                               const QJsonObject &body)
{
    // Each row checks its parameters in order, then calls its one operation; an operation that
    // reports failure becomes the refusal its row names.
    if (action == QLatin1StringView("expand")) {
        m_store.expand();
        return std::nullopt;
    }
    if (action == QLatin1StringView("collapse")) {
        m_store.collapse();
        return std::nullopt;
    }
    if (action == QLatin1StringView("toggle")) {
        m_store.toggleExpanded();
        return std::nullopt;
    }
    if (action == QLatin1StringView("selectTab")) {
        const auto checked = tab(body);
        if (const auto *error = std::get_if<ControlError>(&checked))
            return *error;
        if (!m_store.selectTab(std::get<MivoTab>(checked), true))
            return ControlError::rejected(disabledTabText());
        return std::nullopt;
    }
    if (action == QLatin1StringView("compact.open")) {
        m_store.openCompactActivity();
        return std::nullopt;
    }
    if (action == QLatin1StringView("compact.dismiss") || action == QLatin1StringView("compact.restore")) {
        const auto checked = compactTarget(body);
        if (const auto *error = std::get_if<ControlError>(&checked))
            return *error;
        const QString &target = std::get<QString>(checked);
        const bool done = action == QLatin1StringView("compact.dismiss") ? m_store.dismissCompactActivity(target)
                                                                         : m_store.restoreCompactActivity(target);
        if (!done)
            return ControlError::rejected(staleTargetText());
        return std::nullopt;
    }
    if (action == QLatin1StringView("hud.preview")) {
        const auto kind = hudKind(body);
        if (const auto *error = std::get_if<ControlError>(&kind))
            return *error;
        if (const std::optional<QString> message = m_store.previewHUD(std::get<HUDKind>(kind)))
            return ControlError::rejected(*message);
        return std::nullopt;
    }
    if (action == QLatin1StringView("settings")) {
        m_store.openSettings();
        return std::nullopt;
    }
    if (action == QLatin1StringView("preferences")) {
        const auto merged = mergedPreferences(m_store.preferences(), body);
        if (const auto *error = std::get_if<ControlError>(&merged))
            return *error;
        m_store.setPreferences(std::get<MivoPreferences>(merged));
        return saveFailure(m_store.savePreferences(), preferencesSaveFailedText());
    }
    if (action == QLatin1StringView("preferences.reset"))
        return saveFailure(m_store.resetPreferences(), preferencesSaveFailedText());
    if (action == QLatin1StringView("display.select")) {
        const auto checked = displayChoice(body);
        if (const auto *error = std::get_if<ControlError>(&checked))
            return *error;
        const std::optional<MivoDisplayError> failure = m_store.chooseDisplay(std::get<QString>(checked));
        if (!failure)
            return std::nullopt;
        switch (failure->kind) {
        case MivoDisplayError::Kind::invalidChoice:
            return ControlError::invalid(failure->errorDescription());
        case MivoDisplayError::Kind::unavailable:
            return ControlError::rejected(failure->errorDescription());
        case MivoDisplayError::Kind::saveFailed:
            break;
        }
        return ControlError::failed(failure->errorDescription());
    }
    if (action == QLatin1StringView("onboarding.complete")) {
        MivoPreferences preferences = m_store.preferences();
        preferences.completedOnboarding = true;
        m_store.setPreferences(preferences);
        return saveFailure(m_store.savePreferences(), setupSaveFailedText());
    }
    if (action == QLatin1StringView("updates.check")) {
        if (!m_updater || !m_updater->canCheckForUpdates())
            return ControlError::rejected(updaterUnavailableText());
        m_updater->checkForUpdates();
        return std::nullopt;
    }
    if (action == QLatin1StringView("updates.preferences")) {
        if (!m_updater || !m_updater->hasController())
            return ControlError::rejected(updatesOffText());
        const auto checked = updateSwitches(body);
        if (const auto *error = std::get_if<ControlError>(&checked))
            return *error;
        const UpdateSwitches switches = std::get<UpdateSwitches>(checked);
        if (switches.automaticDownloads.value_or(false) && !m_updater->allowsAutomaticUpdates())
            return ControlError::rejected(
                QStringLiteral("This update configuration does not support automatic installation."));
        if (switches.automaticChecks)
            m_updater->setAutomaticChecks(*switches.automaticChecks);
        if (switches.automaticDownloads)
            m_updater->setAutomaticDownloads(*switches.automaticDownloads);
        return std::nullopt;
    }
    return ControlError::invalid(unknownActionText());
}

std::optional<DevelopmentCommands::ControlError> DevelopmentCommands::saveFailure(bool saved,
                                                                                  const QString &fallback) const
{
    if (saved)
        return std::nullopt;
    // What stays in force after a failed save is the store's decision; the reply says why.
    const std::optional<QString> &message = m_store.lastError();
    return ControlError::failed(message && !message->isEmpty() ? *message : fallback);
}

QString DevelopmentCommands::unknownActionText() { return QStringLiteral("Unknown command action."); }

QString DevelopmentCommands::staleTargetText()
{
    return QStringLiteral("This activity is no longer available for that action. Read fresh state.");
}

QString DevelopmentCommands::disabledTabText()
{
    return QStringLiteral("This section is disabled. Enable it in Settings first.");
}

QString DevelopmentCommands::preferencesSaveFailedText() { return QStringLiteral("Settings could not be saved."); }

QString DevelopmentCommands::setupSaveFailedText() { return QStringLiteral("Setup could not be saved."); }

QString DevelopmentCommands::preferenceTypesText() { return QStringLiteral("Preference values have invalid types."); }

QString DevelopmentCommands::updaterUnavailableText()
{
    return QStringLiteral("The updater is unavailable or already checking. Read fresh state.");
}

QString DevelopmentCommands::updatesOffText() { return QStringLiteral("The updater is off in this launch."); }

DevelopmentCommands::Checked<MivoTab> DevelopmentCommands::tab(const QJsonObject &body)
{
    const QJsonValue value = body.value(QLatin1StringView("tab"));
    MivoTab tab = MivoTab::media;
    if (!value.isString() || !fromString(value.toString(), &tab))
        return ControlError::invalid(QStringLiteral("Unknown tab."));
    return tab;
}

DevelopmentCommands::Checked<QString> DevelopmentCommands::compactTarget(const QJsonObject &body)
{
    const QJsonValue value = body.value(QLatin1StringView("target"));
    if (!value.isString() || utf8Size(value.toString()) > MaximumTokenBytes || !MivoJson::isUUIDText(value.toString()))
        return ControlError::invalid(QStringLiteral("Echo the current compact activity target from state."));
    return value.toString();
}

DevelopmentCommands::Checked<HUDKind> DevelopmentCommands::hudKind(const QJsonObject &body)
{
    const QJsonValue value = body.value(QLatin1StringView("kind"));
    HUDKind kind = HUDKind::volume;
    if (!value.isString() || !fromString(value.toString(), &kind))
        return ControlError::invalid(QStringLiteral("Choose a known overlay category."));
    return kind;
}

DevelopmentCommands::Checked<QString> DevelopmentCommands::displayChoice(const QJsonObject &body)
{
    const QJsonValue value = body.value(QLatin1StringView("choice"));
    if (!value.isString() || utf8Size(value.toString()) > MaximumTokenBytes)
        return ControlError::invalid(QStringLiteral("Provide a display choice."));
    const QString choice = value.toString();
    if (choice != QLatin1StringView("all") && choice != QLatin1StringView("builtIn")
        && choice != QLatin1StringView("main") && !MivoJson::isUUIDText(choice))
        return ControlError::invalid(QStringLiteral("Choose a display mode or an available display."));
    return choice;
}

DevelopmentCommands::Checked<MivoPreferences> DevelopmentCommands::mergedPreferences(const MivoPreferences &current,
                                                                                     const QJsonObject &body)
{
    const QJsonValue values = body.value(QLatin1StringView("values"));
    if (!values.isObject())
        return ControlError::invalid(QStringLiteral("Preference values are required."));

    // The record as the state snapshot shows it, so a field is addressed by the key a client read.
    const std::optional<QJsonObject> encoded = MivoJson::encodeChecked(current, nullptr, MivoJson::DateStyle::ISO8601);
    if (!encoded)
        return ControlError::failed(QStringLiteral(
            "The command could not return a valid app state. It may have been applied; inspect the app before retrying."));

    QJsonObject merged = *encoded;
    const QJsonObject submitted = values.toObject();
    for (auto it = submitted.begin(); it != submitted.end(); ++it) {
        const QString key = it.key();
        const auto existing = merged.constFind(key);
        if (existing == merged.constEnd())
            return ControlError::invalid(QStringLiteral("Unknown preference field."));
        const QJsonValue value = it.value();
        if (existing->isBool() || existing->isDouble()) {
            // A Boolean for a switch, a number for a number: JSON keeps the two apart, so 1 is
            // no switch and true no number.
            const bool sameKind = existing->isBool() ? value.isBool()
                                                     : value.isDouble() && std::isfinite(value.toDouble());
            if (!sameKind)
                return ControlError::invalid(QStringLiteral("Invalid type for preference ") + key + u'.');
        } else if (existing->isString()) {
            if (!value.isString() || utf8Size(value.toString()) > MaximumPreferenceTextBytes)
                return ControlError::invalid(QStringLiteral("Invalid text for preference ") + key + u'.');
        }
        merged.insert(key, value);
    }

    MivoPreferences decoded;
    if (!fromJson(merged, &decoded))
        return ControlError::invalid(preferenceTypesText());
    // Values are never repaired here: what normalisation would change is refused.
    MivoPreferences normalized = decoded;
    normalized.normalize();
    if (!(normalized == decoded))
        return ControlError::invalid(QStringLiteral("A preference is outside its supported range or choices."));
    return decoded;
}

DevelopmentCommands::Checked<DevelopmentCommands::UpdateSwitches>
DevelopmentCommands::updateSwitches(const QJsonObject &body)
{
    const QJsonValue values = body.value(QLatin1StringView("values"));
    const QString keysText = QStringLiteral("Use automaticChecks or automaticDownloads boolean values.");
    if (!values.isObject() || values.toObject().isEmpty())
        return ControlError::invalid(keysText);
    const QJsonObject object = values.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1StringView("automaticChecks") && it.key() != QLatin1StringView("automaticDownloads"))
            return ControlError::invalid(keysText);
    }
    UpdateSwitches switches;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isBool())
            return ControlError::invalid(QStringLiteral("Update preferences must be booleans."));
        if (it.key() == QLatin1StringView("automaticChecks"))
            switches.automaticChecks = it.value().toBool();
        else
            switches.automaticDownloads = it.value().toBool();
    }
    return switches;
}
