/*
 * Collects zone names from Qt, the machine's setting and ICU into one set, and builds a QTimeZone
 * only for a name found in it.
 */
#include "Models/TimeZones.h"

#include <QtCore/QSet>

#include <memory>
#include <unicode/strenum.h>
#include <unicode/timezone.h>

namespace {

// The first call fills the set; C++ makes that initialization run once even when threads race for
// it, and afterwards the set is only read.
const QSet<QString> &listedZones()
{
    // Never destroyed: calendar reads use it on their own thread, which may outlive the program's
    // teardown.
    static const QSet<QString> &zones = *new QSet<QString>([] {
        QSet<QString> names;
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
            names.insert(QString::fromUtf8(id));
        names.insert(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::StringEnumeration> icuZones(icu::TimeZone::createEnumeration(status));
        // If ICU gives no enumeration or fails midway, the names gathered so far still stand.
        while (icuZones && U_SUCCESS(status)) {
            int32_t length = 0;
            const char16_t *id = icuZones->unext(&length, status);
            if (U_FAILURE(status) || !id)
                break;
            // Copies the characters, because ICU's pointer belongs to the enumeration and lasts
            // only until the next step.
            names.insert(QString(reinterpret_cast<const QChar *>(id), length));
        }
        return names;
    }());
    return zones;
}

} // namespace

bool TimeZones::isListed(QStringView name) { return !name.isEmpty() && listedZones().contains(name.toString()); }

QTimeZone TimeZones::zone(const QString &name) { return isListed(name) ? QTimeZone(name.toUtf8()) : QTimeZone(); }
