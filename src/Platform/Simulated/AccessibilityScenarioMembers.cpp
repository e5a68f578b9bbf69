/*
 * Turns two scenario members into state of the simulated accessibility service, in two steps. The
 * callbacks given to the scenario first check the JSON and gather the results in locals, using the
 * tree parser for banner windows and result codes. They then return either a failure text or a
 * closure that passes the gathered values to the service's setters. A malformed entry therefore
 * ends the parse before a setter is called, so half a member is not applied. The callbacks and
 * closures hold the service by reference, so it must still exist whenever they run.
 */
#include "Platform/Simulated/AccessibilityScenarioMembers.h"

#include "Platform/Simulated/AccessibilityTreeParser.h"
#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <cmath>

// Works on a local process and moves it to *out as the last step, so a false return leaves *out as
// it was.
bool AccessibilityScenarioMembers::parseProcess(const QJsonValue &value, const QString &where,
                                                SimulatedAccessibleProcess *out, QStringList *unknownKeys,
                                                QString *error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("each of \"processes\" must be an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue pid = object.value(QStringLiteral("pid"));
    // The range is checked on the double because converting an out-of-range double to qint32 is
    // undefined. A pid of 12.5 fails, as its truncation is 12, and 0 or a negative number fails
    // the lower bound. A string gives the default 0 and is refused as well.
    const double number = pid.toDouble(0);
    if (!pid.isDouble() || number != std::trunc(number) || number < 1 || number > 2147483647.0) {
        *error = QStringLiteral("a process needs a \"pid\" from 1");
        return false;
    }
    SimulatedAccessibleProcess process;
    process.pid = qint32(number);
    // The first reader that fails ends the chain. No message is set here, so the caller sees the
    // one that reader left in *error.
    if (!SimulationScenario::readOptionalText(object, QStringLiteral("bundleID"), &process.bundleIdentifier, error)
        || !SimulationScenario::readOptionalText(object, QStringLiteral("executable"), &process.executablePath, error)
        || !SimulationScenario::readBool(object, QStringLiteral("terminated"), &process.terminated, error))
        return false;
    // Keys outside this list are gathered for the caller and do not make the process invalid. A
    // new key read above must be added here too, or it would be reported as unknown.
    SimulationScenario::collectUnknownKeys(
        object,
        {QStringLiteral("pid"), QStringLiteral("bundleID"), QStringLiteral("executable"), QStringLiteral("terminated")},
        where, unknownKeys);
    *out = std::move(process);
    return true;
}

void AccessibilityScenarioMembers::registerOn(SimulationScenario &scenario, SimulatedAccessibility &accessibility)
{
    using Parsed = SimulationScenario::Parsed;
    // The key list has to match what the callback reads, so extend both together.
    scenario.addObjectMember(
        QStringLiteral("accessibility"), &accessibility,
        {QStringLiteral("trusted"), QStringLiteral("prompt"), QStringLiteral("processes"),
         QStringLiteral("observerError"), QStringLiteral("registrationErrors")},
        [&accessibility](const QJsonObject &object, QStringList *unknownKeys) {
            QString error;
            // Seeded with the service's present value because the commit sets it unconditionally:
            // if the reader leaves it alone, the same value is written back. The prompt answer and
            // the observer error are handled the same way.
            bool trusted = accessibility.isProcessTrusted();
            if (!SimulationScenario::readBool(object, QStringLiteral("trusted"), &trusted, &error))
                return Parsed::failure(error);
            SimulatedPromptAnswer answer = accessibility.promptAnswer();
            if (!SimulationScenario::readChoice(
                    object, QStringLiteral("prompt"),
                    {{u"grant", SimulatedPromptAnswer::grant}, {u"deny", SimulatedPromptAnswer::deny}}, &answer,
                    &error))
                return Parsed::failure(error);
            // Keeps a missing list apart from an empty one. Without "processes" the optional stays
            // empty and the commit leaves the service's processes alone, while [] is committed as
            // a list of none.
            std::optional<QList<SimulatedAccessibleProcess>> processes;
            if (const QJsonValue list = object.value(QStringLiteral("processes")); !list.isUndefined()) {
                if (!list.isArray())
                    return Parsed::failure(QStringLiteral("\"processes\" must be a list"));
                processes.emplace();
                const QJsonArray entries = list.toArray();
                for (qsizetype i = 0; i < entries.size(); ++i) {
                    SimulatedAccessibleProcess process;
                    // The index goes into the prefix for unknown keys, so those of the second
                    // entry are reported under "processes.1.". One bad entry fails the whole
                    // member.
                    if (!parseProcess(entries.at(i), QStringLiteral("processes.%1.").arg(i), &process, unknownKeys,
                                      &error))
                        return Parsed::failure(error);
                    processes->append(std::move(process));
                }
            }
            // Null clears the seeded code and an absent key keeps it, so a scenario has to write
            // null to end a simulated observer failure.
            std::optional<qint32> observerError = accessibility.observerError();
            if (!AccessibilityTreeParser::readErrorCode(object.value(QStringLiteral("observerError")),
                                                        QStringLiteral("observerError"), &observerError, &error))
                return Parsed::failure(error);
            // As with the processes, a missing object keeps the present codes, while {} is
            // committed as an empty table.
            std::optional<QHash<QString, qint32>> registrationErrors;
            if (const QJsonValue errors = object.value(QStringLiteral("registrationErrors")); !errors.isUndefined()) {
                if (!errors.isObject())
                    return Parsed::failure(QStringLiteral("\"registrationErrors\" must be an object"));
                registrationErrors.emplace();
                const QJsonObject byName = errors.toObject();
                for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) {
                    // Starts empty for every name, so a null code leaves no entry: {"a": -1, "b":
                    // null} gives a table holding only "a".
                    std::optional<qint32> code;
                    if (!AccessibilityTreeParser::readErrorCode(*it, it.key(), &code, &error))
                        return Parsed::failure(error);
                    if (code)
                        registrationErrors->insert(it.key(), *code);
                }
            }
            // The values are captured by copy, since the locals are gone by the time the closure
            // runs. The processes are set last, when the trust, prompt and error settings are
            // already in place.
            return Parsed::ok([&accessibility, trusted, answer, processes, observerError, registrationErrors] {
                accessibility.setTrusted(trusted);
                accessibility.setPromptAnswer(answer);
                accessibility.setObserverError(observerError);
                if (registrationErrors)
                    accessibility.setRegistrationErrors(*registrationErrors);
                if (processes)
                    accessibility.setProcesses(*processes);
            });
        });

    scenario.addMember(QStringLiteral("banners"), [&accessibility](const QJsonValue &value, QStringList *unknownKeys) {
        if (!value.isArray())
            return Parsed::failure(QStringLiteral("must be a list of banners"));
        // Each banner's source JSON travels with the node built from it, and setBanners receives
        // both.
        QList<std::pair<QJsonValue, SimulatedAccessibilityNode>> banners;
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonValue entry = list.at(i);
            if (!entry.isObject())
                return Parsed::failure(QStringLiteral("each banner must be an object"));
            const QJsonObject object = entry.toObject();
            QString error;
            // An entry takes one of two forms, and "window" wins. A "title" beside it is not read
            // and counts as an unknown key.
            if (object.contains(QStringLiteral("window"))) {
                SimulationScenario::collectUnknownKeys(object, {QStringLiteral("window")}, QStringLiteral("%1.").arg(i),
                                                       unknownKeys);
                SimulatedAccessibilityNode window;
                if (!AccessibilityTreeParser::parseNode(object.value(QStringLiteral("window")), &window, &error,
                                                        unknownKeys, QStringLiteral("%1.window.").arg(i)))
                    return Parsed::failure(error);
                // The default is filled in after parsing, so a role the scenario gives is kept. A
                // null role is dropped by the parser and gets the default too.
                if (!window.attributes.contains(QStringLiteral("AXRole")))
                    window.attributes.insert(QStringLiteral("AXRole"), QStringLiteral("AXWindow"));
                banners.append({entry, std::move(window)});
                continue;
            }
            SimulationScenario::collectUnknownKeys(object, {QStringLiteral("title"), QStringLiteral("body")},
                                                   QStringLiteral("%1.").arg(i), unknownKeys);
            QString title;
            QString body;
            if (!SimulationScenario::readString(object, QStringLiteral("title"), &title, &error)
                || !SimulationScenario::readString(object, QStringLiteral("body"), &body, &error))
                return Parsed::failure(error);
            banners.append({entry, SimulatedAccessibility::bannerWindow(title, body)});
        }
        // An empty list is committed as well, which is how a scenario asks for no banners.
        return Parsed::ok([&accessibility, banners] { accessibility.setBanners(banners); });
    });
}
