/*
 * Hashes a list of texts into one key; the separator keeps "ab", "c" from matching "a", "bc".
 */
#include "Services/Travel/TravelTypes.h"

#include <QtCore/QCryptographicHash>

QString TravelLimits::digest(const QStringList &parts)
{
    const QByteArray joined = parts.join(QChar(0x1F)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex());
}
