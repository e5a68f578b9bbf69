#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A scripted HTTP/1.1 server on the loopback interface for tests of outside services. Each
// request takes the next queued reply (the default one when the queue is empty) and is recorded
// as it arrived. A reply can be silent, arrive after a delay, come in chunks with pauses, carry
// any status, headers and body, or close the connection without a word.
class HttpStubServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpStubServer)
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply
    {
        int status = 200;
        Headers headers;
        QByteArray body;
        // Content-Length is added from the body unless this says otherwise: a raw value to send
        // instead, or an empty optional inside to send none.
        std::optional<std::optional<QByteArray>> contentLength;
        // Sends the body with chunked transfer coding in pieces of this size (0: in one piece).
        qsizetype chunkSize = 0;
        // Real-time pauses before the head and between body pieces.
        std::chrono::milliseconds delay{0};
        std::chrono::milliseconds pause{0};
        // Never answers (the connection stays open).
        bool silent = false;

        static Reply silence()
        {
            Reply reply;
            reply.silent = true;
            return reply;
        }
        static Reply json(QByteArray body, int status = 200)
        {
            Reply reply;
            reply.status = status;
            reply.body = std::move(body);
            reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
            return reply;
        }
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        Headers headers;

        // The first value of a header, matched without regard to case.
        std::optional<QByteArray> header(const QByteArray &name) const;
        // The query's items in order, as sent (still percent-encoded).
        QList<QPair<QString, QString>> queryItems() const;
        QString path() const;
    };

    explicit HttpStubServer(QObject *parent = nullptr);
    ~HttpStubServer() override;

    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseURL() const;

    void enqueue(Reply reply) { m_queue.append(std::move(reply)); }
    void setDefaultReply(Reply reply) { m_default = std::move(reply); }

    const QList<Request> &requests() const { return m_requests; }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply);
    void sendBody(QTcpSocket *socket, const Reply &reply, qsizetype offset);

    QTcpServer *m_server;
    QList<Reply> m_queue;
    Reply m_default;
    QList<Request> m_requests;
};

// Runs the event loop and `pending` (the test's own deferred work, such as a virtual
// scheduler's due tasks) until `done` holds or a real-time limit passes. False on the limit.
bool pumpUntil(const std::function<bool()> &done, const std::function<void()> &pending = {},
               std::chrono::milliseconds limit = std::chrono::seconds(10));
