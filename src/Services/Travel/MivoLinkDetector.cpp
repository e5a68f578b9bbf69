#include "Services/Travel/MivoLinkDetector.h"

#include <QtCore/QRegularExpression>

namespace {

// One pattern, its alternatives tried left to right at each position.
const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            // A scheme and "//", or one of the schemes written without it.
            R"((?:\b[a-z][a-z0-9+.\-]*://[^\s<>"]+)|)"
            R"((?:\b(?:mailto|tel|sms|facetime|facetime-audio|callto|sip):[^\s<>"]+)|)"
            // "www." and a host.
            R"((?:\bwww\.[a-z0-9\-]+(?:\.[a-z0-9\-]+)*[^\s<>"]*)|)"
            // An e-mail address.
            R"((?:\b[a-z0-9._%+\-]+@[a-z0-9\-]+(?:\.[a-z0-9\-]+)*\.[a-z]{2,}\b)|)"
            // A bare host under a common top-level domain, with an optional port and path.
            R"((?:\b(?:[a-z0-9](?:[a-z0-9\-]*[a-z0-9])?\.)+)"
            R"((?:com|org|net|edu|gov|io|co|us|uk|de|fr|nl|ch|at|it|es|se|no|dk|fi|be|ca|au|jp|app|dev|me|ly|gl|ai|tv|info|biz)\b)"
            R"((?::\d{1,5})?(?:/[^\s<>"]*)?))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isTrailingPunctuation(QChar c)
{
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\'' || c == u'"'
        || c == u')' || c == u']' || c == u'}';
}

} // namespace

QList<MivoLinkDetector::Match> MivoLinkDetector::find(const QString &text)
{
    QList<Match> matches;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        qsizetype start = match.capturedStart();
        qsizetype length = match.capturedLength();
        // A closing bracket stays when the link opened one, as in "…/wiki/Foo_(bar)".
        while (length > 0 && isTrailingPunctuation(text.at(start + length - 1))) {
            const QChar last = text.at(start + length - 1);
            if (last == u')' && text.mid(start, length).count(u'(') >= text.mid(start, length).count(u')'))
                break;
            --length;
        }
        if (length > 0)
            matches.append(Match{start, length});
    }
    return matches;
}
