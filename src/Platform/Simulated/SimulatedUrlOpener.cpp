/*
 * Stands in for the desktop's link handling by appending each opened URL and revealed file list to
 * a record and answering from settable values. The table of applications is keyed by lower-case
 * scheme, and both the setter and the lookup rely on that. A scenario changes the table and the
 * answer of open() through one member, which is checked in full before it is applied.
 */
#include "Platform/Simulated/SimulatedUrlOpener.h"

#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonObject>

bool SimulatedUrlOpener::open(const QUrl &url)
{
    m_opened.append(url);
    return m_openSucceeds;
}

void SimulatedUrlOpener::reveal(const QList<QUrl> &files) { m_revealed.append(files); }

std::optional<QString> SimulatedUrlOpener::applicationIdentifierForURL(const QUrl &url) const
{
    // Lower-cased as on insertion, so an identifier set for "MailTo" is found for a mailto: URL.
    const auto found = m_applications.constFind(url.scheme().toLower());
    if (found == m_applications.constEnd())
        return std::nullopt;
    return *found;
}

void SimulatedUrlOpener::setApplicationIdentifier(const QString &scheme, std::optional<QString> identifier)
{
    if (identifier)
        m_applications.insert(scheme.toLower(), *identifier);
    else
        m_applications.remove(scheme.toLower());
}

void SimulatedUrlOpener::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("links"), m_alive, {QStringLiteral("handlers"), QStringLiteral("opens")},
        [this](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            // A scheme mapped to none is to be removed, while a scheme missing from this table is
            // not touched. {"http": null} thus drops http and leaves an https entry in place.
            QHash<QString, std::optional<QString>> handlers;
            const QJsonValue listed = object.value(u"handlers");
            if (!listed.isUndefined()) {
                if (!listed.isObject())
                    return Parsed::failure(QStringLiteral("\"handlers\" must be an object of schemes"));
                const QJsonObject table = listed.toObject();
                for (auto it = table.begin(); it != table.end(); ++it) {
                    // One bad entry rejects the whole object; since entries are only collected
                    // here, the good ones before it have no effect either.
                    if (it.key().isEmpty() || !(it.value().isString() || it.value().isNull()))
                        return Parsed::failure(QStringLiteral("\"handlers\": each scheme names an application "
                                                              "identifier or null"));
                    handlers.insert(it.key(),
                                    it.value().isNull() ? std::nullopt : std::optional(it.value().toString()));
                }
            }
            const QJsonValue opens = object.value(u"opens");
            if (!opens.isUndefined() && !opens.isBool())
                return Parsed::failure(QStringLiteral("\"opens\" must be true or false"));
            return Parsed::ok([this, handlers, opens] {
                for (auto it = handlers.cbegin(); it != handlers.cend(); ++it)
                    setApplicationIdentifier(it.key(), it.value());
                // A missing "opens" is undefined rather than a bool, so the earlier answer stays.
                if (opens.isBool())
                    m_openSucceeds = opens.toBool();
            });
        });
}
