/*
 * Holds the command table and the checks that read request bodies. Rows are stored in the order
 * they were added, with a hash from action name to position, and dispatch finds a row by name and
 * runs it with the body and an answer callback. The check functions return either a typed value or
 * a ControlError and change nothing themselves. Rows have to be added before an action can be
 * dispatched; an unknown name answers 400.
 */
#include "Control/DevelopmentCommands.h"

#include "Base/Json.h"

#include <QtCore/QJsonValue>

#include <cmath>
#include <memory>

namespace {

constexpr qsizetype MaximumTokenBytes = 64;
constexpr qsizetype MaximumPreferenceTextBytes = 256;

// Limits are counted in encoded bytes, not in QString's UTF-16 units: "é" has size 1 as a QString
// but counts as 2 here.
qsizetype utf8Size(const QString &text) { return text.toUtf8().size(); }

} // namespace

bool DevelopmentCommands::insert(const QString &action, Run run)
{
    // A second row under a name would either shadow the first or never run: both are mistakes
    // in the code that registers it, refused here and reported so that a test run shows them.
    if (m_index.contains(action)) {
        qWarning("The control command \"%s\" is registered twice; the second row is ignored.", qUtf8Printable(action));
        return false;
    }
    // The size before the push is the position the new row will take, 0 for the first, so this
    // line has to come before push_back. Storing positions rather than pointers keeps the index
    // valid when the vector grows.
    m_index.insert(action, m_rows.size());
    m_rows.push_back({action, std::move(run)});
    return true;
}

QStringList DevelopmentCommands::actions() const
{
    QStringList actions;
    actions.reserve(qsizetype(m_rows.size()));
    for (const Row &row : m_rows)
        actions.append(row.action);
    return actions;
}

// Wraps the callback form for callers that want the refusal as a return value. The result is
// shared with the callback because a row may keep its answer and call it after this function has
// returned, when a local variable would be gone.
DevelopmentCommands::Refusal DevelopmentCommands::dispatch(const QString &action, const QJsonObject &body) const
{
    // A row that answers later counts as submitted until it does.
    auto refusal = std::make_shared<Refusal>();
    dispatch(action, body, [refusal](const Refusal &answered) { *refusal = answered; });
    // Still empty if the row has not answered yet, so a later failure is not seen by this caller.
    return *refusal;
}

void DevelopmentCommands::dispatch(const QString &action, const QJsonObject &body, const Answer &answer) const
{
    const auto found = m_index.constFind(action);
    if (found == m_index.constEnd())
        return answer(ControlError::invalid(unknownActionText()));
    // The row calls the answer itself, before this returns or later.
    m_rows[*found].run(body, answer);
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

DevelopmentCommands::Checked<double> DevelopmentCommands::number(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    // A missing key yields an undefined value, which fails isDouble and so gets the same error as
    // a wrong type.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return ControlError::invalid(key + QStringLiteral(" must be a finite number."));
    return value.toDouble();
}

DevelopmentCommands::Checked<Tab> DevelopmentCommands::tab(const QJsonObject &body)
{
    const QJsonValue value = body.value(QLatin1StringView("tab"));
    // The initial value is a placeholder: it is returned only after fromString has accepted the
    // text and reported success.
    Tab tab = Tab::media;
    if (!value.isString() || !fromString(value.toString(), &tab))
        return ControlError::invalid(QStringLiteral("Unknown tab."));
    return tab;
}

DevelopmentCommands::Checked<QString> DevelopmentCommands::compactTarget(const QJsonObject &body)
{
    const QJsonValue value = body.value(QLatin1StringView("target"));
    // The size limit is tested before the UUID form, so an overlong text is turned away without
    // being parsed.
    if (!value.isString() || utf8Size(value.toString()) > MaximumTokenBytes || !Json::isUUIDText(value.toString()))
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
    // The mode names match exactly, case included. UUID text is checked for form only; whether
    // such a display exists is for the store to decide.
    if (choice != QLatin1StringView("all") && choice != QLatin1StringView("builtIn")
        && choice != QLatin1StringView("main") && !Json::isUUIDText(choice))
        return ControlError::invalid(QStringLiteral("Choose a display mode or an available display."));
    return choice;
}

// Overlays the submitted fields on the JSON form of the current preferences, then decodes the
// result into a new record. Everything happens on copies and the first problem returns, so the
// caller gets either a complete record or an error, not a partial merge.
DevelopmentCommands::Checked<Preferences> DevelopmentCommands::mergedPreferences(const Preferences &current,
                                                                                 const QJsonObject &body)
{
    const QJsonValue values = body.value(QLatin1StringView("values"));
    if (!values.isObject())
        return ControlError::invalid(QStringLiteral("Preference values are required."));

    // The record as the state snapshot shows it, so a field is addressed by the key a client read.
    const std::optional<QJsonObject> encoded = Json::encodeChecked(current, nullptr, Json::DateStyle::ISO8601);
    if (!encoded)
        return ControlError::failed(QStringLiteral(
            "The command could not return a valid app state. It may have been applied; inspect the app before retrying."));

    QJsonObject merged = *encoded;
    const QJsonObject submitted = values.toObject();
    for (auto it = submitted.begin(); it != submitted.end(); ++it) {
        const QString key = it.key();
        // The current record decides which keys exist and what type each has. This iterator points
        // into merged, so it must be used before the insert below changes the object.
        const auto existing = merged.constFind(key);
        if (existing == merged.constEnd())
            return ControlError::invalid(QStringLiteral("Unknown preference field."));
        const QJsonValue value = it.value();
        // A field that is neither switch, number nor text skips both type tests and is left to
        // fromJson below.
        if (existing->isBool() || existing->isDouble()) {
            // A Boolean for a switch, a number for a number: JSON keeps the two apart, so 1 is
            // no switch and true no number.
            const bool sameKind = existing->isBool() ? value.isBool()
                                                     : value.isDouble() && std::isfinite(value.toDouble());
            if (!sameKind)
                return ControlError::invalid(QStringLiteral("Invalid type for preference ") + key + u'.');
        } else if (existing->isString()) {
            // Long text is refused, not cut: 100 characters of three bytes each make 300 bytes,
            // over the limit of 256.
            if (!value.isString() || utf8Size(value.toString()) > MaximumPreferenceTextBytes)
                return ControlError::invalid(QStringLiteral("Invalid text for preference ") + key + u'.');
        }
        merged.insert(key, value);
    }

    Preferences decoded;
    if (!fromJson(merged, &decoded))
        return ControlError::invalid(preferenceTypesText());
    // Values are never repaired here: what normalisation would change is refused.
    Preferences normalized = decoded;
    normalized.normalize();
    // Compares the whole record, so one field that normalize() would alter refuses the entire
    // request, including its valid fields.
    if (!(normalized == decoded))
        return ControlError::invalid(QStringLiteral("A preference is outside its supported range or choices."));
    return decoded;
}

// Accepts one or both switches and leaves an absent one as nullopt, which tells the caller to keep
// its setting. Unlike mergedPreferences, it refuses an empty object.
DevelopmentCommands::Checked<DevelopmentCommands::UpdateSwitches>
DevelopmentCommands::updateSwitches(const QJsonObject &body)
{
    const QJsonValue values = body.value(QLatin1StringView("values"));
    const QString keysText = QStringLiteral("Use automaticChecks or automaticDownloads boolean values.");
    if (!values.isObject() || values.toObject().isEmpty())
        return ControlError::invalid(keysText);
    const QJsonObject object = values.toObject();
    // All keys are checked before any value, so a body with both an unknown key and a value of the
    // wrong type is answered with the key message.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1StringView("automaticChecks") && it.key() != QLatin1StringView("automaticDownloads"))
            return ControlError::invalid(keysText);
    }
    UpdateSwitches switches;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isBool())
            return ControlError::invalid(QStringLiteral("Update preferences must be booleans."));
        // The first loop let through two keys only, so the else branch can only be
        // automaticDownloads.
        if (it.key() == QLatin1StringView("automaticChecks"))
            switches.automaticChecks = it.value().toBool();
        else
            switches.automaticDownloads = it.value().toBool();
    }
    return switches;
}
