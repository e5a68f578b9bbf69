#include "Control/DevelopmentListener.h"

#include "Base/Clock.h"
#include "Control/ConnectionRefusal.h"

#include <QtCore/QSocketNotifier>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

DevelopmentListener::DevelopmentListener(Scheduler &scheduler, const Clock &clock, Offer offer, Screen screen)
    : m_scheduler(scheduler),
      m_clock(clock),
      m_offer(std::move(offer)),
      m_screen(std::move(screen))
{
}

DevelopmentListener::~DevelopmentListener() { close(); }

std::optional<QString> DevelopmentListener::listen(quint16 port)
{
    close();
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket)
        return qt_error_string(errno);
    // A restart may take the port while connections of the last run linger.
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel queue holds what one batch leaves behind, so a prompt client queues instead of
    // waiting for its connect to be retried.
    if (::bind(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(socket.get(), SOMAXCONN) != 0)
        return qt_error_string(errno);
    m_socket = std::move(socket);
    m_notifier = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readable(); });
    m_windowStart = m_clock.uptime();
    m_acceptedInWindow = 0;
    m_admittedInWindow = 0;
    return std::nullopt;
}

void DevelopmentListener::close()
{
    m_resume.cancel();
    m_check.cancel();
    // Closing ends the server (a quit, a failure): the waiting go without a reply.
    m_waiting.clear();
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_socket.reset();
}

void DevelopmentListener::readable()
{
    if (!isListening())
        return;
    // Those that waited go first.
    offerWaiting(false);
    int drained = 0;
    for (int turn = 0; turn < AcceptsPerTurn && isListening();) {
        turnWindow();
        if (m_acceptedInWindow >= AcceptsPerWindow) {
            pauseUntilNextWindow();
            return;
        }
        UniqueFd descriptor(::accept4(m_socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!descriptor) {
            // Out of descriptors (or another lasting failure): the queue stays readable, so
            // retrying at once would spin; the next window tries again.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                pauseUntilNextWindow();
            return;
        }
        // One its peer has already closed is gone at once, outside the budget: a client that
        // connects and closes in a loop would otherwise spend it all. Their number per wake-up
        // is bounded too, so such a loop cannot hold the main thread here.
        if (hasEnded(descriptor.get())) {
            if (++drained >= DrainsPerTurn)
                return;
            continue;
        }
        // A peer that sent something and ended its side has said all it will: what it sent is
        // answered now, outside the budget, when it is refused whatever happens (part of a head,
        // bytes no request begins with, a request without the token), so a peer that sends a
        // little before closing is no dearer than one that sends nothing.
        if (m_screen && peerEnded(descriptor.get()) && m_screen(descriptor)) {
            if (++drained >= DrainsPerTurn)
                return;
            continue;
        }
        const Arrival arrival = DevelopmentConnection::arrivalOf(descriptor.get());
        const std::chrono::nanoseconds acceptedAt = m_clock.uptime();
        ++m_acceptedInWindow;
        ++turn;
        if (!offer(descriptor, arrival, acceptedAt) && descriptor)
            wait(std::move(descriptor), arrival, acceptedAt);
    }
}

void DevelopmentListener::turnWindow()
{
    const std::chrono::nanoseconds instant = m_clock.uptime();
    if (instant - m_windowStart >= AcceptWindow) {
        m_windowStart = instant;
        m_acceptedInWindow = 0;
        m_admittedInWindow = 0;
    }
}

bool DevelopmentListener::offer(UniqueFd &descriptor, Arrival arrival, std::chrono::nanoseconds acceptedAt)
{
    turnWindow();
    if (m_admittedInWindow >= AdmissionsPerWindow || !m_offer(descriptor, arrival, acceptedAt))
        return false;
    ++m_admittedInWindow;
    return true;
}

bool DevelopmentListener::hasEnded(int descriptor)
{
    // Nothing queued and the end of the stream (or a reset): nothing is left to answer. A peer
    // that sent its request and then ended its side still has its request queued.
    char byte = 0;
    const ssize_t got = ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool DevelopmentListener::peerEnded(int descriptor)
{
    // The end of the peer's output is seen whatever it sent before it.
    pollfd entry{descriptor, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void DevelopmentListener::refuse(UniqueFd descriptor, Arrival arrival)
{
    if (arrival == Arrival::Invalid)
        ConnectionRefusal::unusable(std::move(descriptor));
    else
        ConnectionRefusal::busy(std::move(descriptor));
}

void DevelopmentListener::pauseUntilNextWindow()
{
    using std::chrono::milliseconds;
    m_notifier->setEnabled(false);
    const auto elapsed = std::chrono::duration_cast<milliseconds>(m_clock.uptime() - m_windowStart);
    m_resume = m_scheduler.after(std::max(AcceptWindow - elapsed, milliseconds(1)), [this] {
        if (isListening())
            m_notifier->setEnabled(true);
    });
}

void DevelopmentListener::wait(UniqueFd descriptor, Arrival arrival, std::chrono::nanoseconds acceptedAt)
{
    if (static_cast<int>(m_waiting.size()) >= WaitingLimit && !makeRoomToWait(arrival)) {
        refuse(std::move(descriptor), arrival);
        return;
    }
    m_waiting.push_back(Waiting{std::move(descriptor), acceptedAt, arrival});
    scheduleCheck();
}

void DevelopmentListener::refresh(Waiting &waiting)
{
    // A whole head stays whole, and bytes no request begins with stay so, whatever follows them.
    if (waiting.arrival == Arrival::Whole || waiting.arrival == Arrival::Invalid)
        return;
    const Arrival now = DevelopmentConnection::arrivalOf(waiting.descriptor.get());
    waiting.arrival = now == Arrival::Invalid ? now : std::max(waiting.arrival, now);
}

bool DevelopmentListener::makeRoomToWait(Arrival newcomer)
{
    // Bytes no request begins with never take another's place.
    if (newcomer == Arrival::Invalid)
        return false;
    const auto leave = [this](std::deque<Waiting>::iterator leaving) {
        refuse(std::move(leaving->descriptor), leaving->arrival);
        m_waiting.erase(leaving);
        return true;
    };
    // Bytes no request begins with leave first, then the oldest that has not sent a whole head,
    // whether it sent part of one or nothing: the one that had the longest to finish it. Only the
    // one about to leave is looked at again, so a room full of stalled peers costs one look per
    // newcomer; one that has finished its head meanwhile stays.
    const auto invalid = std::find_if(m_waiting.begin(), m_waiting.end(),
                                      [](const Waiting &w) { return w.arrival == Arrival::Invalid; });
    if (invalid != m_waiting.end())
        return leave(invalid);
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->arrival == Arrival::Whole)
            continue;
        refresh(*it);
        if (it->arrival != Arrival::Whole)
            return leave(it);
    }
    // Every one waiting has sent a whole head: only another whole head takes the oldest's place.
    if (newcomer != Arrival::Whole)
        return false;
    return leave(m_waiting.begin());
}

void DevelopmentListener::offerWaiting(bool lookAgain)
{
    if (m_offering || m_waiting.empty())
        return;
    m_offering = true;
    if (lookAgain) {
        for (Waiting &waiting : m_waiting)
            refresh(waiting);
    }
    // Whole heads first, then the rest, each in the order of arrival, until there is no room:
    // where a whole head found none, nobody else finds any.
    bool room = true;
    for (const bool whole : {true, false}) {
        for (auto it = m_waiting.begin(); room && it != m_waiting.end() && isListening(); ++it) {
            if (!it->descriptor || (it->arrival == Arrival::Whole) != whole)
                continue;
            room = offer(it->descriptor, it->arrival, it->since) || !it->descriptor;
        }
    }
    std::erase_if(m_waiting, [](const Waiting &w) { return !w.descriptor; });
    // The oldest come first: those past their wait are at the front.
    const std::chrono::nanoseconds instant = m_clock.uptime();
    while (!m_waiting.empty() && instant - m_waiting.front().since >= WaitLimit) {
        refuse(std::move(m_waiting.front().descriptor), m_waiting.front().arrival);
        m_waiting.pop_front();
    }
    m_offering = false;
    scheduleCheck();
}

void DevelopmentListener::scheduleCheck()
{
    if (m_waiting.empty()) {
        m_check.cancel();
        return;
    }
    if (m_check.isActive())
        return;
    m_check = m_scheduler.after(WaitCheck, [this] { offerWaiting(true); });
}
