#pragma once

#include "Base/Scheduler.h"
#include "Base/UniqueFd.h"

#include <QtCore/QByteArray>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

// One accepted TCP connection of the control server, driven on the raw descriptor with recv and
// send. QTcpSocket stops writing once the peer half-closes, but a client may end its output
// before it reads the reply, so the reply must still go out after the peer's FIN.
//
// The object is the one owner of the descriptor and closes it exactly once. Callbacks never run
// from inside read(), sendFinal() or cancel(); the owner may cancel from any callback, but must
// destroy the object only after the callback has returned (for example from a posted task).
class DevelopmentConnection final
{
public:
    // data is one received chunk (empty at the end); peerFinished is true when the peer ended
    // its output or the connection failed.
    using ReceiveHandler = std::function<void(const QByteArray &data, bool peerFinished)>;
    // The final send is over (sent and the peer gone, or failed); the owner closes now.
    using FinishHandler = std::function<void()>;

    // How long a sent reply waits for the peer to end before the descriptor is closed. Closing
    // while unread request bytes remain makes the kernel reset the connection, which can
    // destroy a reply the peer has not read yet.
    static constexpr std::chrono::milliseconds LingerTime{2000};
    // While lingering, a peer that sends in small pieces is drained at most once per pause, so it
    // cannot wake the main thread for every piece.
    static constexpr std::chrono::milliseconds DrainPause{16};

    // Takes ownership of a connected stream socket.
    DevelopmentConnection(UniqueFd descriptor, Scheduler &scheduler);
    ~DevelopmentConnection();
    DevelopmentConnection(const DevelopmentConnection &) = delete;
    DevelopmentConnection &operator=(const DevelopmentConnection &) = delete;

    void setReceiveHandler(ReceiveHandler handler) { m_onReceive = std::move(handler); }
    void setFinishHandler(FinishHandler handler) { m_onFinish = std::move(handler); }

    // Asks for the next chunk of 1 to maxBytes bytes; the receive handler gets it once.
    void read(qsizetype maxBytes);
    // Sends the bytes as the connection's last output, ends our side, lets the peer finish, and
    // then calls the finish handler once.
    void sendFinal(QByteArray bytes);
    // Closes at once; no handler runs afterwards.
    void cancel();

    bool isOpen() const { return m_descriptor.isValid(); }
    // The reply is sent and the connection only waits for the peer to end.
    bool isLingering() const { return m_mode == Mode::Lingering; }

    // True when the peer has sent bytes that are not read yet. Never blocks.
    bool hasUnreadInput() const { return isOpen() && hasUnreadInput(m_descriptor.get()); }
    static bool hasUnreadInput(int descriptor);
    // Copies up to `capacity` bytes the peer has sent that are not read yet, leaving them to be
    // read; how many. Never blocks.
    qsizetype peekUnread(char *bytes, qsizetype capacity) const;

    // What a peer has sent that is not read yet, looked at without taking it. In the order in
    // which newcomers are served: the later, the sooner.
    enum class Arrival {
        // Bytes no request begins with (DevelopmentHTTP::HeadProgress::Invalid).
        Invalid,
        Silent,
        // The start of a request whose head has not ended yet.
        Partial,
        // A head up to its blank line that parses.
        Whole,
    };
    static Arrival arrivalOf(int descriptor);

private:
    enum class Mode { Idle, Reading, Sending, Lingering, Done };

    void readable();
    void writable();
    void continueSending();
    void startLingering();
    void pauseDraining();
    void finish();
    void closeDescriptor();

    UniqueFd m_descriptor;
    Scheduler &m_scheduler;
    Mode m_mode = Mode::Idle;
    qsizetype m_readLimit = 0;
    QByteArray m_output;
    qsizetype m_sent = 0;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    ScheduledTask m_linger;
    ScheduledTask m_drainPause;
    ScheduledTask m_pendingFinish;
    ReceiveHandler m_onReceive;
    FinishHandler m_onFinish;
};
