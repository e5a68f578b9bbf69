#include "Services/Travel/LinkDetector.h"

#include <QtCore/QList>

#include <array>

// One pass from left to right. At each position the kinds of link are tried in a fixed order
// (a scheme with "//", a scheme written without it, "www.", an e-mail address, a bare host), the
// first that fits is taken and the scan goes on after it. Every run of characters a link is made
// of is measured once and remembered, so no stretch of text is read again from each of its
// positions: hostile text such as "a-a-a-…" costs time in proportion to its length.

namespace {

constexpr std::array<QStringView, 7> SchemesWithoutSlashes{
    u"mailto", u"tel", u"sms", u"facetime", u"facetime-audio", u"callto", u"sip",
};

constexpr std::array<QStringView, 33> TopLevelDomains{
    u"com", u"org", u"net", u"edu", u"gov", u"io", u"co", u"us", u"uk", u"de",   u"fr",
    u"nl",  u"ch",  u"at",  u"it",  u"es",  u"se", u"no", u"dk", u"fi", u"be",   u"ca",
    u"au",  u"jp",  u"app", u"dev", u"me",  u"ly", u"gl", u"ai", u"tv", u"info", u"biz",
};

// What each ASCII character can be part of, looked up once per character.
enum Class : uchar { Letter = 1, Digit = 2, Scheme = 4, Mailbox = 8 };

constexpr std::array<uchar, 128> AsciiClasses = [] {
    std::array<uchar, 128> classes{};
    for (char16_t c = 0; c < 128; ++c) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        uchar bits = (letter ? Letter : 0) | (digit ? Digit : 0);
        if (letter || digit || c == u'+' || c == u'.' || c == u'-')
            bits |= Scheme;
        if (letter || digit || c == u'.' || c == u'_' || c == u'%' || c == u'+' || c == u'-')
            bits |= Mailbox;
        classes[c] = bits;
    }
    return classes;
}();

bool hasClass(char16_t c, uchar bits) { return c < 128 && (AsciiClasses[c] & bits); }
bool isAsciiLetter(char16_t c) { return hasClass(c, Letter); }
bool isAsciiAlphanumeric(char16_t c) { return hasClass(c, Letter | Digit); }
bool isSchemeCharacter(char16_t c) { return hasClass(c, Scheme); }
bool isLabelCharacter(char16_t c) { return isAsciiAlphanumeric(c) || c == u'-'; }
bool isMailboxCharacter(char16_t c) { return hasClass(c, Mailbox); }

// White space as Unicode defines it, with the line and paragraph separators.
bool isSpace(char32_t c) { return QChar::isSpace(c) || c == 0x180E; }
// A character that may be part of a link: no white space, no angle bracket, no double quote.
bool isLinkCharacter(char16_t c)
{
    if (c < 128)
        return !(c >= 9 && c <= 13) && c != u' ' && c != u'<' && c != u'>' && c != u'"';
    return !isSpace(c);
}
// Letters, digits and the underscore of any script: what a word is made of.
bool isWordCharacter(char32_t c)
{
    return c < 0x80 ? isAsciiAlphanumeric(char16_t(c)) || c == u'_' : QChar::isLetterOrNumber(c);
}

bool isPunctuationAfterLink(QChar c)
{
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\'' || c == u'"'
        || c == u')' || c == u']' || c == u'}';
}

class Scan
{
public:
    explicit Scan(const QString &text) : m_text(text), m_size(text.size()) { }

    QList<LinkDetector::Match> run()
    {
        QList<LinkDetector::Match> matches;
        for (qsizetype position = 0; position < m_size;) {
            const qsizetype end = linkAt(position);
            if (end <= position) {
                ++position;
                continue;
            }
            const qsizetype length = withoutTrailingPunctuation(position, end - position);
            if (length > 0)
                matches.append(LinkDetector::Match{position, length});
            position = end;
        }
        return matches;
    }

private:
    // Where a run of characters of one kind that contains `from` ends, remembered for the next
    // position inside the same run.
    template<bool (*belongs)(char16_t)> struct Run
    {
        qsizetype from = 0;
        qsizetype end = 0;

        qsizetype endFrom(const QString &text, qsizetype at)
        {
            if (at >= from && at < end)
                return end;
            qsizetype i = at;
            while (i < text.size() && belongs(text.at(i).unicode())) {
                // A run measured earlier from a later position: its end is known.
                if (i == from && from < end) {
                    i = end;
                    break;
                }
                ++i;
            }
            from = at;
            end = i;
            return end;
        }
    };

    char16_t at(qsizetype i) const { return i < m_size ? m_text.at(i).unicode() : u'\0'; }

    char32_t codePointAt(qsizetype i) const
    {
        const QChar c = m_text.at(i);
        if (c.isHighSurrogate() && i + 1 < m_size && m_text.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_text.at(i + 1));
        return c.unicode();
    }

    char32_t codePointBefore(qsizetype i) const
    {
        const QChar c = m_text.at(i - 1);
        if (c.isLowSurrogate() && i >= 2 && m_text.at(i - 2).isHighSurrogate())
            return QChar::surrogateToUcs4(m_text.at(i - 2), c);
        return c.unicode();
    }

    bool isWordAt(qsizetype i) const { return i < m_size && isWordCharacter(codePointAt(i)); }
    bool isWordBefore(qsizetype i) const { return i > 0 && isWordCharacter(codePointBefore(i)); }

    bool hasText(qsizetype i, QStringView text) const
    {
        return i + text.size() <= m_size
            && QStringView(m_text).sliced(i, text.size()).compare(text, Qt::CaseInsensitive) == 0;
    }

    // The first `c` at or after `from`, or the text's size: every kind of link needs one of a few
    // characters ahead of it, and most text has none of them for long stretches.
    qsizetype next(char16_t c, qsizetype &found, qsizetype from) const
    {
        if (found < from) {
            found = m_text.indexOf(QChar(c), from);
            if (found < 0)
                found = m_size;
        }
        return found;
    }

    // The end of the link starting at position, or position when none does.
    qsizetype linkAt(qsizetype position)
    {
        const char16_t first = at(position);
        if (!isMailboxCharacter(first))
            return position;
        const bool wordBefore = isWordBefore(position);
        // Every kind but an e-mail address starts a word with a letter or digit.
        const bool startsWord = isAsciiAlphanumeric(first) && !wordBefore;
        if (startsWord && isAsciiLetter(first)) {
            const auto linkEnd = [&] { return m_link.endFrom(m_text, position); };
            if (next(u':', m_nextColon, position) < m_size) {
                // A scheme followed by "://" and at least one more character.
                const qsizetype schemeEnd = m_scheme.endFrom(m_text, position);
                if (at(schemeEnd) == u':' && hasText(schemeEnd, u"://") && linkEnd() > schemeEnd + 3)
                    return linkEnd();
                for (const QStringView scheme : SchemesWithoutSlashes) {
                    // The colon first: it rules out almost every position at once.
                    const qsizetype colon = position + scheme.size();
                    if (at(colon) == u':' && hasText(position, scheme) && linkEnd() > colon + 1)
                        return linkEnd();
                }
            }
            if ((first == u'w' || first == u'W') && hasText(position, u"www.") && isLabelCharacter(at(position + 4)))
                return linkEnd();
        }
        if (wordBefore != isWordCharacter(first) && next(u'@', m_nextAtSign, position) < m_size) {
            const qsizetype mailboxEnd = m_mailbox.endFrom(m_text, position);
            if (at(mailboxEnd) == u'@') {
                const qsizetype end = mailDomainEnd(mailboxEnd);
                if (end > 0)
                    return end;
            }
        }
        if (startsWord && next(u'.', m_nextDot, position) < m_size)
            return bareHostEnd(position);
        return position;
    }

    // The end of the domain of an e-mail address whose "@" is at `at`, or 0: labels of letters,
    // digits and hyphens joined by dots, the last one taken being at least two letters that end a
    // word. The furthest such label wins.
    qsizetype mailDomainEnd(qsizetype atSign)
    {
        if (atSign == m_lastAtSign)
            return m_lastDomainEnd;
        qsizetype best = 0;
        qsizetype label = atSign + 1;
        for (int index = 0;; ++index) {
            const qsizetype labelEnd = m_domainLabel.endFrom(m_text, label);
            if (labelEnd == label)
                break;
            if (index > 0) {
                qsizetype letters = label;
                while (letters < labelEnd && isAsciiLetter(at(letters)))
                    ++letters;
                if (letters - label >= 2 && !isWordAt(letters))
                    best = letters;
            }
            if (at(labelEnd) != u'.' || !isLabelCharacter(at(labelEnd + 1)))
                break;
            label = labelEnd + 1;
        }
        m_lastAtSign = atSign;
        m_lastDomainEnd = best;
        return best;
    }

    // A host label: letters, digits and inner hyphens, followed by a dot. The end of the label's
    // run, or 0 when there is no such label at `from`.
    qsizetype hostLabelEnd(Run<isLabelCharacter> &run, qsizetype from)
    {
        const qsizetype end = run.endFrom(m_text, from);
        if (end == from || !isAsciiAlphanumeric(at(from)) || !isAsciiAlphanumeric(at(end - 1)) || at(end) != u'.')
            return 0;
        return end;
    }

    // The end of the word at `from` when it is a known top-level domain, else 0.
    qsizetype topLevelDomainEnd(qsizetype from) const
    {
        // Every listed domain is two to four ASCII letters.
        qsizetype end = from;
        while (end - from <= 4 && isAsciiLetter(at(end)))
            ++end;
        if (end - from < 2 || end - from > 4 || isWordAt(end))
            return 0;
        const QStringView word = QStringView(m_text).sliced(from, end - from);
        for (const QStringView domain : TopLevelDomains) {
            if (word.size() == domain.size() && word.compare(domain, Qt::CaseInsensitive) == 0)
                return end;
        }
        return 0;
    }

    // Host labels from `from` (none or more) and a top-level domain after them, as many labels as
    // can be taken: the end of that domain, or 0. The answer for every label of the chain is kept:
    // later positions only ever ask about labels of the chain last followed, or of one after it.
    qsizetype domainAfterLabels(qsizetype from)
    {
        while (m_chainCursor < m_chainStarts.size() && m_chainStarts.at(m_chainCursor) < from)
            ++m_chainCursor;
        if (m_chainCursor < m_chainStarts.size() && m_chainStarts.at(m_chainCursor) == from)
            return m_chainEnds.at(m_chainCursor);

        m_chainStarts.clear();
        m_chainCursor = 0;
        for (qsizetype label = from;;) {
            m_chainStarts.append(label);
            const qsizetype end = hostLabelEnd(m_chainLabel, label);
            if (end == 0)
                break;
            label = end + 1;
        }
        // More labels are preferred: a label falls back on being the domain only when nothing
        // after it is one.
        m_chainEnds.resize(m_chainStarts.size());
        qsizetype result = 0;
        for (qsizetype i = m_chainStarts.size() - 1; i >= 0; --i) {
            if (result == 0)
                result = topLevelDomainEnd(m_chainStarts.at(i));
            m_chainEnds[i] = result;
        }
        return m_chainEnds.constFirst();
    }

    // A bare host under a known top-level domain, with an optional port and path.
    qsizetype bareHostEnd(qsizetype position)
    {
        const qsizetype firstLabelEnd = hostLabelEnd(m_firstLabel, position);
        if (firstLabelEnd == 0)
            return position;
        qsizetype end = domainAfterLabels(firstLabelEnd + 1);
        if (end == 0)
            return position;
        if (at(end) == u':') {
            qsizetype digits = end + 1;
            for (int count = 0; count < 5 && digits < m_size && QChar::isDigit(codePointAt(digits)); ++count)
                digits += QChar::requiresSurrogates(codePointAt(digits)) ? 2 : 1;
            if (digits > end + 1)
                end = digits;
        }
        if (at(end) == u'/')
            end = m_link.endFrom(m_text, position);
        return end;
    }

    // The link's length without the punctuation that ends the sentence around it; a closing
    // bracket stays when the link opened one, as in "…/wiki/Foo_(bar)".
    qsizetype withoutTrailingPunctuation(qsizetype start, qsizetype length) const
    {
        const QStringView link = QStringView(m_text).sliced(start, length);
        const qsizetype opened = link.count(u'(');
        qsizetype closed = link.count(u')');
        while (length > 0 && isPunctuationAfterLink(m_text.at(start + length - 1))) {
            if (m_text.at(start + length - 1) == u')') {
                if (opened >= closed)
                    break;
                --closed;
            }
            --length;
        }
        return length;
    }

    const QString &m_text;
    const qsizetype m_size;
    Run<isLinkCharacter> m_link;
    Run<isSchemeCharacter> m_scheme;
    Run<isMailboxCharacter> m_mailbox;
    Run<isLabelCharacter> m_domainLabel;
    Run<isLabelCharacter> m_firstLabel;
    Run<isLabelCharacter> m_chainLabel;
    qsizetype m_nextColon = -1;
    qsizetype m_nextAtSign = -1;
    qsizetype m_nextDot = -1;
    qsizetype m_lastAtSign = -1;
    qsizetype m_lastDomainEnd = 0;
    QList<qsizetype> m_chainStarts;
    QList<qsizetype> m_chainEnds;
    qsizetype m_chainCursor = 0;
};

} // namespace

QList<LinkDetector::Match> LinkDetector::find(const QString &text) { return Scan(text).run(); }
