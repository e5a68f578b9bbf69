/*
 * Checks natural ordering of names that hold numbers, through a stable sort and through the sign
 * of single comparisons.
 */
#include "Base/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(NaturalOrder, DigitRunsCompareByValueAndLetterCaseIsIgnored)
{
    // "speakers 9" and "Speakers 009" compare equal, so they must keep this input order. "Speakers
    // 10" comes after "Speakers 9b" because 10 against 9 decides before the b is reached.
    QStringList names{QStringLiteral("Speakers 10"), QStringLiteral("speakers 9"), QStringLiteral("Speakers 009"),
                      QStringLiteral("Speakers"),    QStringLiteral("AirPods"),    QStringLiteral("Speakers 9b"),
                      QStringLiteral("Speakers 100")};
    std::stable_sort(names.begin(), names.end(), naturalLess);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("AirPods"), QStringLiteral("Speakers"), QStringLiteral("speakers 9"),
                           QStringLiteral("Speakers 009"), QStringLiteral("Speakers 9b"), QStringLiteral("Speakers 10"),
                           QStringLiteral("Speakers 100")}))
        << "equal names keep their order";
    EXPECT_EQ(naturalCompare(QStringLiteral("Mouse"), QStringLiteral("mouse")), 0);
    EXPECT_LT(naturalCompare(QStringLiteral("Mouse 9"), QStringLiteral("Mouse 10")), 0);
    EXPECT_GT(naturalCompare(QStringLiteral("b"), QStringLiteral("A")), 0);
}
