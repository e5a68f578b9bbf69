/*
 * Formats instants with ICU from a skeleton, which names the wanted fields and leaves their order
 * and punctuation to the locale. format() gets the locale's pattern from pattern(), then applies
 * it in the requested zone. An invalid instant or a failed pattern gives an empty string, while an
 * unknown zone falls back to another one.
 */
#include "Models/MivoDateFormat.h"

#include "Models/ActivityModels.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

icu::UnicodeString toUnicode(QStringView text)
{
    // Both sides hold UTF-16, so no conversion is needed; the length is passed because a view need
    // not end in a null.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QLocale &locale)
{
    // The C locale has no language tag of its own; ICU's POSIX English is its counterpart.
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    if (U_FAILURE(status) || result.isBogus())
        return icu::Locale("en_US_POSIX");
    return result;
}

// A zone ICU knows by this identifier, or null.
std::unique_ptr<icu::TimeZone> knownZone(const QString &timeZoneId)
{
    if (timeZoneId.isEmpty())
        return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(timeZoneId)));
    // ICU answers an unknown identifier with its "Etc/Unknown" zone, not with null. That zone
    // behaves like GMT, so without this comparison a misspelt name would silently format as GMT.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return nullptr;
    return zone;
}

} // namespace

bool MivoDateFormat::isKnownTimeZone(const QString &timeZoneId) { return knownZone(timeZoneId) != nullptr; }

QString MivoDateFormat::pattern(QStringView skeleton, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !generator)
        return QString();
    const icu::UnicodeString best = generator->getBestPattern(toUnicode(skeleton), status);
    if (U_FAILURE(status))
        return QString();
    return fromUnicode(best);
}

QString MivoDateFormat::format(const QDateTime &instant, QStringView skeleton, const QString &timeZoneId,
                               const QLocale &locale)
{
    if (!instant.isValid())
        return QString();
    const QString bestPattern = pattern(skeleton, locale);
    if (bestPattern.isEmpty())
        return QString();

    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toUnicode(bestPattern), icuLocale(locale), status);
    if (U_FAILURE(status))
        return QString();
    std::unique_ptr<icu::TimeZone> zone = knownZone(timeZoneId);
    // Zones are tried in order: the requested one, the current one by identifier, then ICU's own
    // default.
    if (!zone)
        zone = knownZone(currentTimeZoneIdentifier());
    if (!zone)
        zone.reset(icu::TimeZone::createDefault());
    // The formatter takes ownership, hence release(); a pointer still held here would be deleted
    // twice.
    formatter.adoptTimeZone(zone.release());

    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, as Qt does, so the value needs no scaling.
    formatter.format(UDate(instant.toMSecsSinceEpoch()), text);
    return fromUnicode(text);
}
