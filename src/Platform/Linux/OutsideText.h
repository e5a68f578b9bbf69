#pragma once

#include <QtCore/QString>

// Text that came from another program on the bus (a player's title, a track id): bounded in
// length and stripped of control characters before anything shows or keeps it. Every such text
// of this host passes through here, so one shared rule can replace this one in a single place.
namespace OutsideText {

// Display text: control characters (and line or paragraph separators) dropped, at most
// `maximum` UTF-16 units, never cutting a surrogate pair in half.
QString displayed(const QString &text, qsizetype maximum = 1024);
// An identifier kept as is when it is at most `maximum` UTF-16 units and holds no control
// character; else empty.
QString identifier(const QString &text, qsizetype maximum = 1024);

} // namespace OutsideText
