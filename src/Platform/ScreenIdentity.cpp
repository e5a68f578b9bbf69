#include "Platform/ScreenIdentity.h"

#include "Base/Json.h"

#include <QtCore/QUuid>
#include <QtGui/QScreen>

namespace {

// Fixed namespace of the name-based UUIDs given to screens; changing it forgets every saved choice.
const QUuid ScreenUuidNamespace(0x5d1f6e3a, 0x8c1b, 0x4f0e, 0x9a, 0x52, 0x3b, 0x7c, 0x21, 0xe4, 0x6d, 0x90);

bool isInternalConnector(QStringView connector)
{
    for (const auto prefix : {QLatin1StringView("eDP"), QLatin1StringView("LVDS"), QLatin1StringView("DSI")}) {
        if (connector.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

ScreenIdentity ScreenIdentity::fromReport(QStringView connector, QStringView manufacturer, QStringView model,
                                          QStringView serialNumber)
{
    // The unit separator cannot occur in the reported texts, so distinct reports give distinct keys.
    const QString key = connector + QLatin1Char('\x1f') + manufacturer + QLatin1Char('\x1f') + model
        + QLatin1Char('\x1f') + serialNumber;
    const QUuid uuid = QUuid::createUuidV5(ScreenUuidNamespace, key);

    ScreenIdentity identity;
    identity.uuid = Json::uuidText(uuid);
    identity.id = uuid.data1 != 0 ? uuid.data1 : 1;
    const QString product = QString(manufacturer.trimmed() + QLatin1Char(' ') + model.trimmed()).trimmed();
    identity.name = !product.isEmpty() ? product : connector.trimmed().toString();
    // Some platforms report nothing at all; a sentence such as "Using ." would read as broken.
    if (identity.name.isEmpty())
        identity.name = QStringLiteral("Display");
    identity.isBuiltIn = isInternalConnector(connector);
    return identity;
}

ScreenIdentity ScreenIdentity::of(const QScreen &screen)
{
    return fromReport(screen.name(), screen.manufacturer(), screen.model(), screen.serialNumber());
}
