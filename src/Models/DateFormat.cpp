/*
 * Formats dates, spans and weekday names by passing Qt values to ICU and its results back as
 * QString. A date goes from skeleton to locale pattern to a formatter bound to a zone, and the
 * one-shot format() builds a Formatter for a single use. ICU reports failure through a status that
 * is checked along the way, and most failures end as empty text instead of an error. The only
 * state kept between calls is the per-thread format in elapsed().
 */
#include "Models/DateFormat.h"

#include "Models/ActivityModels.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <vector>

namespace {

icu::UnicodeString toUnicode(QStringView text)
{
    // The length is passed because a QStringView need not end in a null character.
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
    // A tag that ICU rejects falls back to the same POSIX English as the C locale, so callers get
    // a usable locale either way.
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
    // ICU answers an identifier it does not recognise with its special unknown zone, not with
    // null, so a null test alone would accept misspelt names.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return nullptr;
    return zone;
}

} // namespace

QString DateFormat::elapsed(const QDateTime &from, const QDateTime &to, const QLocale &locale)
{
    if (!from.isValid() || !to.isValid())
        return QString();
    // Parts of a second are dropped before the split, and the absolute value makes the order of
    // the instants irrelevant.
    qint64 left = std::llabs(from.msecsTo(to)) / 1000;
    struct Unit
    {
        qint64 seconds;
        icu::MeasureUnit *(*make)(UErrorCode &);
    };
    const std::array<Unit, 4> units{{{86400, icu::MeasureUnit::createDay},
                                     {3600, icu::MeasureUnit::createHour},
                                     {60, icu::MeasureUnit::createMinute},
                                     {1, icu::MeasureUnit::createSecond}}};
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> measures;
    for (const Unit &unit : units) {
        // For 8,130 seconds this takes 2 hours, leaves 930, takes 15 minutes and drops the last 30
        // seconds. The two units need not be neighbours: 3,605 seconds give 1 hour and 5 seconds,
        // the zero minutes being skipped.
        const qint64 amount = left / unit.seconds;
        left %= unit.seconds;
        // The two largest units that say something; a span under a second reads "0 sec".
        if ((amount == 0 && !(unit.seconds == 1 && measures.empty())) || measures.size() == 2)
            continue;
        icu::MeasureUnit *measureUnit = unit.make(status);
        if (U_FAILURE(status))
            return QString();
        // The Measure adopts the unit made above and deletes it, so it must not be freed here.
        measures.emplace_back(icu::Formattable(int64_t(amount)), measureUnit, status);
        if (U_FAILURE(status))
            return QString();
        if (measures.size() == 2)
            break;
    }
    // Making the format loads the locale's unit data, many times the cost of formatting; a list
    // of notifications formats one span per row. Each thread keeps its own (ICU formats are not
    // shared between threads) for the locale it last used.
    struct ElapsedFormat
    {
        QString locale;
        std::unique_ptr<icu::MeasureFormat> format;
    };
    thread_local ElapsedFormat cached;
    // The empty key keeps the C locale, formatted as POSIX English, apart from locales cached
    // under a language tag.
    const QString localeName = locale.language() == QLocale::C ? QString() : locale.bcp47Name();
    if (!cached.format || cached.locale != localeName) {
        auto made = std::make_unique<icu::MeasureFormat>(icuLocale(locale), UMEASFMT_WIDTH_SHORT, status);
        if (U_FAILURE(status))
            return QString();
        // Replaced only after the new format was made, so a failure leaves the previous locale's
        // format usable.
        cached = {localeName, std::move(made)};
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
    cached.format->formatMeasures(measures.data(), int32_t(measures.size()), text, position, status);
    return U_FAILURE(status) ? QString() : fromUnicode(text);
}

QStringList DateFormat::veryShortWeekdaySymbols(const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(locale), status);
    int32_t count = 0;
    const icu::UnicodeString *names = U_FAILURE(status)
        ? nullptr
        : symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
    QStringList result;
    // ICU counts weekdays from 1 (Sunday); index 0 is unused.
    for (int32_t day = 1; names && day < count && result.size() < 7; ++day)
        result.append(fromUnicode(names[day]));
    // Callers get exactly seven names even when ICU fails; the English initials stand in, Sunday
    // first like ICU's own order.
    if (result.size() != 7)
        result = {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("W"),
                  QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("S")};
    return result;
}

bool DateFormat::isKnownTimeZone(const QString &timeZoneId) { return knownZone(timeZoneId) != nullptr; }

QString DateFormat::pattern(QStringView skeleton, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !generator)
        return QString();
    // The generator adapts the requested fields to the locale, so the result may differ from the
    // skeleton in order and add literal text.
    const icu::UnicodeString best = generator->getBestPattern(toUnicode(skeleton), status);
    if (U_FAILURE(status))
        return QString();
    return fromUnicode(best);
}

struct DateFormat::Formatter::Impl
{
    // Null when construction failed; format() then returns empty text.
    std::unique_ptr<icu::SimpleDateFormat> formatter;
};

DateFormat::Formatter::Formatter(QStringView skeleton, const QString &timeZoneId, const QLocale &locale)
    : m_impl(std::make_unique<Impl>())
{
    const QString bestPattern = pattern(skeleton, locale);
    // Each early return leaves the formatter unset, so a failed construction shows up only as
    // empty texts.
    if (bestPattern.isEmpty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(toUnicode(bestPattern), icuLocale(locale), status);
    if (U_FAILURE(status))
        return;
    std::unique_ptr<icu::TimeZone> zone = knownZone(timeZoneId);
    // Zones are tried in order: the named one, the current system one, then ICU's default, so that
    // an unknown identifier still gives a text.
    if (!zone)
        zone = knownZone(currentTimeZoneIdentifier());
    if (!zone)
        zone.reset(icu::TimeZone::createDefault());
    // The formatter takes ownership of the zone, hence release() and not get().
    formatter->adoptTimeZone(zone.release());
    m_impl->formatter = std::move(formatter);
}

// Defined here, where Impl is complete, because destroying the unique_ptr needs its full type.
DateFormat::Formatter::~Formatter() = default;
DateFormat::Formatter::Formatter(Formatter &&) noexcept = default;
DateFormat::Formatter &DateFormat::Formatter::operator=(Formatter &&) noexcept = default;

QString DateFormat::Formatter::format(const QDateTime &instant) const
{
    // A moved-from Formatter has a null m_impl, so that is tested before the formatter inside it.
    if (!instant.isValid() || !m_impl || !m_impl->formatter)
        return QString();
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, as Qt does, so the instant's own zone has no
    // effect on the text.
    m_impl->formatter->format(UDate(instant.toMSecsSinceEpoch()), text);
    return fromUnicode(text);
}

QString DateFormat::format(const QDateTime &instant, QStringView skeleton, const QString &timeZoneId,
                           const QLocale &locale)
{
    // Tested before the Formatter is made, to spare its cost when the result would be empty
    // anyway.
    if (!instant.isValid())
        return QString();
    return Formatter(skeleton, timeZoneId, locale).format(instant);
}
