#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

// Text as people count it: in user-perceived characters (extended grapheme clusters), so an
// accented letter or a flag is one character whatever its code units.
namespace MivoText {

qsizetype characterCount(QStringView text);
// The first `limit` characters of the text (all of it when it is shorter).
QString leadingCharacters(const QString &text, qsizetype limit);
// True when the text has more than `limit` characters; stops counting past the limit.
bool exceedsCharacters(QStringView text, qsizetype limit);

} // namespace MivoText
