#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

#include <optional>

// Property lists, binary or XML, read into Qt values and written as binary: dictionaries as
// QVariantMap, arrays as QVariantList, texts, Booleans, numbers (integers as qint64 or
// quint64, reals as double), dates as QDateTime in UTC, bytes as QByteArray.
namespace PropertyList {

// Dictionaries and arrays nest at most this deep; deeper input is refused, so a hostile file
// cannot exhaust the stack of whoever walks the result.
inline constexpr int MaximumDepth = 64;
// A document holds at most this many values, each dictionary key counted and a value shared by
// several containers counted wherever it appears; a media snapshot holds a few dozen.
inline constexpr qsizetype MaximumValues = 1 << 18;

// The value the bytes hold, or none when they are no property list, nest too deeply, hold too
// many values, hold a text with U+0000 or hold a type without a Qt value (keyed-archive
// identifiers). Both formats are checked before any value is built: a binary document through
// its object table, an XML document as it streams by.
std::optional<QVariant> read(const QByteArray &bytes);
// A binary property list of the value; none for a value of a type not listed above. Null or
// invalid members and entries are left out.
std::optional<QByteArray> writeBinary(const QVariant &value);

} // namespace PropertyList
