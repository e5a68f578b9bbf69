#pragma once

#include <QtCore/QString>

// Identifiers that came from another program on the bus (a track id, an artwork address, a
// desktop entry name). Display text takes the shared rule, Text::fromOutside; an identifier
// is sent back or matched exactly, so it is never cleaned into a different one.
namespace OutsideText {

// The identifier as is when it is at most `maximum` UTF-16 units and the shared display rule
// would keep it unchanged, and it holds no tab, line break or line or paragraph separator;
// else empty.
QString identifier(const QString &text, qsizetype maximum = 1024);

} // namespace OutsideText
