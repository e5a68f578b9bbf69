/*
 * Plays an HTTP server on a loopback port the system chooses, driven by the Qt event loop: replies
 * go out only while that loop runs, as the polling helper at the end makes it do. Bytes from each
 * accepted socket gather until a head is complete; the request is then recorded and given a reply,
 * whose head and body are written from timers. Unfinished input is kept per socket, but the reply
 * queue and the request list are shared by all connections, so queued replies are used in the
 * order heads are completed.
 */
#include "TestSupport/Network/HttpStubServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

std::optional<QByteArray> HttpStubServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QString HttpStubServer::Request::path() const
{
    const qsizetype question = target.indexOf('?');
    return QString::fromLatin1(question < 0 ? target : target.left(question));
}

QList<QPair<QString, QString>> HttpStubServer::Request::queryItems() const
{
    QList<QPair<QString, QString>> items;
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return items;
    for (const QByteArray &item : target.mid(question + 1).split('&')) {
        // Splits at the first equals sign: "a=b=c" gives "a" and "b=c".
        const qsizetype equals = item.indexOf('=');
        items.append(qMakePair(QString::fromLatin1(item.left(equals)), QString::fromLatin1(item.mid(equals + 1))));
    }
    return items;
}

HttpStubServer::HttpStubServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpStubServer::accept);
}

HttpStubServer::~HttpStubServer() = default;

bool HttpStubServer::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 HttpStubServer::port() const { return m_server->serverPort(); }

QString HttpStubServer::baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void HttpStubServer::accept()
{
    // One signal may stand for several waiting connections, so take them until none is left.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HttpStubServer::readFrom(QTcpSocket *socket)
{
    // Requests of the client under test have no body; the head is all there is to read.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        // A head may arrive in pieces or together with the next one: the loop takes each complete
        // head, and the rest waits in the socket's property.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // The first colon ends the name, so a value such as "localhost:80" stays whole;
            // trimming also drops the carriage return left by splitting at line feeds.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append(qMakePair(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()));
        }
        m_requests.append(request);
        answer(socket, m_queue.isEmpty() ? m_default : m_queue.takeFirst());
    }
    socket->setProperty("buffer", buffer);
}

void HttpStubServer::answer(QTcpSocket *socket, const Reply &reply)
{
    if (reply.silent)
        return;
    // The client may disconnect during the delay, which deletes the socket; the guarded pointer
    // then reads null.
    const QPointer<QTcpSocket> target(socket);
    QTimer::singleShot(reply.delay, this, [this, target, reply] {
        if (!target)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // Chunked replies ignore `contentLength`. Otherwise an unset outer optional sends the
        // body's size, an empty inner one sends no header, and a raw value goes out even if it
        // disagrees with the body.
        if (reply.chunkSize > 0) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (!reply.contentLength) {
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        } else if (*reply.contentLength) {
            head += "Content-Length: " + **reply.contentLength + "\r\n";
        }
        head += "\r\n";
        target->write(head);
        sendBody(target, reply, 0);
    });
}

void HttpStubServer::sendBody(QTcpSocket *socket, const Reply &reply, qsizetype offset)
{
    if (reply.chunkSize <= 0) {
        socket->write(reply.body);
        return;
    }
    if (offset >= reply.body.size()) {
        socket->write("0\r\n\r\n");
        return;
    }
    // With 25 bytes and a chunk size of 10, offsets 0, 10 and 20 send sizes a, a and 5 in
    // hexadecimal; offset 25 then sends the closing zero chunk.
    const QByteArray piece = reply.body.mid(offset, reply.chunkSize);
    socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    const QPointer<QTcpSocket> target(socket);
    QTimer::singleShot(reply.pause, this, [this, target, reply, next = offset + piece.size()] {
        if (target)
            sendBody(target, reply, next);
    });
}

bool pumpUntil(const std::function<bool()> &done, const std::function<void()> &pending, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Tested after `done`, so a condition that already holds succeeds whatever the limit.
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // deleteLater() is honoured only by a running event loop, which this is not.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (pending)
            pending();
        QThread::msleep(1);
    }
    return true;
}
