#pragma once

#include "Control/ControlError.h"
#include "Models/HUD.h"
#include "Models/Preferences.h"
#include "Models/Tab.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

class Store;
class Updater;

// The command table of the control server: each accepted action runs exactly one operation of
// the store or the updater, the same operations the panel, the menus and the settings window
// run. A row is an action name, the check that reads its parameters from the request body, and
// the operation that takes the checked value. The check reads the parameters in the order the row
// lists them and changes nothing; a refusal is a ControlError whose case decides the HTTP status.
//
// Rows are registered per feature, each feature in its own file under Control/Commands/
// (PanelCommands.cpp, SettingsCommands.cpp, UpdateCommands.cpp, ...). CommandRows.h there lists
// one function per feature, and the constructor that takes the store (defined in CommandRows.cpp)
// calls them in that order. A new feature adds its file, its line in CommandRows.h and its call
// in that constructor. An
// action name has one row: a second row under the same name is refused.
class DevelopmentCommands final
{
public:
    using ControlError = ::ControlError;
    // What answers a command that was not submitted; nothing when it was.
    using Refusal = std::optional<ControlError>;
    // Hears how a command ended: at once, or later for a row whose operation ends later.
    using Answer = std::function<void(const Refusal &refusal)>;
    template<class T> using Checked = std::variant<T, ControlError>;

    // A table without rows.
    DevelopmentCommands() = default;
    // The application's rows. The store must outlive the table; the updater may go away at any time.
    DevelopmentCommands(Store &store, Updater *updater);

    // Adds a row that reads nothing from the body. The operation returns nothing (the command is
    // submitted) or a Refusal. False, with a warning, when the action already has a row.
    template<class Operation> bool add(const QString &action, Operation operation);
    // Adds a row whose check turns the body into a Checked<T> and whose operation takes the T.
    template<class Check, class Operation> bool add(const QString &action, Check check, Operation operation);
    // Adds a row whose operation ends later: it takes the checked value and an Answer, which it
    // calls once when it is done (not at all when it never ends, as when the program quits first).
    template<class Check, class Operation>
    bool addAnsweredLater(const QString &action, Check check, Operation operation);

    // The actions that have rows, in the order they were added.
    QStringList actions() const;

    // Runs the row whose action equals `action` exactly. The refusal that answers the request, or
    // nothing when the operation was submitted.
    Refusal dispatch(const QString &action, const QJsonObject &body) const;
    // The same, for every row: `answer` hears the refusal, or nothing once the operation is done,
    // at once or, for a row that answers later, when it ends.
    void dispatch(const QString &action, const QJsonObject &body, const Answer &answer) const;

    // --- Parameter checks, each reading one member of the request body

    // The member `key` as a JSON number (never a Boolean or a text of digits) with a finite value.
    static Checked<double> number(const QJsonObject &body, const QString &key);
    // "tab": a tab name.
    static Checked<Tab> tab(const QJsonObject &body);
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
    static Checked<Preferences> mergedPreferences(const Preferences &current, const QJsonObject &body);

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
    using Run = std::function<void(const QJsonObject &body, const Answer &answer)>;
    struct Row
    {
        QString action;
        Run run;
    };

    bool insert(const QString &action, Run run);

    // An operation's result as a refusal: one that returns nothing always submits.
    template<class Operation, class... Arguments>
    static Refusal call(const Operation &operation, Arguments &&...arguments)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<const Operation &, Arguments...>>) {
            std::invoke(operation, std::forward<Arguments>(arguments)...);
            return std::nullopt;
        } else {
            return std::invoke(operation, std::forward<Arguments>(arguments)...);
        }
    }

    std::vector<Row> m_rows;
    // Row index by action.
    QHash<QString, std::size_t> m_index;
};

template<class Operation> bool DevelopmentCommands::add(const QString &action, Operation operation)
{
    return insert(action, [operation = std::move(operation)](const QJsonObject &, const Answer &answer) {
        answer(call(operation));
    });
}

template<class Check, class Operation>
bool DevelopmentCommands::add(const QString &action, Check check, Operation operation)
{
    return addAnsweredLater(action, std::move(check),
                            [operation = std::move(operation)](auto &&value, const Answer &answer) {
                                answer(call(operation, std::forward<decltype(value)>(value)));
                            });
}

template<class Check, class Operation>
bool DevelopmentCommands::addAnsweredLater(const QString &action, Check check, Operation operation)
{
    return insert(
        action,
        [check = std::move(check), operation = std::move(operation)](const QJsonObject &body, const Answer &answer) {
            auto checked = std::invoke(check, body);
            if (const ControlError *error = std::get_if<ControlError>(&checked))
                return answer(*error);
            std::invoke(operation, std::get<0>(std::move(checked)), answer);
        });
}
