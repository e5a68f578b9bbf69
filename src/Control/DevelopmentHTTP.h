#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>
#include <variant>

// The development control server's HTTP/1.1 layer without any socket: the strict head grammar,
// the access rules and the reply bytes. Everything here is pure, so the whole request table can
// be checked byte for byte without a network.
class DevelopmentHTTP final
{
public:
    DevelopmentHTTP() = delete;

    // The parsed request head. Header names are lower-cased, values trimmed, one value per name.
    struct RequestHead
    {
        QString method; // as received, never case-folded
        QString target; // as received, never percent-decoded
        QHash<QString, QString> headers;
        qint64 contentLength = 0;

        bool hasHeader(const QString &name) const { return headers.contains(name); }
        QString header(const QString &name) const { return headers.value(name); }
        bool operator==(const RequestHead &) const = default;
    };

    // A refusal: the status and the message of its {"error"} body.
    struct HTTPFailure
    {
        int status = 400;
        QString message;
        bool operator==(const HTTPFailure &) const = default;
    };

    static constexpr qsizetype MaxHeadBytes = 16384;
    static constexpr qint64 MaxBodyBytes = 65536;
    static constexpr qsizetype MaxReceiveBytes = 8192;

    // The bytes before the first CR LF CR LF, without it.
    static std::variant<RequestHead, HTTPFailure> parseHead(QByteArrayView head);
    // A byte a request head may hold anywhere: visible ASCII, space, tab, CR and LF.
    static bool isHeadByte(char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E); }

    // What the first bytes of a connection amount to, judged as the reader judges them.
    enum class HeadProgress {
        // Bytes no request head begins with: a byte a head may not hold, a head that does not
        // parse, or more than the head limit without its blank line.
        Invalid,
        // The start of a head that may still become a request.
        Begun,
        // A head up to its blank line, within the limit, that parses.
        Whole,
    };
    static HeadProgress headProgress(QByteArrayView received);

    // The loopback host, origin, cross-site and token rules, in that order; nullopt allows.
    static std::optional<HTTPFailure> accessFailure(const RequestHead &head, quint16 port, QByteArrayView token);

    // Compares in time that depends only on the expected text's length, so a local caller
    // cannot find the token byte by byte.
    static bool constantTimeEquals(QByteArrayView presented, QByteArrayView expected);

    static QString reasonPhrase(int status);
    // The refusal of bytes no request begins with.
    static QString invalidRequestText();
    // The full reply: status line, the fixed headers, the extra header text (already ending in
    // CR LF when not empty), a blank line and the body.
    static QByteArray reply(int status, QByteArrayView contentType, QByteArrayView body,
                            QByteArrayView extraHeaders = {});
    // A JSON reply body: sorted keys, no indentation. nullopt when the object holds a number that
    // JSON cannot carry (NaN, infinity).
    static std::optional<QByteArray> jsonBody(const QJsonObject &object);
    // {"error": message}
    static QByteArray errorBody(const QString &message);
    // Sent when a reply object cannot be encoded.
    static QByteArrayView encodingFailureBody();

    // Gathers one request from the bytes of a connection and applies the limits, the grammar and
    // the access rules in the order they must run. One reader per connection.
    class RequestReader final
    {
    public:
        struct NeedMore
        { };
        struct Complete
        {
            RequestHead head;
            QByteArray body;
        };
        using Result = std::variant<NeedMore, HTTPFailure, Complete>;

        RequestReader(quint16 port, QByteArray token) : m_port(port), m_token(std::move(token)) { }

        // Appends data; peerFinished is true when the peer ended its output or the connection
        // failed. A failure or a complete request is final: feed no more afterwards.
        Result feed(QByteArrayView data, bool peerFinished);

        bool headParsed() const { return m_head.has_value(); }
        // Whether the head ends (its blank line arrives) once `more` is fed, without feeding it.
        bool headEndsWithin(QByteArrayView more) const;
        // Drops what was buffered once the reply starts.
        void release();

    private:
        quint16 m_port;
        QByteArray m_token;
        QByteArray m_buffer;
        // How much of the buffer before any blank line holds only head bytes.
        qsizetype m_checked = 0;
        std::optional<RequestHead> m_head;
        qsizetype m_bodyOffset = 0;
    };
};
