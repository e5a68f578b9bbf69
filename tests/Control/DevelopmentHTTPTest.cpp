/*
 * Tests for the development HTTP code, from raw request bytes through head parsing and access
 * checks to reply and JSON bodies. Tables of named cases feed bytes to a fresh RequestReader,
 * which answers that it needs more, that the request is complete, or that it failed with a status
 * and message. The parser, the access rules and the progress check are also called directly, so a
 * rule can be pinned without the reader around it. The tests share one port and one token, and the
 * Host lines built here have to agree with that port. Statuses and message texts are compared
 * exactly, so rewording a reply means changing the tables too.
 */
#include "Control/DevelopmentHTTP.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The Host and Origin lines below spell 8080 out as text. Changing this number alone would turn
// the accepted cases into 403 answers.
constexpr quint16 Port = 8080;
// 72 characters, two 36-character groups joined without a separator. Two properties matter to the
// access cases: it holds upper-case letters, so its toLower() form really differs, and it ends in
// '0', so replacing the last byte by '1' really changes it.
const QByteArray Token = "0F2B3C4D-1111-4222-8333-444455556666A1B2C3D4-5555-4666-8777-888899990000";

// Builds a whole head including the closing blank line. Because that final CRLF is added here,
// extra must be complete header lines that each end in their own CRLF; "Content-Length: 9\r\n"
// works, while the same text without the line ending would leave the head unfinished. A body is
// appended by the caller after the returned bytes.
QByteArray withToken(const QByteArray &method, const QByteArray &target, const QByteArray &extra = {})
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nX-Tessaryn-Token: " + Token + "\r\n" + extra
        + "\r\n";
}

// What a case should end in. A default-constructed value has status 0, which is how complete()
// says that no failure is expected; the message is compared only when the status is not 0.
struct Expected
{
    int status = 0; // 0: the request is complete
    QString message;
};

Expected complete() { return {}; }

Expected refused(int status, const char *message) { return {status, QString::fromUtf8(message)}; }

// One row of the reader table. The same bytes are replayed in two ways, so expected has to hold
// for both unless oneChunkOnly is set.
struct RawCase
{
    const char *name;
    QByteArray bytes;
    // True when the sender closes its side after these bytes. Cases that are cut short need it:
    // without it the reader would still answer NeedMore, and there would be no failure to compare.
    bool peerFinished;
    Expected expected;
    // Extra bytes after a complete request only exist when they arrive together.
    bool oneChunkOnly = false;
};

const QString Invalid = QStringLiteral("Invalid HTTP request.");

// Builds the table for RawRequestTable. Many rows differ from a valid request in one detail, so a
// failure points at one rule; rows with two faults pin which one is reported first.
std::vector<RawCase> rawCases()
{
    const QByteArray host = "Host: 127.0.0.1:8080\r\n";
    const QByteArray token = "X-Tessaryn-Token: " + Token + "\r\n";
    // Puts the request line in front of valid Host and token lines without touching it, so
    // malformed spacing or versions reach the reader as written. Extra headers come last, and each
    // must end in CRLF. The spelled-out return type makes the result a real QByteArray even where
    // Qt's string builder turns + into an expression that refers to temporaries.
    auto get = [&](const QByteArray &requestLine, const QByteArray &headers = {}) -> QByteArray {
        return requestLine + "\r\n" + host + token + headers + "\r\n";
    };
    // Rows with a NUL pass an explicit length, since a plain C string would end at the NUL:
    // "X-Name: a", NUL, "b" and CRLF make 13 bytes. The body limit is pinned from both sides:
    // 65,537 is refused with 413 from the head alone, while 65,536 is accepted as a length and
    // fails only because the peer finishes without sending the body.
    return {
        {"plain GET with token", withToken("GET", "/state"), false, complete()},
        {"control page without token", "GET / HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", false, complete()},
        {"control page with a query needs the token", "GET /? HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", false,
         refused(401, "Development token required. Reopen the URL from tessarynctl url after restarting the app.")},
        {"HTTP/1.0", get("GET /state HTTP/1.0"), false, refused(505, "Only HTTP/1.1 is supported.")},
        {"lower-case version", get("GET /state http/1.1"), false, refused(505, "Only HTTP/1.1 is supported.")},
        {"two spaces", get("GET  /state HTTP/1.1"), false, refused(400, "Invalid HTTP request.")},
        {"leading space", get(" GET /state HTTP/1.1"), false, refused(400, "Invalid HTTP request.")},
        {"trailing space", get("GET /state HTTP/1.1 "), false, refused(400, "Invalid HTTP request.")},
        {"missing target", get("GET HTTP/1.1"), false, refused(400, "Invalid HTTP request.")},
        {"double slash target", get("GET //state HTTP/1.1"), false, refused(400, "Invalid HTTP request.")},
        {"target without slash", get("GET state HTTP/1.1"), false, refused(400, "Invalid HTTP request.")},
        {"absolute target", get("GET http://127.0.0.1:8080/state HTTP/1.1"), false,
         refused(400, "Invalid HTTP request.")},
        {"fragment in target", get("GET /state#x HTTP/1.1"), false, refused(400, "Invalid HTTP request.")},
        {"backslash in target", get("GET /\\state HTTP/1.1"), false, refused(400, "Invalid HTTP request.")},
        {"percent escapes stay", get("GET /st%61te HTTP/1.1"), false, complete()},
        {"lower-case method passes the grammar", get("get /state HTTP/1.1"), false, complete()},
        {"method with a separator", get("GE(T /state HTTP/1.1"), false, refused(400, "Invalid HTTP request.")},
        {"non-ASCII header byte", get("GET /state HTTP/1.1", "X-Name: caf\xc3\xa9\r\n"), false,
         refused(400, "Invalid HTTP request.")},
        {"DEL in a header value", get("GET /state HTTP/1.1", "X-Name: a\x7f\r\n"), false,
         refused(400, "Invalid HTTP request.")},
        {"NUL in the head", get("GET /state HTTP/1.1", QByteArray("X-Name: a\0b\r\n", 13)), false,
         refused(400, "Invalid HTTP request.")},
        {"tab inside a value is fine", get("GET /state HTTP/1.1", "X-Name: a\tb\r\n"), false, complete()},
        {"empty header value is fine", get("GET /state HTTP/1.1", "X-Empty:\r\n"), false, complete()},
        {"lone LF ends no line", "GET /state HTTP/1.1\r\nHost: 127.0.0.1:8080\nX-Tessaryn-Token: " + Token + "\r\n\r\n",
         false, refused(400, "Invalid HTTP request.")},
        {"lone LF after the request line", "GET /state HTTP/1.1\nHost: 127.0.0.1:8080\r\n\r\n", false,
         refused(400, "Invalid HTTP request.")},
        {"header without colon", get("GET /state HTTP/1.1", "Broken\r\n"), false,
         refused(400, "Invalid HTTP request.")},
        {"header without name", get("GET /state HTTP/1.1", ": value\r\n"), false,
         refused(400, "Invalid HTTP request.")},
        {"space before the colon", get("GET /state HTTP/1.1", "X-Name : value\r\n"), false,
         refused(400, "Invalid HTTP request.")},
        {"duplicate Host in another case", get("GET /state HTTP/1.1", "HOST: 127.0.0.1:8080\r\n"), false,
         refused(400, "Invalid HTTP request.")},
        {"chunked", get("POST /command HTTP/1.1", "Transfer-Encoding: chunked\r\n"), false,
         refused(400, "Transfer-Encoding is not supported.")},
        {"any Transfer-Encoding", get("GET /state HTTP/1.1", "Transfer-Encoding: identity\r\n"), false,
         refused(400, "Transfer-Encoding is not supported.")},
        {"Expect before the body arrives",
         get("POST /command HTTP/1.1", "Content-Length: 10\r\nExpect: 100-continue\r\n"), false,
         refused(417, "Expect is not supported.")},
        {"gzip", get("POST /command HTTP/1.1", "Content-Length: 0\r\nContent-Encoding: gzip\r\n"), false,
         refused(415, "Content-Encoding is not supported.")},
        {"POST without length", get("POST /command HTTP/1.1"), false, refused(411, "Content-Length is required.")},
        {"plus sign length", get("POST /command HTTP/1.1", "Content-Length: +5\r\n"), false,
         refused(400, "Invalid Content-Length.")},
        {"inner space length", get("POST /command HTTP/1.1", "Content-Length: 5 5\r\n"), false,
         refused(400, "Invalid Content-Length.")},
        {"negative length", get("POST /command HTTP/1.1", "Content-Length: -1\r\n"), false,
         refused(400, "Invalid Content-Length.")},
        {"empty length", get("POST /command HTTP/1.1", "Content-Length:  \r\n"), false,
         refused(400, "Invalid Content-Length.")},
        {"length beyond 64 bits", get("POST /command HTTP/1.1", "Content-Length: 99999999999999999999\r\n"), false,
         refused(400, "Invalid Content-Length.")},
        {"length 65,537", get("POST /command HTTP/1.1", "Content-Length: 65537\r\n"), false,
         refused(413, "Request body is too large.")},
        {"huge but valid length", get("POST /command HTTP/1.1", "Content-Length: 9223372036854775807\r\n"), false,
         refused(413, "Request body is too large.")},
        {"length 65,536 waits for its body", get("POST /command HTTP/1.1", "Content-Length: 65536\r\n"), true,
         refused(400, "Incomplete request body.")},
        {"length 00 is zero", get("GET /state HTTP/1.1", "Content-Length: 00\r\n"), false, complete()},
        {"GET with a body", get("GET /state HTTP/1.1", "Content-Length: 1\r\n") + "x", false,
         refused(400, "This method does not accept a body.")},
        {"POST with its body", get("POST /command HTTP/1.1", "Content-Length: 4\r\n") + "{ }\n", false, complete()},
        {"body cut short", get("POST /command HTTP/1.1", "Content-Length: 4\r\n") + "{}", true,
         refused(400, "Incomplete request body.")},
        {"pipelined requests", withToken("GET", "/state") + withToken("GET", "/state"), false,
         refused(400, "Extra request bytes and pipelining are not supported."), true},
        {"body longer than declared", get("POST /command HTTP/1.1", "Content-Length: 1\r\n") + "{}", false,
         refused(400, "Extra request bytes and pipelining are not supported."), true},
        {"head cut short", "GET /state HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n", true,
         refused(400, "Incomplete request headers.")},
        {"nothing at all", "", true, refused(400, "Incomplete request headers.")},
        {"only a blank line", "\r\n\r\n", false, refused(400, "Invalid HTTP request.")},
        // A byte no head may hold is refused as it arrives, without waiting for a blank line.
        {"the start of a TLS handshake", QByteArray::fromHex("1603010200010001fc0303"), false,
         refused(400, "Invalid HTTP request.")},
        {"a NUL inside an unfinished head", QByteArray("GET /state HTTP/1.1\r\nX-Name: a\0", 31), false,
         refused(400, "Invalid HTTP request.")},
        // Parse errors win over access: a bad request from anywhere gets its parse error.
        {"parse error before host check", "GET /state HTTP/1.0\r\nHost: example.com\r\n\r\n", false,
         refused(505, "Only HTTP/1.1 is supported.")},
        {"Expect before token check", "POST /command HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nExpect: 100-continue\r\n\r\n",
         false, refused(417, "Expect is not supported.")},
        // Access is decided before the body is awaited.
        {"wrong token before the body", "POST /command HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Length: 10\r\n\r\n",
         false,
         refused(401, "Development token required. Reopen the URL from tessarynctl url after restarting the app.")},
    };
}

// Each case once in a single chunk and once a byte at a time: the answer must not depend on
// how the bytes arrive.
TEST(DevelopmentHTTPTest, RawRequestTable)
{
    // SCOPED_TRACE adds the case name to failures inside the loop. The ASSERT checks leave the
    // whole test function, so after one of them fails the later rows are not run; the EXPECT
    // checks let the loop go on.
    for (const RawCase &c : rawCases()) {
        SCOPED_TRACE(c.name);
        for (bool byteByByte : {false, true}) {
            // Byte by byte, the reader reports Complete on the last byte of the first request and
            // the loop below stops there. The extra bytes would never be fed, so the expected
            // refusal could not appear.
            if (byteByByte && c.oneChunkOnly)
                continue;
            // A reader gathers bytes across feed calls, so each run needs its own; reusing one
            // would mix the bytes of two cases.
            DevelopmentHTTP::RequestReader reader(Port, Token);
            // Starting at NeedMore matters for the empty input: the byte loop then runs zero
            // times, and the end of the stream still has to be reported below to get the
            // "Incomplete request headers." answer.
            DevelopmentHTTP::RequestReader::Result result = DevelopmentHTTP::RequestReader::NeedMore{};
            if (!byteByByte) {
                result = reader.feed(c.bytes, c.peerFinished);
            } else {
                // Feeds one-byte views and stops at the first final answer. An early refusal, such
                // as a NUL inside an unfinished head, therefore counts even though bytes of the
                // case may remain unfed.
                for (qsizetype i = 0; i < c.bytes.size(); ++i) {
                    result = reader.feed(QByteArrayView(c.bytes).sliced(i, 1), false);
                    if (!std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(result))
                        break;
                }
                // Here the end of the stream arrives as a separate empty feed, while the
                // single-chunk run reports it together with the last bytes. It is sent only while
                // the reader still waits, because a final answer already settles the case.
                if (std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(result) && c.peerFinished)
                    result = reader.feed({}, true);
            }
            if (c.expected.status == 0) {
                ASSERT_TRUE(std::holds_alternative<DevelopmentHTTP::RequestReader::Complete>(result))
                    << "byte by byte: " << byteByByte;
            } else {
                // get_if gives a null pointer when the result is Complete or NeedMore, so the
                // ASSERT has to come before the pointer is used.
                const auto *failure = std::get_if<DevelopmentHTTP::HTTPFailure>(&result);
                ASSERT_NE(failure, nullptr) << "byte by byte: " << byteByByte;
                EXPECT_EQ(failure->status, c.expected.status);
                EXPECT_EQ(failure->message, c.expected.message);
            }
        }
    }
}

// parseHead takes the head without its closing blank line, and without the CRLF of the last header
// line. It leaves the method's case and the escapes in the target alone, while header names are
// looked up in lower case and values lose the spaces and tabs around them.
TEST(DevelopmentHTTPTest, ParsedHeadKeepsMethodTargetAndTrimmedLowerCaseHeaders)
{
    const QByteArray head = "post /command?x=%20 HTTP/1.1\r\nHOST:\t 127.0.0.1:8080 \t\r\nX-Tessaryn-Token:abc";
    const auto parsed = DevelopmentHTTP::parseHead(head);
    ASSERT_TRUE(std::holds_alternative<DevelopmentHTTP::RequestHead>(parsed));
    const auto &request = std::get<DevelopmentHTTP::RequestHead>(parsed);
    EXPECT_EQ(request.method, QStringLiteral("post"));
    EXPECT_EQ(request.target, QStringLiteral("/command?x=%20"));
    EXPECT_EQ(request.header(QStringLiteral("host")), QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(request.header(QStringLiteral("x-tessaryn-token")), QStringLiteral("abc"));
    EXPECT_EQ(request.headers.size(), 2);
    // Without a Content-Length header the length reads as 0, so code using the head gets a number
    // either way.
    EXPECT_EQ(request.contentLength, 0);

    // Leading zeros are allowed in a length: "007" is read as 7, in line with the table row where
    // "00" counts as zero.
    const auto post = DevelopmentHTTP::parseHead("POST / HTTP/1.1\r\nContent-Length: 007");
    ASSERT_TRUE(std::holds_alternative<DevelopmentHTTP::RequestHead>(post));
    EXPECT_EQ(std::get<DevelopmentHTTP::RequestHead>(post).contentLength, 7);
}

// The first chunk ends inside the body, so the reader must keep the 5 bytes that followed the head
// and join them with the next 6 to reach the declared 11. The closing CRLF belongs to those 11
// bytes and must not be trimmed as if it were a line ending of the protocol.
TEST(DevelopmentHTTPTest, CompleteRequestCarriesExactlyItsBody)
{
    DevelopmentHTTP::RequestReader reader(Port, Token);
    const QByteArray head = withToken("POST", "/command", "Content-Length: 11\r\n");
    EXPECT_TRUE(std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(
        reader.feed(QByteArray(head + "{\"a\":"), false)));
    // The head is already parsed while the body is still awaited, so headParsed() being true does
    // not mean that the request is complete.
    EXPECT_TRUE(reader.headParsed());
    const auto result = reader.feed("\"b\"}\r\n", false);
    const auto *done = std::get_if<DevelopmentHTTP::RequestReader::Complete>(&result);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->body, QByteArray("{\"a\":\"b\"}\r\n"));
    EXPECT_EQ(done->head.method, QStringLiteral("POST"));
    EXPECT_EQ(done->head.contentLength, 11);
}

TEST(DevelopmentHTTPTest, HeadLimitCountsTheBlankLine)
{
    // Makes a request of exactly total bytes by padding one header value. The fixed start takes 45
    // bytes and the ending 4, so 16,384 needs 16,335 bytes of padding; a total below 49 would ask
    // for a negative count. GET / is used because the page needs no token, which lets the
    // exact-size request complete.
    auto sized = [](qsizetype total) -> QByteArray {
        const QByteArray start = "GET / HTTP/1.1\r\nHost: localhost:8080\r\nX-Pad: ";
        return QByteArray(start + QByteArray(total - start.size() - 4, 'a') + "\r\n\r\n");
    };
    {
        DevelopmentHTTP::RequestReader reader(Port, Token);
        const QByteArray exact = sized(16384);
        ASSERT_EQ(exact.size(), 16384);
        EXPECT_TRUE(std::holds_alternative<DevelopmentHTTP::RequestReader::Complete>(reader.feed(exact, false)));
    }
    {
        DevelopmentHTTP::RequestReader reader(Port, Token);
        // One byte past the limit is refused although the blank line is there, so the four bytes
        // that end the head count towards the 16,384.
        const auto result = reader.feed(sized(16385), false);
        const auto *failure = std::get_if<DevelopmentHTTP::HTTPFailure>(&result);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(*failure, (DevelopmentHTTP::HTTPFailure{431, QStringLiteral("Request headers are too large.")}));
    }
    {
        // Without a blank line 16,384 bytes still wait; one more byte is refused.
        DevelopmentHTTP::RequestReader reader(Port, Token);
        EXPECT_TRUE(std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(
            reader.feed(QByteArray(16384, 'a'), false)));
        const auto result = reader.feed("a", false);
        const auto *failure = std::get_if<DevelopmentHTTP::HTTPFailure>(&result);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->status, 431);
    }
}

// How the listener and the server judge what a newcomer has sent: a head counts as whole only
// when it parses, and bytes that can never become a request count as such at once.
TEST(DevelopmentHTTPTest, HeadProgressCountsAHeadAsWholeOnlyWhenItParses)
{
    using Progress = DevelopmentHTTP::HeadProgress;
    const QByteArray start = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nX-Pad: ";
    // Pads to exactly total bytes, counting end as part of them. With an empty end the result is
    // an unfinished header line; with the blank line it is a whole head of the same size, so both
    // sides of the limit can be tried at equal lengths.
    const auto padded = [&](qsizetype total, const QByteArray &end) -> QByteArray {
        return start + QByteArray(total - start.size() - end.size(), 'p') + end;
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        Progress expected;
    };
    // Progress is about form and not access, which is why a head without the token still counts as
    // Whole. Length and content are judged separately: 16,384 printable bytes are merely Begun,
    // but the same number of 0x01 bytes is Invalid because no head may hold them. Bytes after a
    // whole head do not change the answer.
    const QList<Case> cases{
        {"a whole head without the token", "GET /state HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n", Progress::Whole},
        {"a whole head and pipelined ones", withToken("GET", "/state").repeated(3), Progress::Whole},
        {"a whole head and the start of its body", withToken("POST", "/command", "Content-Length: 9\r\n") + "{",
         Progress::Whole},
        {"a head of exactly the limit", padded(16384, "\r\n\r\n"), Progress::Whole},
        {"the start of a head", start, Progress::Begun},
        {"nothing yet", QByteArray(), Progress::Begun},
        {"16 KB of head bytes without a blank line", padded(16384, {}), Progress::Begun},
        {"one byte more", padded(16385, {}), Progress::Invalid},
        {"a blank line one byte past the limit", padded(16385, "\r\n\r\n"), Progress::Invalid},
        {"16 KB of junk", QByteArray(16384, '\x01'), Progress::Invalid},
        {"junk with a blank line", "\x16\x03\x01 hello\r\n\r\n", Progress::Invalid},
        {"a blank line after a line that is no request", "hello there\r\n\r\n", Progress::Invalid},
        {"a TLS handshake", QByteArray::fromHex("1603010200010001fc0303"), Progress::Invalid},
        {"a head in HTTP/1.0", "GET /state HTTP/1.0\r\n\r\n", Progress::Invalid},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DevelopmentHTTP::headProgress(c.bytes), c.expected) << c.name;
}

// One request for the access rules. headers holds all header lines including Host, each with its
// CRLF, so a case can leave any of them out. As in the reader table, status 0 means that access is
// granted.
struct AccessCase
{
    const char *name;
    QByteArray headers;
    QByteArray requestLine; // empty: GET /state
    int status = 0;
    const char *message = "";
};

AccessCase allow(const char *name, const QByteArray &headers, const QByteArray &line = {})
{
    return AccessCase{name, headers, line, 0, ""};
}

AccessCase deny(const char *name, const QByteArray &headers, int status, const char *message,
                const QByteArray &line = {})
{
    return AccessCase{name, headers, line, status, message};
}

// Rows that break several rules pin the order: host, then origin or cross-site, then token. A
// foreign Origin without a token gets 403 "Origin denied." and not 401. The page is excused from
// the token only, so GET / with a foreign host or a cross-site mark is still refused.
TEST(DevelopmentHTTPTest, AccessRulesInTheirOrder)
{
    const QByteArray token = "X-Tessaryn-Token: " + Token + "\r\n";
    const char *loopback = "Loopback host required.";
    const char *origin = "Origin denied.";
    const char *crossSite = "Cross-site requests are denied.";
    const char *tokenRequired =
        "Development token required. Reopen the URL from tessarynctl url after restarting the app.";
    // Three near misses for the comparison: one byte more, one byte less, and equal length with a
    // different end. The last one can only be told apart by content, and only if the comparison
    // reaches the final byte. Writing to lastByte detaches it from Token, which stays as it was.
    QByteArray longer = Token + "0";
    QByteArray shorter = Token.left(Token.size() - 1);
    QByteArray lastByte = Token;
    lastByte[lastByte.size() - 1] = '1';
    const std::vector<AccessCase> cases = {
        allow("numeric host", "Host: 127.0.0.1:8080\r\n" + token),
        allow("named host", "Host: localhost:8080\r\n" + token),
        deny("upper-case host", "Host: LOCALHOST:8080\r\n" + token, 403, loopback),
        deny("IPv6 loopback", "Host: [::1]:8080\r\n" + token, 403, loopback),
        deny("host without port", "Host: localhost\r\n" + token, 403, loopback),
        deny("other port", "Host: localhost:8081\r\n" + token, 403, loopback),
        deny("leading zero port", "Host: localhost:08080\r\n" + token, 403, loopback),
        deny("missing host", token, 403, loopback),
        deny("foreign host even for the page", "Host: example.com:8080\r\n", 403, loopback, "GET / HTTP/1.1"),
        allow("own origin", "Host: localhost:8080\r\nOrigin: http://127.0.0.1:8080\r\n" + token),
        deny("https origin", "Host: localhost:8080\r\nOrigin: https://localhost:8080\r\n" + token, 403, origin),
        deny("null origin", "Host: localhost:8080\r\nOrigin: null\r\n" + token, 403, origin),
        deny("foreign origin before the token", "Host: localhost:8080\r\nOrigin: http://evil.example\r\n", 403, origin),
        deny("cross-site", "Host: localhost:8080\r\nSec-Fetch-Site: cross-site\r\n" + token, 403, crossSite),
        deny("cross-site page", "Host: localhost:8080\r\nSec-Fetch-Site: cross-site\r\n", 403, crossSite,
             "GET / HTTP/1.1"),
        allow("other case of cross-site passes", "Host: localhost:8080\r\nSec-Fetch-Site: Cross-Site\r\n" + token),
        allow("same-site passes", "Host: localhost:8080\r\nSec-Fetch-Site: same-origin\r\n" + token),
        allow("page without token", "Host: localhost:8080\r\n", "GET / HTTP/1.1"),
        deny("page by POST needs the token", "Host: localhost:8080\r\nContent-Length: 0\r\n", 401, tokenRequired,
             "POST / HTTP/1.1"),
        deny("no token", "Host: localhost:8080\r\n", 401, tokenRequired),
        deny("empty token", "Host: localhost:8080\r\nX-Tessaryn-Token:\r\n", 401, tokenRequired),
        deny("lower-case token", "Host: localhost:8080\r\nX-Tessaryn-Token: " + Token.toLower() + "\r\n", 401,
             tokenRequired),
        deny("one byte longer", "Host: localhost:8080\r\nX-Tessaryn-Token: " + longer + "\r\n", 401, tokenRequired),
        deny("one byte shorter", "Host: localhost:8080\r\nX-Tessaryn-Token: " + shorter + "\r\n", 401, tokenRequired),
        deny("last byte differs", "Host: localhost:8080\r\nX-Tessaryn-Token: " + lastByte + "\r\n", 401, tokenRequired),
        allow("token with spaces around", "Host: localhost:8080\r\nx-tessaryn-token:   " + Token + "  \r\n"),
    };
    for (const AccessCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray line = c.requestLine.isEmpty() ? QByteArray("GET /state HTTP/1.1") : c.requestLine;
        const QByteArray head = line + "\r\n" + c.headers;
        // The header text ends in CRLF, but parseHead wants the head without it, so the last two
        // bytes are cut off. "GET /state HTTP/1.1\r\nHost: localhost:8080\r\n" is passed on ending
        // in "8080". The rows must parse, since access is judged on a parsed head.
        const auto parsed = DevelopmentHTTP::parseHead(head.chopped(2));
        ASSERT_TRUE(std::holds_alternative<DevelopmentHTTP::RequestHead>(parsed));
        const auto failure = DevelopmentHTTP::accessFailure(std::get<DevelopmentHTTP::RequestHead>(parsed), Port,
                                                            Token);
        if (c.status == 0) {
            // The streamed message is evaluated only if the check fails, and then failure holds a
            // value, so reading through it here is valid.
            EXPECT_FALSE(failure.has_value()) << failure->message.toStdString();
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->status, c.status);
            EXPECT_EQ(failure->message, QString::fromUtf8(c.message));
        }
    }
}

TEST(DevelopmentHTTPTest, ConstantTimeComparison)
{
    EXPECT_TRUE(DevelopmentHTTP::constantTimeEquals(Token, Token));
    // 71 of the 72 characters: a correct beginning is not enough, and the row below shows the same
    // for a correct text with something added.
    EXPECT_FALSE(DevelopmentHTTP::constantTimeEquals(Token.left(71), Token));
    EXPECT_FALSE(DevelopmentHTTP::constantTimeEquals(QByteArray(Token + "x"), Token));
    EXPECT_FALSE(DevelopmentHTTP::constantTimeEquals("", Token));
    // A presented text whose extra length is all zero bytes must not pass as the token.
    EXPECT_FALSE(DevelopmentHTTP::constantTimeEquals(QByteArray(Token + QByteArray(1, '\0')), Token));
    EXPECT_FALSE(DevelopmentHTTP::constantTimeEquals("", ""));
}

// Compares the reply as one block of bytes, so a header that is added, dropped or moved fails the
// test. The length 13 is the size of {"error":"x"}. The extra header text brings its own CRLF and
// lands after the fixed headers, just before the blank line.
TEST(DevelopmentHTTPTest, ReplyHeadIsExactAndInOrder)
{
    const QByteArray reply = DevelopmentHTTP::reply(405, "application/json", "{\"error\":\"x\"}", "Allow: GET\r\n");
    const QByteArray expected =
        "HTTP/1.1 405 Method Not Allowed\r\n"
        "Content-Type: application/json\r\n"
        "Content-Length: 13\r\n"
        "Connection: close\r\n"
        "Cache-Control: no-store\r\n"
        "Referrer-Policy: no-referrer\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "X-Frame-Options: DENY\r\n"
        "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
        "img-src blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
        "Allow: GET\r\n"
        "\r\n"
        "{\"error\":\"x\"}";
    EXPECT_EQ(reply, expected);
}

// Codes without a phrase of their own fall back to "Error"; 418 and 302 stand for that case, so
// giving either a phrase means updating its row.
TEST(DevelopmentHTTPTest, ReasonPhrases)
{
    const std::vector<std::pair<int, const char *>> phrases = {
        {200, "OK"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {411, "Length Required"},
        {413, "Payload Too Large"},
        {415, "Unsupported Media Type"},
        {417, "Expectation Failed"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {505, "HTTP Version Not Supported"},
        {418, "Error"},
        {302, "Error"},
    };
    for (const auto &[status, phrase] : phrases)
        EXPECT_EQ(DevelopmentHTTP::reasonPhrase(status), QString::fromUtf8(phrase)) << status;
}

TEST(DevelopmentHTTPTest, JsonBodiesAreCompactSortedAndRefuseNonFiniteNumbers)
{
    // The keys are given in reverse order to show that the output is sorted, and the slash in
    // "a/b" must come out unescaped.
    const QJsonObject object{{QStringLiteral("zeta"), 1},
                             {QStringLiteral("alpha"), QJsonArray{true, QStringLiteral("a/b")}}};
    EXPECT_EQ(DevelopmentHTTP::jsonBody(object), QByteArray("{\"alpha\":[true,\"a/b\"],\"zeta\":1}"));
    // The NaN sits in an object inside an array inside the object, so a check of the top-level
    // values alone would miss it. Qt itself writes such numbers as null, which would hide the bad
    // value from the reader of the JSON; jsonBody gives no body instead.
    const QJsonObject nested{{QStringLiteral("a"), QJsonArray{QJsonObject{{QStringLiteral("b"), std::nan("")}}}}};
    EXPECT_FALSE(DevelopmentHTTP::jsonBody(nested).has_value());
    EXPECT_FALSE(
        DevelopmentHTTP::jsonBody({{QStringLiteral("x"), std::numeric_limits<double>::infinity()}}).has_value());
    // The fallback body is checked by size and by content: 10 bytes up to the opening quote of the
    // text, 31 for the text and 2 to close make 43, so added whitespace would fail even though the
    // parsed object stayed equal.
    EXPECT_EQ(DevelopmentHTTP::encodingFailureBody().size(), 43);
    EXPECT_EQ(QJsonDocument::fromJson(DevelopmentHTTP::encodingFailureBody().toByteArray()).object(),
              QJsonObject({{QStringLiteral("error"), QStringLiteral("App state could not be encoded.")}}));
    EXPECT_EQ(DevelopmentHTTP::errorBody(QStringLiteral("Origin denied.")),
              QByteArray("{\"error\":\"Origin denied.\"}"));
}

} // namespace
