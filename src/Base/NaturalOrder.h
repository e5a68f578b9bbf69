#pragma once

#include <QtCore/QString>

// The order a file browser lists names in: case-insensitive, with runs of digits compared by
// their value ("Speakers 9" before "Speakers 10"). Negative, zero or positive like strcmp.
int naturalCompare(const QString &left, const QString &right);

// For sorting: left comes before right in natural order.
inline bool naturalLess(const QString &left, const QString &right) { return naturalCompare(left, right) < 0; }
