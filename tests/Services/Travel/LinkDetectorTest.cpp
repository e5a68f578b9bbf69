/*
 * Holds LinkDetector::find to two promises: it finds exactly what a regular expression finds, and
 * it stays fast on text built to be slow. The first test glues random pieces into short texts and
 * compares the matches of both, position by position. The second runs only the detector, on very
 * long repetitive texts, and limits the processor time of each. A change to what counts as a link
 * therefore has to be made in the reference pattern as well.
 */
#include "Services/Travel/LinkDetector.h"

#include "TestSupport/ProcessorTime.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace {

// The detector as it was first written, one regular expression matched from every position. It
// took quadratic time on hostile text but defines what the detector finds; kept as the reference
// the single-pass scan must agree with.
QList<LinkDetector::Match> reference(const QString &text)
{
    // Static, so the pattern is compiled once and not for each of the 20000 texts. Alternatives
    // are tried in order at each position, so their order matters as much as their content. The
    // Unicode option makes \b, \s and \d go by Unicode properties: a no-break space ends a link,
    // and a non-ASCII digit can count in a port.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((?:\b[a-z][a-z0-9+.\-]*://[^\s<>"]+)|)"
            R"((?:\b(?:mailto|tel|sms|facetime|facetime-audio|callto|sip):[^\s<>"]+)|)"
            R"((?:\bwww\.[a-z0-9\-]+(?:\.[a-z0-9\-]+)*[^\s<>"]*)|)"
            R"((?:\b[a-z0-9._%+\-]+@[a-z0-9\-]+(?:\.[a-z0-9\-]+)*\.[a-z]{2,}\b)|)"
            R"((?:\b(?:[a-z0-9](?:[a-z0-9\-]*[a-z0-9])?\.)+)"
            R"((?:com|org|net|edu|gov|io|co|us|uk|de|fr|nl|ch|at|it|es|se|no|dk|fi|be|ca|au|jp|app|dev|me|ly|gl|ai|tv|info|biz)\b)"
            R"((?::\d{1,5})?(?:/[^\s<>"]*)?))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<LinkDetector::Match> matches;
    // The search resumes after the untrimmed match, so characters trimmed off below are not
    // searched again for another link.
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        qsizetype length = match.capturedLength();
        const auto trailing = [](QChar c) { return QStringView(u".,;:!?'\")]}").contains(c); };
        // Trailing punctuation is cut one character at a time until another character, or a
        // balanced parenthesis, ends the match. With "tel:)" both ")" and ":" go, which leaves
        // "tel".
        while (length > 0 && trailing(text.at(start + length - 1))) {
            // Both counts cover the match as trimmed so far. "Foo_(bar)" has one of each and keeps
            // its end; "hij)" has no opening one and loses it. Counting afresh for every character
            // dropped is what makes a long run of ")" quadratic here.
            if (text.at(start + length - 1) == u')'
                && text.mid(start, length).count(u'(') >= text.mid(start, length).count(u')'))
                break;
            --length;
        }
        if (length > 0)
            matches.append(LinkDetector::Match{start, length});
    }
    return matches;
}

// Writes matches as start+length for failure messages: a link of 13 characters at the beginning of
// the text reads "0+13".
QString describe(const QList<LinkDetector::Match> &matches)
{
    QStringList parts;
    for (const LinkDetector::Match &match : matches)
        parts.append(QStringLiteral("%1+%2").arg(match.start).arg(match.length));
    return parts.join(u' ');
}

} // namespace

// Random neighbours produce cases a hand-written table would miss: in "zoom.us:123456" the link
// must end after the fifth digit, because the host pattern takes at most five for a port.
// "\U0001D400" fills two UTF-16 units, so offsets counted in code points would disagree with the
// reference.
TEST(LinkDetectorTest, AgreesWithTheReferenceOnInvitationText)
{
    // Pieces invitations are made of, and the characters links are told apart by.
    const QStringList pieces{
        QStringLiteral("https://"),
        QStringLiteral("zoommtg://"),
        QStringLiteral("mailto:"),
        QStringLiteral("tel:"),
        QStringLiteral("facetime-audio:"),
        QStringLiteral("FaceTime:"),
        QStringLiteral("www."),
        QStringLiteral("WWW."),
        QStringLiteral("zoom.us"),
        QStringLiteral("meet.google.com"),
        QStringLiteral(".co.uk"),
        QStringLiteral(".com"),
        QStringLiteral(".dev"),
        QStringLiteral(".de"),
        QStringLiteral(".info"),
        QStringLiteral(".example"),
        QStringLiteral("/j/123"),
        QStringLiteral(":8080"),
        QStringLiteral(":123456"),
        QStringLiteral("anna"),
        QStringLiteral("x1"),
        QStringLiteral("a-b"),
        QStringLiteral("_"),
        QStringLiteral("%"),
        QStringLiteral("+"),
        QStringLiteral("-"),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("@"),
        QStringLiteral(":"),
        QStringLiteral("/"),
        QStringLiteral("("),
        QStringLiteral(")"),
        QStringLiteral("\""),
        QStringLiteral("<"),
        QStringLiteral(">"),
        QStringLiteral(","),
        QStringLiteral("!"),
        QStringLiteral("?"),
        QStringLiteral("'"),
        QStringLiteral("]"),
        QStringLiteral(" "),
        QStringLiteral("\n"),
        QStringLiteral("\t"),
        QStringLiteral("\u00A0"),
        QStringLiteral("\u2028"),
        QStringLiteral("é"),
        QStringLiteral("Ü"),
        QStringLiteral("\u0663"),
        QStringLiteral("日本"),
        QStringLiteral("\U0001D400"),
        QStringLiteral("\U0001D7CE"),
        QStringLiteral("😀"),
        QStringLiteral("0"),
        QStringLiteral("9"),
        QStringLiteral("z"),
        QStringLiteral("Q"),
        QStringLiteral("w"),
    };
    // The fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(44);
    // Both bounds are inclusive, hence size() - 1; without it at() could be given an index past
    // the end.
    std::uniform_int_distribution<qsizetype> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 14);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        for (int n = count(random); n > 0; --n)
            text += pieces.at(piece(random));
        const QList<LinkDetector::Match> expected = reference(text);
        const QList<LinkDetector::Match> found = LinkDetector::find(text);
        // ASSERT stops at the first text that disagrees, since one faulty rule could otherwise
        // fail thousands of times.
        ASSERT_EQ(found, expected) << qPrintable(text) << "\nfound:    " << qPrintable(describe(found))
                                   << "\nexpected: " << qPrintable(describe(expected));
    }
}

TEST(LinkDetectorTest, HostileTextTakesTimeInProportionToItsLength)
{
    // Each of these took the reference seconds at this size; 256 Ki characters each.
    const QString hostile[] = {
        QStringLiteral("a-").repeated(1 << 17),   QStringLiteral("a.").repeated(1 << 17),
        QStringLiteral("a@").repeated(1 << 17),   QStringLiteral("a.b@").repeated(1 << 16),
        QStringLiteral("x").repeated(1 << 18),    QStringLiteral("https://x").repeated(1 << 15),
        QStringLiteral("-a").repeated(1 << 17),   QStringLiteral("www.a)").repeated(1 << 15) + u'(',
        QStringLiteral("a.a-").repeated(1 << 16), u"https://x" + QStringLiteral(")").repeated(1 << 18),
        QStringLiteral("a@b.").repeated(1 << 16), QStringLiteral("ab.co").repeated(1 << 16) + u'm',
    };
    for (const QString &text : hostile) {
        const std::chrono::milliseconds before = threadProcessorTime();
        // The result is dropped because only the cost matters here; what is found is compared in
        // the test above.
        LinkDetector::find(text);
        // Generous for a sanitized build; quadratic time would take minutes.
        EXPECT_LT((threadProcessorTime() - before).count(), 2000) << qPrintable(text.left(12));
    }
}
