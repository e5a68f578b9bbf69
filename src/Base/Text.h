#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

// Text as people count it: in user-perceived characters (extended grapheme clusters), so an
// accented letter or a flag is one character whatever its code units.
namespace Text {

qsizetype characterCount(QStringView text);
// The first `limit` characters of the text (all of it when it is shorter).
QString leadingCharacters(const QString &text, qsizetype limit);
// True when the text has more than `limit` characters; stops counting past the limit.
bool exceedsCharacters(QStringView text, qsizetype limit);

// The most UTF-16 code units kept of any one text that comes from outside (a media title, an
// event's title or location, a notification's text): generous for display, and small enough
// that no view lays out or snapshot copies megabytes.
inline constexpr qsizetype MaximumOutsideLength = 4096;

// Outside text fit to keep and show, taken where it enters: control characters other than tab,
// line feed and carriage return are dropped, and so are the bidirectional embeddings, overrides
// and isolates that could reorder the line around the text; then at most MaximumOutsideLength
// code units are kept, never half a surrogate pair. Reads only as much of the text as it keeps
// (plus what it drops).
QString fromOutside(const QString &text);

} // namespace Text
