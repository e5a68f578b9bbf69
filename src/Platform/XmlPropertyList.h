#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QVariant>

#include <optional>

// XML property lists read without recursion: the document is walked as a stream and refused as
// soon as it nests deeper than maximumDepth (the top value at depth 0) or holds more than
// maximumValues values (each dictionary key counted), before the rest is read.
namespace XmlPropertyList {

// The value of a "plist" document in the values PropertyList::read() gives, or none.
std::optional<QVariant> read(const QByteArray &bytes, int maximumDepth, qsizetype maximumValues);

} // namespace XmlPropertyList
