#include "Base/Text.h"

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace {

// C0 and C1 controls and DEL, but not the white space that separates words and lines.
bool isStrippedControl(char16_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r')
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI. The marks (LRM, RLM, ALM) only nudge
// neighbouring neutrals and stay.
bool isDirectionalFormatting(char16_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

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

qsizetype Text::characterCount(QStringView text) { return countUpTo(text, text.size()).first; }

QString Text::leadingCharacters(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    const auto [count, end] = countUpTo(text, limit);
    return count < limit ? text : text.left(end);
}

bool Text::exceedsCharacters(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return false;
    return countUpTo(text, limit + 1).first > limit;
}

QString Text::fromOutside(const QString &text)
{
    const auto clean = [](QChar c) { return !isStrippedControl(c.unicode()) && !isDirectionalFormatting(c.unicode()); };
    // Most texts are short and clean: they are kept as they are, sharing their storage.
    if (text.size() <= MaximumOutsideLength && std::all_of(text.cbegin(), text.cend(), clean))
        return text;
    QString kept;
    kept.reserve(std::min(text.size(), MaximumOutsideLength));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!clean(text[i]))
            continue;
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        if (kept.size() + length > MaximumOutsideLength)
            break;
        kept.append(QStringView(text).sliced(i, length));
        i += length - 1;
    }
    return kept;
}
