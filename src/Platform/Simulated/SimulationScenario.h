#pragma once

#include "Base/EnumText.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

// Applies a scenario (one JSON object, one member per simulated service) to the simulated
// host. Each service registers a handler for its member; a handler first parses and checks
// its value without side effects, and only when every member of the document parsed are the
// changes committed, in registration order. So a malformed document changes nothing.
// Members a document leaves out keep their current state; unknown names are reported once.
class SimulationScenario final
{
public:
    using Commit = std::function<void()>;
    using Reporter = std::function<void(const QString &message)>;

    // Outcome of parsing one member: a change to commit, or an error that rejects the document.
    struct Parsed
    {
        Commit commit;
        QString error;

        static Parsed ok(Commit commit) { return {std::move(commit), {}}; }
        static Parsed failure(QString error) { return {{}, std::move(error)}; }
    };

    // Unknown keys inside the member are appended to unknownKeys (relative paths such as
    // "frame.depth"); they are reported once and ignored.
    using Handler = std::function<Parsed(const QJsonValue &value, QStringList *unknownKeys)>;

    // Largest scenario document accepted.
    static constexpr qint64 MaxDocumentSize = 4 * 1024 * 1024;

    explicit SimulationScenario(Reporter report = {});
    SimulationScenario(const SimulationScenario &) = delete;
    SimulationScenario &operator=(const SimulationScenario &) = delete;

    // Registers the handler of a member name; a name can be registered only once.
    void addMember(const QString &name, Handler handler);
    // The same for a service that may go before the scenario: once owner is destroyed the member
    // is accepted and changes nothing, and a change parsed before then is not committed.
    void addMember(const QString &name, QObject *owner, Handler handler);

    // Registers a member whose value is an object with the known keys (other keys are reported
    // as unknown). Any other value is an error ("must be an object"); with whenNull, null is
    // accepted too and commits whenNull ("must be an object or null"). The handler sees the
    // object, and unknownKeys for the keys of its nested values.
    using ObjectHandler = std::function<Parsed(const QJsonObject &object, QStringList *unknownKeys)>;
    // Of a service that may go before the scenario, as addMember with an owner: alive expiring
    // stands for the owner's end.
    void addObjectMember(const QString &name, std::weak_ptr<bool> alive, const QStringList &knownKeys,
                         ObjectHandler handler);
    void addObjectMember(const QString &name, QObject *owner, const QStringList &knownKeys, ObjectHandler handler,
                         Commit whenNull = {});
    // Of a service that lives as long as the scenario.
    void addObjectMember(const QString &name, const QStringList &knownKeys, ObjectHandler handler);
    QStringList memberNames() const;

    // Parses and applies a document. origin names it in messages (the file path). Returns
    // false, reports the error and changes nothing when the document is malformed.
    bool apply(const QByteArray &json, const QString &origin);
    bool apply(const QJsonObject &document, const QString &origin);

    // Sends a message to the reporter (standard error unless one was given).
    void report(const QString &message) const;
    // Reports a document of origin larger than MaxDocumentSize, which changes nothing.
    void reportTooLarge(const QString &origin) const;
    static void writeToStandardError(const QString &message);

    // The error domain of failures that simulated services are told to produce.
    static QString errorDomain() { return QStringLiteral("Tessaryn.SimulatedHost"); }

    // Parsing helpers for handlers. Each returns false and sets *error on a value of the wrong
    // type; a missing key leaves *out untouched and succeeds.
    static bool readBool(const QJsonObject &object, const QString &key, bool *out, QString *error);
    static bool readOptionalBool(const QJsonObject &object, const QString &key, std::optional<bool> *out,
                                 QString *error); // null clears
    static bool readOptionalText(const QJsonObject &object, const QString &key, std::optional<QString> *out,
                                 QString *error); // null clears
    static bool readString(const QJsonObject &object, const QString &key, QString *out, QString *error);
    // A permission status: notDetermined, restricted, denied or authorized (0 to 3), or a bare
    // number standing for a value this build does not know.
    static bool readAuthorization(const QJsonObject &object, const QString &key, int *out, QString *error);
    static bool readFiniteNumber(const QJsonObject &object, const QString &key, double *out, QString *error);
    // How an error lists the names of a choice: "key" must be "a", "b" or "c" (quoted), or
    // "key" must be a, b or c (bare).
    enum class Listing { quoted, bare };
    // One of a few named answers, such as a simulated call told to "fail" or "stall"; the error
    // lists the names in the order given.
    template<typename T>
    static bool readChoice(const QJsonObject &object, const QString &key,
                           std::initializer_list<std::pair<QStringView, T>> choices, T *out, QString *error,
                           Listing listing = Listing::quoted)
    {
        QList<QStringView> names;
        names.reserve(qsizetype(choices.size()));
        for (const auto &choice : choices)
            names.append(choice.first);
        qsizetype index = -1;
        if (!readChoiceIndex(object, key, names, listing, &index, error))
            return false;
        if (index >= 0)
            *out = std::data(choices)[index].second;
        return true;
    }
    // The same with the names of an enumeration's text table, in its order.
    template<typename E, std::size_t N>
    static bool readChoice(const QJsonObject &object, const QString &key, const EnumText<E, N> &choices, E *out,
                           QString *error, Listing listing = Listing::quoted)
    {
        const auto texts = choices.texts();
        const QList<QStringView> names(texts.begin(), texts.end());
        qsizetype index = -1;
        if (!readChoiceIndex(object, key, names, listing, &index, error))
            return false;
        if (index >= 0)
            *out = choices.cases()[std::size_t(index)];
        return true;
    }
    // {"x", "y", "width", "height"}, finite numbers, width and height not negative, finite edges.
    static bool readRect(const QJsonValue &value, const QString &key, QRectF *out, QString *error);
    // Appends to unknownKeys (prefixed) every key of object not listed in known.
    static void collectUnknownKeys(const QJsonObject &object, const QStringList &known, const QString &prefix,
                                   QStringList *unknownKeys);

private:
    // Whether the service of a member is still there; an empty one stands for always.
    using Alive = std::function<bool()>;
    void addGuardedMember(const QString &name, Alive alive, Handler handler);
    void addGuardedObjectMember(const QString &name, Alive alive, const QStringList &knownKeys, ObjectHandler handler,
                                Commit whenNull);

    // The position of the key's text among names; -1 when the key is missing.
    static bool readChoiceIndex(const QJsonObject &object, const QString &key, const QList<QStringView> &names,
                                Listing listing, qsizetype *index, QString *error);

    struct Member
    {
        QString name;
        Handler handler;
    };

    void reportUnknownOnce(const QString &name, const QString &origin);

    Reporter m_report;
    std::vector<Member> m_members;
    QSet<QString> m_reportedUnknown;
};
