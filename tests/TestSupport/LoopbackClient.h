#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <string>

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
    // How a read for a reply ended, for a message when no reply came.
    struct Ending
    {
        enum class Kind { replied, closed, failed, timedOut, notConnected };
        Kind kind = Kind::notConnected;
        // From the start of the read; for an exchange, from its first byte sent.
        std::chrono::milliseconds after{0};
        qsizetype received = 0;
        int error = 0; // errno, for `failed` and `notConnected`
        // "the connection was closed after 312 ms, 0 bytes received", and so on.
        QString text() const;
    };
    // One reply: stops once the head and its Content-Length of body have arrived, or at the end;
    // `ending` says which.
    QByteArray readReply(std::chrono::milliseconds limit = std::chrono::seconds(10), Ending *ending = nullptr);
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
        // For an exchange without a whole HTTP reply: whether the connection was closed or the
        // read timed out, and after how long. Empty when a reply came.
        QString unanswered;
        // The body of a reply; else what `unanswered` says. For a failure message.
        std::string describe() const;
    };
    // Splits a complete reply; status 0 when the bytes are no HTTP reply.
    static Reply parse(const QByteArray &bytes);

    // One exchange: send, optionally half-close, read one reply within `limit` and parse it.
    Reply exchange(const QByteArray &request, bool halfCloseAfterSend = true,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    bool waitFor(short events, std::chrono::milliseconds limit);

    int m_fd = -1;
    int m_connectError = 0;
    Pump m_pump;
};
