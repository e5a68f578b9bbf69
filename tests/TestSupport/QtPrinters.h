#pragma once

#include <QtCore/QString>

#include <ostream>

// How failed expectations show Qt's texts: as the text itself, where gtest would list the raw
// bytes of each character. Part of every test's precompiled header, so all tests print alike.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
