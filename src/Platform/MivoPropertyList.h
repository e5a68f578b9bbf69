#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

#include <optional>

// Property lists, binary or XML, read into Qt values and written as binary: dictionaries as
// QVariantMap, arrays as QVariantList, texts, Booleans, numbers (integers as qint64 or
// quint64, reals as double), dates as QDateTime in UTC, bytes as QByteArray.
namespace MivoPropertyList {

// Dictionaries and arrays nest at most this deep; deeper input is refused, so a hostile file
// cannot exhaust the stack of whoever walks the result.
inline constexpr int MaximumDepth = 64;

// The value the bytes hold, or none when they are no property list, nest too deeply or hold a
// type without a Qt value (keyed-archive identifiers).
std::optional<QVariant> read(const QByteArray &bytes);
// A binary property list of the value; none for a value of a type not listed above. Null or
// invalid members and entries are left out.
std::optional<QByteArray> writeBinary(const QVariant &value);

} // namespace MivoPropertyList
