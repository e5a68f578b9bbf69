/*
 * Turns a JSON document into state changes in two passes over the registered members: the first
 * collects a commit from each handler, the second runs them. Every registration overload ends in
 * one list, with the handler wrapped on the way in layers, the owner check outside the object
 * check. The static read helpers let a handler preload its outputs with current state and return
 * the first error. Messages of all kinds leave through report().
 */
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>

SimulationScenario::SimulationScenario(Reporter report) : m_report(std::move(report)) { }

void SimulationScenario::addMember(const QString &name, Handler handler)
{
    // Names must be unique because apply() runs each entry whose name is in the document, so two
    // entries would both act on one value. The check exists only in builds with assertions
    // enabled.
    for (const auto &member : m_members)
        Q_ASSERT_X(member.name != name, "SimulationScenario::addMember", "member registered twice");
    m_members.push_back({name, std::move(handler)});
}

void SimulationScenario::addMember(const QString &name, QObject *owner, Handler handler)
{
    // QPointer clears itself when the object is destroyed, so the owner needs no unregistering. It
    // must still be alive at this call.
    addGuardedMember(
        name, [owner = QPointer<QObject>(owner)] { return !owner.isNull(); }, std::move(handler));
}

void SimulationScenario::addObjectMember(const QString &name, std::weak_ptr<bool> alive, const QStringList &knownKeys,
                                         ObjectHandler handler)
{
    // The service holds the matching shared_ptr; releasing the last one makes the member inert.
    // This suits services that are not QObjects.
    addGuardedObjectMember(name, [alive = std::move(alive)] { return !alive.expired(); }, knownKeys, std::move(handler),
                           {});
}

void SimulationScenario::addObjectMember(const QString &name, QObject *owner, const QStringList &knownKeys,
                                         ObjectHandler handler, Commit whenNull)
{
    addGuardedObjectMember(
        name, [owner = QPointer<QObject>(owner)] { return !owner.isNull(); }, knownKeys, std::move(handler),
        std::move(whenNull));
}

void SimulationScenario::addObjectMember(const QString &name, const QStringList &knownKeys, ObjectHandler handler)
{
    // An empty Alive means no guard is wrapped around the handler, so what the handler captures
    // must stay valid as long as documents are applied.
    addGuardedObjectMember(name, {}, knownKeys, std::move(handler), {});
}

void SimulationScenario::addGuardedMember(const QString &name, Alive alive, Handler handler)
{
    if (!alive) {
        addMember(name, std::move(handler));
        return;
    }
    addMember(
        name,
        [alive = std::move(alive), handler = std::move(handler)](const QJsonValue &value, QStringList *unknownKeys) {
            // Tested before the handler runs, because the handler may read its service while
            // parsing. The empty commit counts as success, so the rest of the document still
            // applies.
            if (!alive())
                return Parsed::ok({});
            Parsed parsed = handler(value, unknownKeys);
            // An empty commit must stay empty: wrapped, it would look callable to apply() and then
            // invoke an empty std::function, which throws.
            if (parsed.commit) {
                // Tested again at commit time, since a commit that ran earlier for the same
                // document may have ended this service. The guard is copied, not moved, because
                // the handler serves later documents too.
                parsed.commit = [alive, commit = std::move(parsed.commit)] {
                    if (alive())
                        commit();
                };
            }
            return parsed;
        });
}

void SimulationScenario::addGuardedObjectMember(const QString &name, Alive alive, const QStringList &knownKeys,
                                                ObjectHandler handler, Commit whenNull)
{
    addGuardedMember(name, std::move(alive),
                     [knownKeys, handler = std::move(handler),
                      whenNull = std::move(whenNull)](const QJsonValue &value, QStringList *unknownKeys) {
                         // Must come before the object test, which null would fail. whenNull is
                         // handed back as a commit rather than called here, so null too takes
                         // effect only if the whole document parses.
                         if (whenNull && value.isNull())
                             return Parsed::ok(whenNull);
                         if (!value.isObject())
                             return Parsed::failure(whenNull ? QStringLiteral("must be an object or null")
                                                             : QStringLiteral("must be an object"));
                         const QJsonObject object = value.toObject();
                         // Covers the top level only, hence the empty prefix. The handler gets the
                         // same list to add keys of nested values.
                         collectUnknownKeys(object, knownKeys, {}, unknownKeys);
                         return handler(object, unknownKeys);
                     });
}

QStringList SimulationScenario::memberNames() const
{
    QStringList names;
    for (const auto &member : m_members)
        names.append(member.name);
    return names;
}

void SimulationScenario::reportTooLarge(const QString &origin) const
{
    // One arg() call for all: a path is free to hold "%2" itself.
    report(QStringLiteral("Simulation scenario %1 is larger than %2 bytes. Nothing was changed.")
               .arg(origin, QString::number(MaxDocumentSize)));
}

bool SimulationScenario::apply(const QByteArray &json, const QString &origin)
{
    // Tested before parsing, so an oversized text costs no parse. The limit itself is accepted:
    // 4194304 bytes pass, 4194305 do not.
    if (json.size() > MaxDocumentSize) {
        reportTooLarge(origin);
        return false;
    }
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        report(QStringLiteral("Simulation scenario %1 is not valid JSON (%2 at offset %3). Nothing was changed.")
                   .arg(origin, parseError.errorString(), QString::number(parseError.offset)));
        return false;
    }
    if (!document.isObject()) {
        report(QStringLiteral("Simulation scenario %1 must be one JSON object. Nothing was changed.").arg(origin));
        return false;
    }
    return apply(document.object(), origin);
}

bool SimulationScenario::apply(const QJsonObject &document, const QString &origin)
{
    // An unknown name is only reported, never a reason to reject, and it is reported even if a
    // member fails further down.
    for (auto it = document.begin(); it != document.end(); ++it) {
        const bool known = std::any_of(m_members.begin(), m_members.end(),
                                       [&](const Member &member) { return member.name == it.key(); });
        if (!known)
            reportUnknownOnce(it.key(), origin);
    }

    // Parse everything first so that one bad member leaves the whole host as it was.
    std::vector<Commit> commits;
    // Walks the registrations, not the document, because QJsonObject does not keep the order in
    // which keys were written. Each handler therefore sees the state from before any commit of
    // this document.
    for (const auto &member : m_members) {
        const auto found = document.constFind(member.name);
        if (found == document.constEnd())
            continue;
        QStringList unknownKeys;
        auto parsed = member.handler(*found, &unknownKeys);
        // Done before the error test, so a misspelled key is named even when its member is
        // rejected. A key "depth" inside "workspace" is reported as "workspace.depth".
        for (const auto &key : std::as_const(unknownKeys))
            reportUnknownOnce(member.name + QLatin1Char('.') + key, origin);
        if (!parsed.error.isEmpty()) {
            report(QStringLiteral("Simulation scenario %1: member \"%2\": %3. Nothing was changed.")
                       .arg(origin, member.name, parsed.error));
            return false;
        }
        // A member without a commit parsed well but has nothing to change, as when its owner is
        // gone.
        if (parsed.commit)
            commits.push_back(std::move(parsed.commit));
    }
    // Nothing can reject the document from here on, so a commit has no way to report failure.
    for (const auto &commit : commits)
        commit();
    return true;
}

void SimulationScenario::report(const QString &message) const
{
    if (m_report)
        m_report(message);
    else
        writeToStandardError(message);
}

void SimulationScenario::writeToStandardError(const QString &message)
{
    // Text and newline go out in a single write, with the length given explicitly.
    const QByteArray line = message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void SimulationScenario::reportUnknownOnce(const QString &name, const QString &origin)
{
    // The set lasts as long as the scenario and ignores origin, so applying a file again, or
    // another file with the same unknown name, stays silent.
    if (m_reportedUnknown.contains(name))
        return;
    m_reportedUnknown.insert(name);
    report(QStringLiteral("Simulation scenario %1: unknown member \"%2\" is ignored.").arg(origin, name));
}

bool SimulationScenario::readBool(const QJsonObject &object, const QString &key, bool *out, QString *error)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return true;
    // Strict about the type: 1 or "true" is an error, not a true value. The output is written only
    // after this test.
    if (!found->isBool()) {
        *error = QStringLiteral("\"%1\" must be true or false").arg(key);
        return false;
    }
    *out = found->toBool();
    return true;
}

bool SimulationScenario::readAuthorization(const QJsonObject &object, const QString &key, int *out, QString *error)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return true;
    static const std::pair<const char *, int> names[] = {
        {"notDetermined", 0}, {"restricted", 1}, {"denied", 2}, {"authorized", 3}};
    for (const auto &[name, code] : names) {
        // toString() gives an empty text for a value that is not a string, which matches no name,
        // so numbers fall through to the test below.
        if (found->toString() == QLatin1StringView(name)) {
            *out = code;
            return true;
        }
    }
    // Whole numbers are passed on without a range check: 2 means the same as "denied", and 7
    // arrives as 7.
    if (found->isDouble()) {
        *out = found->toInt();
        return true;
    }
    *error = QStringLiteral("\"%1\" must be notDetermined, restricted, denied, authorized or a number").arg(key);
    return false;
}

namespace {

// A member that may be left out (nothing changes), null (the value is cleared) or of one JSON type.
template<class T, class Convert>
bool readNullable(const QJsonObject &object, const QString &key, std::optional<T> *out, QString *error,
                  QJsonValue::Type type, const char *expected, Convert convert)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return true;
    // Null is a JSON type of its own, so it has to be caught before the type test turns it away.
    if (found->isNull()) {
        out->reset();
        return true;
    }
    if (found->type() != type) {
        *error = QStringLiteral("\"%1\" must be %2").arg(key, QLatin1StringView(expected));
        return false;
    }
    *out = convert(*found);
    return true;
}

} // namespace

bool SimulationScenario::readOptionalBool(const QJsonObject &object, const QString &key, std::optional<bool> *out,
                                          QString *error)
{
    return readNullable(object, key, out, error, QJsonValue::Bool, "true, false or null",
                        [](const QJsonValue &value) { return value.toBool(); });
}

bool SimulationScenario::readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> *out,
                                          QString *error)
{
    // An empty text is a value and sets the optional; only null clears it.
    return readNullable(object, key, out, error, QJsonValue::String, "a text or null",
                        [](const QJsonValue &value) { return value.toString(); });
}

bool SimulationScenario::readString(const QJsonObject &object, const QString &key, QString *out, QString *error)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return true;
    // Null is an error here, unlike in readOptionalText, while an empty text is accepted.
    if (!found->isString()) {
        *error = QStringLiteral("\"%1\" must be a text").arg(key);
        return false;
    }
    *out = found->toString();
    return true;
}

bool SimulationScenario::readChoiceIndex(const QJsonObject &object, const QString &key, const QList<QStringView> &names,
                                         Listing listing, qsizetype *index, QString *error)
{
    const auto found = object.constFind(key);
    // The index keeps the caller's -1, from which readChoice knows to leave its output untouched.
    // Callers must therefore preset it.
    if (found == object.constEnd())
        return true;
    // A value that is not a string becomes an empty text and is then looked up like any other. The
    // match is exact, including case.
    const QString text = found->toString();
    *index = names.indexOf(text);
    if (*index >= 0)
        return true;
    QString listed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The last name is joined with "or", the others with commas. For a, b, c: i = 1 gives ", "
        // and i = 2, where i + 1 equals the size, gives " or ", so the quoted list reads "a", "b"
        // or "c".
        if (i > 0)
            listed += i + 1 == names.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        if (listing == Listing::quoted)
            listed += u'"' + names.at(i).toString() + u'"';
        else
            listed += names.at(i).toString();
    }
    *error = QStringLiteral("\"%1\" must be %2").arg(key, listed);
    return false;
}

bool SimulationScenario::readFiniteNumber(const QJsonObject &object, const QString &key, double *out, QString *error)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return true;
    // The finite test also covers objects built in code, which reach the second apply() without
    // passing through the JSON parser.
    if (!found->isDouble() || !std::isfinite(found->toDouble())) {
        *error = QStringLiteral("\"%1\" must be a number").arg(key);
        return false;
    }
    *out = found->toDouble();
    return true;
}

// Takes the value itself, so the caller decides what a missing key means. All four parts are
// required, and the output is written only after every check has passed.
bool SimulationScenario::readRect(const QJsonValue &value, const QString &key, QRectF *out, QString *error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("\"%1\" must be an object with \"x\", \"y\", \"width\" and \"height\"").arg(key);
        return false;
    }
    const auto object = value.toObject();
    double parts[4] = {0, 0, 0, 0};
    const QString names[4] = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                              QStringLiteral("height")};
    for (int i = 0; i < 4; ++i) {
        // A missing part yields an undefined value, which is not a double and fails the same test.
        // With key "frame" and no width, the error names "frame.width".
        const auto part = object.value(names[i]);
        if (!part.isDouble() || !std::isfinite(part.toDouble())) {
            *error = QStringLiteral("\"%1.%2\" must be a number").arg(key, names[i]);
            return false;
        }
        parts[i] = part.toDouble();
    }
    // Zero is allowed, so an empty rectangle is valid input.
    if (parts[2] < 0 || parts[3] < 0) {
        *error = QStringLiteral("\"%1\" must not have a negative width or height").arg(key);
        return false;
    }
    // Finite parts can still add up to an edge beyond the largest number, which would make
    // every position computed from the rectangle infinite.
    if (!std::isfinite(parts[0] + parts[2]) || !std::isfinite(parts[1] + parts[3])) {
        *error = QStringLiteral("\"%1\" must have finite edges").arg(key);
        return false;
    }
    *out = QRectF(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

void SimulationScenario::collectUnknownKeys(const QJsonObject &object, const QStringList &known, const QString &prefix,
                                            QStringList *unknownKeys)
{
    // Looks at one level only; a nested object needs its own call with its own prefix. Prefix
    // "frame." and key "depth" give "frame.depth", and apply() then puts the member name in front.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key()))
            unknownKeys->append(prefix + it.key());
    }
}
