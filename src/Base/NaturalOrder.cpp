#include "Base/NaturalOrder.h"

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

// Written out rather than left to a collator: a collator's numeric mode depends on how the
// library was built and on the locale, and the order must not change with either.
int naturalCompare(const QString &left, const QString &right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left.at(i)) && isDigit(right.at(j))) {
            // Digit runs compare by value: leading zeros aside, the longer run is larger.
            while (i < left.size() && left.at(i) == u'0')
                ++i;
            while (j < right.size() && right.at(j) == u'0')
                ++j;
            qsizetype endLeft = i;
            qsizetype endRight = j;
            while (endLeft < left.size() && isDigit(left.at(endLeft)))
                ++endLeft;
            while (endRight < right.size() && isDigit(right.at(endRight)))
                ++endRight;
            if (endLeft - i != endRight - j)
                return endLeft - i < endRight - j ? -1 : 1;
            for (; i < endLeft; ++i, ++j) {
                if (left.at(i) != right.at(j))
                    return left.at(i) < right.at(j) ? -1 : 1;
            }
            continue;
        }
        const char32_t a = QChar::toCaseFolded(left.at(i).unicode());
        const char32_t b = QChar::toCaseFolded(right.at(j).unicode());
        if (a != b)
            return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    const qsizetype restLeft = left.size() - i;
    const qsizetype restRight = right.size() - j;
    return restLeft == restRight ? 0 : restLeft < restRight ? -1 : 1;
}
