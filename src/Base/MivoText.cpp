/*
 * Counts and cuts text along grapheme boundaries: one helper walks the text and returns both the
 * count and the offset where it stopped, and each public function gives it a different stop.
 */
#include "Base/MivoText.h"

#include <QtCore/QTextBoundaryFinder>

namespace {

// Characters counted up to `stop`, and where the last counted one ends.
std::pair<qsizetype, qsizetype> countUpTo(QStringView text, qsizetype stop)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype count = 0;
    qsizetype end = 0;
    while (count < stop) {
        const qsizetype next = finder.toNextBoundary();
        if (next <= 0)
            break;
        ++count;
        end = next;
    }
    return {count, end};
}

} // namespace

qsizetype MivoText::characterCount(QStringView text) { return countUpTo(text, text.size()).first; }

QString MivoText::leadingCharacters(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    const auto [count, end] = countUpTo(text, limit);
    return count < limit ? text : text.left(end);
}

bool MivoText::exceedsCharacters(QStringView text, qsizetype limit)
{
    // A character takes at least one code unit, so a text this short cannot exceed the limit.
    if (text.size() <= limit)
        return false;
    return countUpTo(text, limit + 1).first > limit;
}
