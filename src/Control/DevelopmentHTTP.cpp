/*
 * Reads and writes HTTP/1.1 messages for a server that takes one request per connection.
 * RequestReader::feed() gathers chunks up to the head's blank line, runs parseHead() and then
 * accessFailure(), and after that waits for exactly the declared number of body bytes. A refusal
 * travels back as an HTTPFailure with its status and text. headProgress() judges peeked bytes by
 * the same head rules and size limit without keeping state, so a change to those rules in feed()
 * must be made there too. reply(), jsonBody() and errorBody() build the outgoing side.
 */
#include "Control/DevelopmentHTTP.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString InvalidRequest = DevelopmentHTTP::invalidRequestText();

DevelopmentHTTP::HTTPFailure failure(int status, const QString &message) { return {status, message}; }

// The characters HTTP allows in a token, compared by hand because isalnum depends on the locale.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// A byte of 0x80 or more fails either way: as a signed char it is negative, as an unsigned one it
// is above 0x7E.
bool isVisible(char c) { return c >= 0x21 && c <= 0x7E; }

// CR and LF are not in the range, so a stray one inside a header value is refused here.
bool isFieldValueByte(char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

bool isValidTarget(QByteArrayView target)
{
    if (!target.startsWith('/') || target.startsWith("//"))
        return false;
    for (char c : target) {
        // A fragment is not part of a request target, and some URL parsers treat a backslash as a
        // slash.
        if (!isVisible(c) || c == '#' || c == '\\')
            return false;
    }
    return true;
}

QByteArrayView trimSpacesAndTabs(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Digits only, no sign or spaces, within a signed 64-bit integer.
std::optional<qint64> parseContentLength(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, so value never overflows. With value 922337203685477580, digit
        // 7 gives exactly the largest qint64 and passes, while digit 8 lowers the bound to
        // 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Lines end at CR LF only; a lone CR or LF stays inside its line and fails that line's rule.
QList<QByteArrayView> splitLines(QByteArrayView text)
{
    // Never returned empty: text without CR LF gives one line, even an empty one, and parseHead()
    // relies on that for lines.front().
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(QByteArrayView("\r\n"), start);
        if (end < 0) {
            lines.append(text.sliced(start));
            return lines;
        }
        lines.append(text.sliced(start, end - start));
        start = end + 2;
    }
}

// Every single space separates, so doubled, leading and trailing spaces give empty pieces.
QList<QByteArrayView> splitAtSpaces(QByteArrayView text)
{
    QList<QByteArrayView> pieces;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(' ', start);
        if (end < 0) {
            pieces.append(text.sliced(start));
            return pieces;
        }
        pieces.append(text.sliced(start, end - start));
        start = end + 1;
    }
}

// Declared ahead because the two overloads call each other: objects hold values, and values may be
// objects.
bool isFiniteJson(const QJsonValue &value);

bool isFiniteJson(const QJsonObject &object)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!isFiniteJson(it.value()))
            return false;
    }
    return true;
}

bool isFiniteJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Object:
        return isFiniteJson(value.toObject());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array) {
            if (!isFiniteJson(item))
                return false;
        }
        return true;
    }
    // Strings, booleans and null hold no number that could fail.
    default:
        return true;
    }
}

} // namespace

// Expects the head without its blank line. The order of the checks decides which status a head
// with several faults gets.
std::variant<DevelopmentHTTP::RequestHead, DevelopmentHTTP::HTTPFailure> DevelopmentHTTP::parseHead(QByteArrayView head)
{
    if (!std::all_of(head.begin(), head.end(), isHeadByte))
        return failure(400, InvalidRequest);

    const QList<QByteArrayView> lines = splitLines(head);
    const QList<QByteArrayView> parts = splitAtSpaces(lines.front());
    // "GET  / HTTP/1.1" with two spaces splits into four pieces, one of them empty, and is
    // refused.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return failure(400, InvalidRequest);
    // Tested before the method and target, so a request line of another version gets 505 even if
    // those would fail too.
    if (parts[2] != QByteArrayView("HTTP/1.1"))
        return failure(505, QStringLiteral("Only HTTP/1.1 is supported."));
    if (!isToken(parts[0]) || !isValidTarget(parts[1]))
        return failure(400, InvalidRequest);

    RequestHead result;
    result.method = QString::fromLatin1(parts[0]);
    result.target = QString::fromLatin1(parts[1]);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Covers both a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0)
            return failure(400, InvalidRequest);
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = line.sliced(colon + 1);
        // No space is a token character, so "Host : x" fails, and so does a continuation line that
        // begins with a space.
        if (!isToken(name))
            return failure(400, InvalidRequest);
        for (char c : value) {
            if (!isFieldValueByte(c))
                return failure(400, InvalidRequest);
        }
        // Names are stored in lower case, so "Host" and "HOST" count as the same header and
        // lookups must use lower-case keys. Refusing a repeat avoids having to choose between two
        // values, such as two different lengths.
        const QString key = QString::fromLatin1(name).toLower();
        if (result.headers.contains(key))
            return failure(400, InvalidRequest);
        result.headers.insert(key, QString::fromLatin1(trimSpacesAndTabs(value)));
    }

    // The body is measured by Content-Length alone, so a request that frames it another way cannot
    // be read.
    if (result.hasHeader(QStringLiteral("transfer-encoding")))
        return failure(400, QStringLiteral("Transfer-Encoding is not supported."));
    if (result.hasHeader(QStringLiteral("expect")))
        return failure(417, QStringLiteral("Expect is not supported."));
    if (result.hasHeader(QStringLiteral("content-encoding")))
        return failure(415, QStringLiteral("Content-Encoding is not supported."));

    // The comparison is case-sensitive: "post" counts as another method and may carry no body.
    const bool isPost = result.method == QLatin1StringView("POST");
    const QString lengthKey = QStringLiteral("content-length");
    if (isPost && !result.hasHeader(lengthKey))
        return failure(411, QStringLiteral("Content-Length is required."));
    // Without the header a method other than POST has length 0. A GET with "Content-Length: 0"
    // passes, and one with 5 gets 400 below.
    const QString lengthText = result.hasHeader(lengthKey) ? result.header(lengthKey) : QStringLiteral("0");
    const std::optional<qint64> length = parseContentLength(lengthText.toLatin1());
    if (!length)
        return failure(400, QStringLiteral("Invalid Content-Length."));
    // Decided from the declared number, before feed() waits for any of the body.
    if (*length > MaxBodyBytes)
        return failure(413, QStringLiteral("Request body is too large."));
    if (!isPost && *length != 0)
        return failure(400, QStringLiteral("This method does not accept a body."));
    result.contentLength = *length;
    return result;
}

DevelopmentHTTP::HeadProgress DevelopmentHTTP::headProgress(QByteArrayView received)
{
    // The blank line must end within MaxHeadBytes, the same limit that feed() applies to headEnd.
    const QByteArrayView within = received.first(std::min(received.size(), MaxHeadBytes));
    const qsizetype blank = within.indexOf(QByteArrayView("\r\n\r\n"));
    if (blank >= 0) {
        // Any refusal by parseHead() counts as Invalid, also one for a missing length or an
        // unsupported header.
        return std::holds_alternative<RequestHead>(parseHead(within.first(blank))) ? HeadProgress::Whole
                                                                                   : HeadProgress::Invalid;
    }
    // Exactly MaxHeadBytes bytes without a blank line are still Begun; one byte more is Invalid.
    // Empty input is Begun too.
    if (received.size() > MaxHeadBytes || !std::all_of(within.begin(), within.end(), isHeadByte))
        return HeadProgress::Invalid;
    return HeadProgress::Begun;
}

// The host, origin and fetch-site checks come before the exemption for the page, so they hold for
// the page as well; only the token is waived there.
std::optional<DevelopmentHTTP::HTTPFailure> DevelopmentHTTP::accessFailure(const RequestHead &head, quint16 port,
                                                                           QByteArrayView token)
{
    const QString portText = QString::number(port);
    const QString numericHost = QStringLiteral("127.0.0.1:") + portText;
    const QString namedHost = QStringLiteral("localhost:") + portText;

    const QString host = head.header(QStringLiteral("host"));
    if (host != numericHost && host != namedHost)
        return failure(403, QStringLiteral("Loopback host required."));

    const QString originKey = QStringLiteral("origin");
    // A missing Origin is accepted, because clients other than browsers normally send none.
    if (head.hasHeader(originKey)) {
        const QString origin = head.header(originKey);
        if (origin != QStringLiteral("http://") + numericHost && origin != QStringLiteral("http://") + namedHost)
            return failure(403, QStringLiteral("Origin denied."));
    }

    if (head.header(QStringLiteral("sec-fetch-site")) == QLatin1StringView("cross-site"))
        return failure(403, QStringLiteral("Cross-site requests are denied."));

    // The control page itself carries no secret; it reads the token from its URL fragment.
    if (head.method == QLatin1StringView("GET") && head.target == QLatin1StringView("/"))
        return std::nullopt;

    const QString tokenKey = QStringLiteral("x-tessaryn-token");
    if (head.hasHeader(tokenKey) && constantTimeEquals(head.header(tokenKey).toLatin1(), token))
        return std::nullopt;

    return failure(
        401,
        QStringLiteral("Development token required. Reopen the URL from tessarynctl url after restarting the app."));
}

bool DevelopmentHTTP::constantTimeEquals(QByteArrayView presented, QByteArrayView expected)
{
    // Walks the expected text in full whatever the presented one holds; a length difference
    // only sets a bit, it does not end the loop early.
    unsigned difference = presented.size() == expected.size() ? 0u : 1u;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const unsigned char mine = static_cast<unsigned char>(expected[i]);
        // Zero stands in beyond the end of a shorter presented text, so the loop does not read
        // outside it.
        const unsigned char theirs = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0u;
        difference |= static_cast<unsigned>(mine ^ theirs);
    }
    // An empty expected text matches nothing; otherwise an empty header would equal an empty
    // token.
    return difference == 0 && !expected.isEmpty();
}

QString DevelopmentHTTP::invalidRequestText() { return QStringLiteral("Invalid HTTP request."); }

QString DevelopmentHTTP::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 409:
        return QStringLiteral("Conflict");
    case 411:
        return QStringLiteral("Length Required");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 417:
        return QStringLiteral("Expectation Failed");
    case 431:
        return QStringLiteral("Request Header Fields Too Large");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 505:
        return QStringLiteral("HTTP Version Not Supported");
    // Keeps the status line well formed for a status not listed above.
    default:
        return QStringLiteral("Error");
    }
}

// extraHeaders must be whole header lines, each ending in CR LF, because the blank line follows
// them directly.
QByteArray DevelopmentHTTP::reply(int status, QByteArrayView contentType, QByteArrayView body,
                                  QByteArrayView extraHeaders)
{
    QByteArray out;
    out.reserve(600 + body.size());
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status).toUtf8() + "\r\n";
    out += "Content-Type: " + contentType.toByteArray() + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Announces one reply per connection, in line with feed(), which refuses a second request.
    out += "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "X-Frame-Options: DENY\r\n";
    // Everything is blocked by default and then opened piece by piece: the control page's style
    // sheet and script are inline and need 'unsafe-inline', and connections may go back to this
    // server only.
    out += "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
           "img-src blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n";
    out += extraHeaders;
    out += "\r\n";
    out += body;
    return out;
}

std::optional<QByteArray> DevelopmentHTTP::jsonBody(const QJsonObject &object)
{
    // QJsonDocument would quietly write NaN and infinity as null.
    if (!isFiniteJson(object))
        return std::nullopt;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray DevelopmentHTTP::errorBody(const QString &message)
{
    // Holds nothing but a string, so the check for finite numbers is not needed here.
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
}

QByteArrayView DevelopmentHTTP::encodingFailureBody()
{
    // The view points at a string literal, so it stays valid after the return and needs no
    // encoding that could fail.
    return QByteArrayView("{\"error\":\"App state could not be encoded.\"}");
}

DevelopmentHTTP::RequestReader::Result DevelopmentHTTP::RequestReader::feed(QByteArrayView data, bool peerFinished)
{
    // Only the bytes that may complete the blank line are searched again, so a head that comes
    // a byte at a time costs time in proportion to its length.
    const qsizetype searchFrom = std::max<qsizetype>(0, m_buffer.size() - 3);
    // searchFrom was taken before this append: with 100 bytes held the search starts at 97, where
    // a blank line begins if three of its four bytes had already arrived.
    m_buffer.append(data);

    if (!m_head) {
        const qsizetype blank = m_buffer.indexOf(QByteArrayView("\r\n\r\n"), searchFrom);
        // A byte no head may hold refuses the request at once: waiting for the blank line would
        // keep a client that speaks another protocol until its deadline. Each byte is looked at
        // once.
        const qsizetype headBytes = std::min(blank < 0 ? m_buffer.size() : blank, MaxHeadBytes);
        // m_checked can lie past the head's end: after 100 checked bytes ending in CR LF CR, the
        // blank line starts at 97. The min() then gives an empty range instead of one that runs
        // backwards.
        if (!std::all_of(m_buffer.cbegin() + std::min(m_checked, headBytes), m_buffer.cbegin() + headBytes, isHeadByte))
            return failure(400, InvalidRequest);
        m_checked = std::max(m_checked, headBytes);
        if (blank < 0) {
            // A buffer of exactly MaxHeadBytes gets past this test, but any blank line found later
            // ends beyond the limit and is refused below.
            if (m_buffer.size() > MaxHeadBytes)
                return failure(431, QStringLiteral("Request headers are too large."));
            if (!peerFinished)
                return NeedMore{};
            return failure(400, QStringLiteral("Incomplete request headers."));
        }
        const qsizetype headEnd = blank + 4;
        if (headEnd > MaxHeadBytes)
            return failure(431, QStringLiteral("Request headers are too large."));
        auto parsed = parseHead(QByteArrayView(m_buffer).first(blank));
        if (auto *refusal = std::get_if<HTTPFailure>(&parsed))
            return *refusal;
        RequestHead head = std::get<RequestHead>(std::move(parsed));
        // Access is decided before any body byte is awaited.
        if (auto refusal = accessFailure(head, m_port, m_token))
            return *refusal;
        // Set only once the head has parsed and access is granted, so later calls skip straight to
        // counting body bytes. The same call goes on below, as the body may have come with the
        // head.
        m_head = std::move(head);
        m_bodyOffset = headEnd;
    }

    const qint64 available = m_buffer.size() - m_bodyOffset;
    // A GET has length 0, so even one byte after its blank line is refused.
    if (available > m_head->contentLength)
        return failure(400, QStringLiteral("Extra request bytes and pipelining are not supported."));
    if (available < m_head->contentLength) {
        if (!peerFinished)
            return NeedMore{};
        return failure(400, QStringLiteral("Incomplete request body."));
    }
    // The body is copied out of the buffer, so it stays valid after release().
    return Complete{*m_head, m_buffer.sliced(m_bodyOffset)};
}

bool DevelopmentHTTP::RequestReader::headEndsWithin(QByteArrayView more) const
{
    if (m_head)
        return true;
    const QByteArrayView blank("\r\n\r\n");
    // The blank line may begin among the last three bytes already read.
    QByteArray joint = m_buffer.right(3);
    // A blank line split between the two has one to three bytes on each side, so three from each
    // are enough: "\r\n" held and "\r\n" arriving join into a match.
    joint.append(more.first(std::min<qsizetype>(more.size(), 3)));
    // Tells only that the head ends, not that it is acceptable; feed() decides that.
    return joint.contains(blank) || more.contains(blank);
}

// m_head and m_bodyOffset keep their values, so feed() must not be called afterwards: its count of
// available bytes would no longer fit the buffer.
void DevelopmentHTTP::RequestReader::release() { m_buffer = QByteArray(); }
