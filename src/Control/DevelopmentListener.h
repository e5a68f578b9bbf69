#pragma once

#include "Base/Scheduler.h"
#include "Base/UniqueFd.h"
#include "Control/DevelopmentConnection.h"

#include <QtCore/QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QSocketNotifier;

// The control server's listening socket on 127.0.0.1, and the short wait of a connection that
// finds every slot taken.
//
// Every client is on this machine, so no address tells one peer from another: the listener
// spends one budget of accepts for all of them. It accepts a bounded number per wake-up (the
// open connections are read between two batches) and per window of time (what a client that
// reconnects the moment it is closed can cost is bounded). A newcomer the server cannot take yet
// waits a moment in a small waiting room instead of being closed at once, and is offered again
// when a slot frees. What each has sent decides the order: a whole request head goes before the
// start of one, which goes before silence, and bytes no request begins with come last, so clients
// that reconnect with a head they never end cannot push out one that sends its request in one
// piece. One the server cannot take after all is answered with a refusal (503, or 400 for bytes
// that are no request) before it is closed, never closed without a word; a peer that ended its
// side after sending what is refused anyway is answered at once without spending the budget.
class DevelopmentListener final
{
public:
    using Arrival = DevelopmentConnection::Arrival;
    // Takes the connection (and the descriptor) when the server has room for it; false leaves the
    // descriptor with the listener. `arrival` is what the peer had sent when it was looked at.
    using Offer = std::function<bool(UniqueFd &descriptor, Arrival arrival)>;
    // Answers a peer that has ended its side after sending something, when what it sent is
    // refused anyway, and closes it; false leaves it to the offer.
    using Screen = std::function<bool(UniqueFd &descriptor)>;

    static constexpr int AcceptsPerTurn = 16;
    // Connections closed by their peer before they were taken, let go per wake-up.
    static constexpr int DrainsPerTurn = 256;
    static constexpr int AcceptsPerWindow = 64;
    static constexpr std::chrono::milliseconds AcceptWindow{100};
    static constexpr int WaitingLimit = 16;
    // A newcomer that found no room is refused after this long.
    static constexpr std::chrono::milliseconds WaitLimit{500};
    // How often the waiting room is offered again while it holds someone.
    static constexpr std::chrono::milliseconds WaitCheck{20};

    DevelopmentListener(Scheduler &scheduler, const Clock &clock, Offer offer, Screen screen = {});
    ~DevelopmentListener();
    DevelopmentListener(const DevelopmentListener &) = delete;
    DevelopmentListener &operator=(const DevelopmentListener &) = delete;

    // Listens on 127.0.0.1 at the port; the system's description of a failure otherwise.
    std::optional<QString> listen(quint16 port);
    // Closes the socket and every waiting connection, without a reply. No offer runs afterwards.
    void close();
    bool isListening() const { return m_socket.isValid(); }
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

    // Offers the waiting connections again, whole heads first and each kind oldest first; for when
    // a slot frees.
    void offerWaiting();

private:
    struct Waiting
    {
        UniqueFd descriptor;
        std::chrono::nanoseconds since{};
        Arrival arrival = Arrival::Silent;
    };

    void readable();
    // The peer closed the connection and sent nothing first.
    static bool hasEnded(int descriptor);
    // The peer ended its output, whether or not it sent something first.
    static bool peerEnded(int descriptor);
    // Answers a newcomer that is not taken with why, and closes it.
    static void refuse(UniqueFd descriptor, Arrival arrival);
    void wait(UniqueFd descriptor, Arrival arrival);
    // Looks again at what a waiting peer has sent; what it has sent stays sent.
    static void refresh(Waiting &waiting);
    bool makeRoomToWait(Arrival newcomer);
    void scheduleCheck();
    void pauseUntilNextWindow();

    Scheduler &m_scheduler;
    const Clock &m_clock;
    Offer m_offer;
    Screen m_screen;
    UniqueFd m_socket;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::deque<Waiting> m_waiting;
    std::chrono::nanoseconds m_windowStart{};
    int m_acceptedInWindow = 0;
    bool m_offering = false;
    ScheduledTask m_resume;
    ScheduledTask m_check;
};
