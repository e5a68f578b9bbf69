#pragma once

#include "Models/MivoHUD.h"
#include "Models/MivoPreferences.h"
#include "Models/MivoTab.h"
#include "Control/DevelopmentServer.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <optional>
#include <variant>

// The command table of the control server: each accepted action runs exactly one operation of
// the store or the updater, the same operations the panel, the menus and the settings window
// run. Parameters are checked in the order the table lists them and nothing changes before the
// operation is called; a refusal is a ControlError whose case decides the HTTP status.
class MivoStore;
class MivoUpdater;

class DevelopmentCommands final
{
public:
    using ControlError = DevelopmentServer::ControlError;
    template<class T> using Checked = std::variant<T, ControlError>;

    // The store must outlive the table; the updater may go away at any time.
    DevelopmentCommands(MivoStore &store, MivoUpdater *updater);

    // Runs the row whose action equals `action` exactly. The refusal that answers the request, or
    // nothing when the operation was submitted.
    std::optional<ControlError> dispatch(const QString &action, const QJsonObject &body);

    // --- Parameter checks, each reading one member of the request body

    // "tab": a tab name.
    static Checked<MivoTab> tab(const QJsonObject &body);
    // "target": the compact activity token read from state (text of at most 64 UTF-8 bytes
    // that is UUID text), returned as sent.
    static Checked<QString> compactTarget(const QJsonObject &body);
    // "kind": an overlay kind.
    static Checked<HUDKind> hudKind(const QJsonObject &body);
    // "choice": "all", "builtIn", "main" or UUID text (at most 64 UTF-8 bytes).
    static Checked<QString> displayChoice(const QJsonObject &body);

    // "values" merged into `current` as the settings window would write them, refused whole when
    // a key is no field, a value has another type than the field, a text is longer than 256
    // UTF-8 bytes or a value lies outside what normalisation keeps. Nothing is clamped here.
    static Checked<MivoPreferences> mergedPreferences(const MivoPreferences &current, const QJsonObject &body);

    // "values" of "updates.preferences": the switches to set (after the updater itself was
    // checked by the caller).
    struct UpdateSwitches
    {
        std::optional<bool> automaticChecks;
        std::optional<bool> automaticDownloads;
        bool operator==(const UpdateSwitches &) const = default;
    };
    static Checked<UpdateSwitches> updateSwitches(const QJsonObject &body);

    // --- Texts

    static QString unknownActionText();
    static QString staleTargetText();
    static QString disabledTabText();
    static QString preferencesSaveFailedText();
    static QString setupSaveFailedText();
    static QString preferenceTypesText();
    static QString updaterUnavailableText();
    static QString updatesOffText();

private:
    std::optional<ControlError> saveFailure(bool saved, const QString &fallback) const;

    MivoStore &m_store;
    QPointer<MivoUpdater> m_updater;
};
