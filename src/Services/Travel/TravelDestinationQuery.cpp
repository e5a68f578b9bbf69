/*
 * Reduces an event's location text to a short map query. The text first loses its links, is then
 * cut at line breaks and list marks, and each piece is trimmed and tested on its own, so a meeting
 * link next to a street address costs only the link. Pieces that pass keep their order and the
 * first few are joined with commas. The helpers keep no state beyond constant tables built on
 * first use.
 */
#include "Services/Travel/TravelDestinationQuery.h"

#include "Base/NumberText.h"
#include "Base/Text.h"
#include "Services/Travel/LinkDetector.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

namespace {

constexpr qsizetype MaximumLocationBytes = 2048;
constexpr qsizetype PiecesKept = 3;

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// A comma is not a separator, so "Main St 5, Berlin" stays one piece.
bool isPieceSeparator(QChar c) { return isNewline(c) || c == u';' || c == u'|' || c == u'\u2022'; }

bool isTrimmed(QChar c)
{
    return c.isSpace() || isNewline(c) || c == u',' || c == u'\u2013' || c == u'\u2014' || c == u'-';
}

QString trimPiece(const QString &piece)
{
    qsizetype start = 0;
    qsizetype end = piece.size();
    // Both loops stop when the ends meet, so a piece made only of trimmed characters comes out
    // empty. "- Room 4," becomes "Room 4".
    while (start < end && isTrimmed(piece.at(start)))
        ++start;
    while (end > start && isTrimmed(piece.at(end - 1)))
        --end;
    return piece.sliced(start, end - start);
}

// Letters as Unicode classes them, surrogate pairs included.
bool hasLetter(const QString &text)
{
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetter(c))
            return true;
    return false;
}

// Words are runs of letters, so digits and punctuation end a word: "Click here!" counts two stop
// words and is rejected. A piece without letters has no words and returns false, which leaves it
// to the letter check in survives().
bool onlyStopWords(const QString &piece)
{
    static const QSet<QString> stopWords{
        QStringLiteral("meeting"),    QStringLiteral("location"), QStringLiteral("link"), QStringLiteral("call"),
        QStringLiteral("conference"), QStringLiteral("details"),  QStringLiteral("here"), QStringLiteral("with"),
        QStringLiteral("at"),         QStringLiteral("via"),      QStringLiteral("on"),   QStringLiteral("to"),
        QStringLiteral("the"),        QStringLiteral("open"),     QStringLiteral("click")};
    QString word;
    int words = 0;
    bool allStop = true;
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        ++words;
        allStop = allStop && stopWords.contains(word);
        word.clear();
    };
    for (const char32_t c : piece.toLower().toUcs4()) {
        if (QChar::isLetter(c))
            word.append(QString::fromUcs4(&c, 1));
        else
            endWord();
    }
    // The last word has no character after it to close it.
    endWord();
    return words > 0 && allStop;
}

const QRegularExpression &meetingPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?i)\b(online|virtual|remote|zoom|teams|webex|skype|facetime|google\s+(meet|hangouts)|)"
                       R"(hangouts|slack|chime|whereby|ringcentral|gotomeeting|jitsi|meeting\s+id|passcode|password|)"
                       R"(dial[ -]?in|join|video|webinar|conference\s+call|phone|teleconference|telephone|tbd|)"
                       R"(to\s+be\s+determined)\b)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &labelPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?i)^(meeting|location|link|call|video)\s*[:\-]?$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool survives(const QString &piece)
{
    if (onlyStopWords(piece))
        return false;
    // Without letters a piece is kept only as a coordinate pair, which is how bare phone numbers
    // drop out.
    if (!hasLetter(piece) && !NumberText::parseCoordinatePair(piece))
        return false;
    // One whole word from the meeting pattern rejects the entire piece, in either case: "Zoom room
    // 4" goes, while "Phoneme Street" stays.
    if (meetingPattern().match(piece).hasMatch() || labelPattern().match(piece).hasMatch())
        return false;
    // Catches an address with a scheme that the link detector left in the text.
    if (piece.contains(QStringLiteral("://")))
        return false;
    return !Text::exceedsCharacters(piece, TravelDestinationQuery::MaximumCharacters);
}

} // namespace

std::optional<QString> TravelDestinationQuery::fromLocation(const QString &location)
{
    // Measured in UTF-8 bytes, not QChars. Exactly 2048 bytes still pass.
    const qsizetype bytes = location.toUtf8().size();
    if (bytes == 0 || bytes > MaximumLocationBytes)
        return std::nullopt;

    QString text = location;
    const QList<LinkDetector::Match> links = LinkDetector::find(text);
    // Replaced from the last match to the first, because each replacement changes the length and
    // would shift the offsets of later matches. The space keeps the words on either side apart.
    for (auto it = links.crbegin(); it != links.crend(); ++it)
        text.replace(it->start, it->length, QStringLiteral(" "));

    QStringList kept;
    qsizetype start = 0;
    // Runs one step past the end so that the last piece is closed without a trailing separator.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isPieceSeparator(text.at(i)))
            continue;
        const QString piece = trimPiece(text.sliced(start, i - start));
        if (!piece.isEmpty() && survives(piece))
            kept.append(piece);
        start = i + 1;
    }
    // "Zoom; Main St 5, Berlin | Room 3" gives "Main St 5, Berlin, Room 3". Pieces that fit singly
    // can be too long together, and then there is no query rather than a shortened one.
    const QString query = kept.mid(0, PiecesKept).join(QStringLiteral(", "));
    if (query.isEmpty() || Text::exceedsCharacters(query, TravelDestinationQuery::MaximumCharacters))
        return std::nullopt;
    return query;
}
