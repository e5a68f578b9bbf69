/*
 * Compares texts by a locale's rules through an ICU collator. The constructor sets the collator up
 * once, and compare() falls back to Qt's case-insensitive comparison when there is none or when it
 * reports an error.
 */
#include "Models/StandardOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

struct StandardOrder::Collation
{
    std::unique_ptr<icu::Collator> collator;
};

StandardOrder::StandardOrder(const QLocale &locale) : m_collation(std::make_unique<Collation>())
{
    std::unique_ptr<icu::Collator> &collator = m_collation->collator;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale.language() == QLocale::C
        ? icu::Locale::getRoot()
        : icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    // ICU functions return early when handed a failing status, so it is cleared before reuse.
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(where, status));
    if (U_FAILURE(status)) {
        collator.reset();
        return;
    }
    // Secondary strength tells accents apart but not letter case.
    collator->setStrength(icu::Collator::SECONDARY);
    // Digit runs compare as numbers, so "file 2" comes before "file 10".
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

StandardOrder::~StandardOrder() = default;

int StandardOrder::compare(QStringView a, QStringView b) const
{
    const std::unique_ptr<icu::Collator> &collator = m_collation->collator;
    if (!collator)
        return a.compare(b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                                                      reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()),
                                                      status);
    if (U_FAILURE(status))
        return a.compare(b, Qt::CaseInsensitive);
    // ICU's results are -1, 0 and 1; texts differing only in case give 0.
    return int(result);
}
