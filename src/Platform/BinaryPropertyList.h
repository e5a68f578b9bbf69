#pragma once

#include <QtCore/QByteArray>

// The shape of a binary property list, checked from its object table without building any of
// its values, so that the parser it is handed to next never meets input it cannot survive:
// libplist recurses once per level of nesting, expands a value shared by several containers once
// per place it appears (a few hundred bytes can stand for billions of values), and aborts the
// process on a text holding U+0000.
namespace BinaryPropertyList {

// True when the bytes start as a binary property list does.
bool hasSignature(const QByteArray &bytes);

// True when the document's trailer, offset table and every object reachable from its top object
// lie within the bytes; no container contains itself; no value lies deeper than maximumDepth
// (the top object at depth 0); expanding shared values gives at most maximumValues values (each
// dictionary key counted); and no text, key or value, holds U+0000.
bool isAcceptable(const QByteArray &bytes, int maximumDepth, qsizetype maximumValues);

} // namespace BinaryPropertyList
