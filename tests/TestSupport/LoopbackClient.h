#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <chrono>
#include <functional>

// A raw TCP client for the control server's tests. The server runs on the same thread, so
// every wait runs `pump` (the Qt event loop and the virtual scheduler) until the socket is
// ready, giving up after a real-time limit instead of hanging the test.
class LoopbackClient final
{
public:
    using Pump = std::function<void()>;

    LoopbackClient(quint16 port, Pump pump);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient &) = delete;
    LoopbackClient &operator=(const LoopbackClient &) = delete;

    bool isConnected() const { return m_fd >= 0; }
    // Sends everything, pumping while the socket is full. False on a send error.
    bool send(const QByteArray &bytes);
    // Ends our output (FIN) while still reading.
    void halfClose();
    // Everything until the server closes; `ended` tells whether the end came before the limit.
    QByteArray readToEnd(bool *ended = nullptr, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // One reply: stops once the head and its Content-Length of body have arrived, or at the end.
    QByteArray readReply(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // True when nothing (not even the end) has arrived after pumping for a while.
    bool staysSilent(std::chrono::milliseconds wait = std::chrono::milliseconds(100));
    void close();

    struct Reply
    {
        int status = 0;
        QByteArray head;                       // status line and headers, without the blank line
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        QString errorMessage() const; // the "error" member of a JSON body
    };
    // Splits a complete reply; status 0 when the bytes are no HTTP reply.
    static Reply parse(const QByteArray &bytes);

    // One exchange: send, optionally half-close, read one reply and parse it.
    Reply exchange(const QByteArray &request, bool halfCloseAfterSend = true);

private:
    bool waitFor(short events, std::chrono::milliseconds limit);

    int m_fd = -1;
    Pump m_pump;
};
