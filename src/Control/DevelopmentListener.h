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
// finds no slot.
//
// Every client is on this machine, so no address tells one peer from another: the listener
// spends one budget for all of them. It looks at a bounded number of newcomers per wake-up (the
// open connections are read between two batches) and per window of time, and gives a bounded
// number of them a slot per window: what a client that reconnects the moment it is closed can
// cost is bounded. Looking at a newcomer is cheap and slots are dear, so the first budget is the
// larger: the listen queue is emptied faster than clients that connect and stall can fill it, and
// a request sent whole does not queue behind them.
//
// A newcomer the server cannot take yet waits a moment in a waiting room instead of being closed
// at once, and is offered again when a slot frees. What each has sent decides the order: a whole
// request head goes before anything else, and only a whole head may ask an open connection to
// give way; one that has sent part of a head and waits is treated as one that sends nothing, and
// when the room is full it is the one that leaves, oldest first (bytes no request begins with
// leave before it). A peer with a whole head is never refused for the sake of one without. One
// the server cannot take after all is answered with a refusal (503, or 400 for bytes that are no
// request) before it is closed, never closed without a word; a peer that ended its side after
// sending what is refused anyway is answered at once without spending the budget.
class DevelopmentListener final
{
public:
    using Arrival = DevelopmentConnection::Arrival;
    // Takes the connection (and the descriptor) when the server has room for it; false leaves the
    // descriptor with the listener. `arrival` is what the peer had sent when it was looked at,
    // `acceptedAt` the uptime at which it was accepted.
    using Offer = std::function<bool(UniqueFd &descriptor, Arrival arrival, std::chrono::nanoseconds acceptedAt)>;
    // Answers a peer that has ended its side after sending something, when what it sent is
    // refused anyway, and closes it; false leaves it to the offer.
    using Screen = std::function<bool(UniqueFd &descriptor)>;

    static constexpr int AcceptsPerTurn = 16;
    // Connections closed by their peer before they were taken, let go per wake-up.
    static constexpr int DrainsPerTurn = 256;
    // Newcomers looked at per window, and of them (or of those waiting) given a slot.
    static constexpr int AcceptsPerWindow = 256;
    static constexpr int AdmissionsPerWindow = 64;
    static constexpr std::chrono::milliseconds AcceptWindow{100};
    // Room for those a flood of stalled clients pushes out to come to their request first.
    static constexpr int WaitingLimit = 128;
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
    // a slot frees. What each has sent since it came is looked at again only on the room's own
    // check, so a slot that frees in a flood costs no look at every waiting peer.
    void offerWaiting() { offerWaiting(false); }

private:
    struct Waiting
    {
        UniqueFd descriptor;
        // When it was accepted: the room is in this order.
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
    // Starts a new window once the last one has passed.
    void turnWindow();
    // Offers a connection a slot while the window's admissions last; true when it was taken.
    bool offer(UniqueFd &descriptor, Arrival arrival, std::chrono::nanoseconds acceptedAt);
    void offerWaiting(bool lookAgain);
    void wait(UniqueFd descriptor, Arrival arrival, std::chrono::nanoseconds acceptedAt);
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
    int m_admittedInWindow = 0;
    bool m_offering = false;
    ScheduledTask m_resume;
    ScheduledTask m_check;
};
