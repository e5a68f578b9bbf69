/*
 * Drives one connected socket from notifier wake-ups, with m_mode deciding what a wake-up means. A
 * caller alternates read() with the receive handler, one chunk per call, until it hands over the
 * reply with sendFinal(). From there the mode goes through Sending and Lingering to Done, or
 * straight to Done when a send fails, and finish() reports the end. The plain recv and send calls
 * count on a descriptor already in non-blocking mode, since nothing here sets it. cancel() closes
 * the descriptor at any point.
 */
#include "Control/DevelopmentConnection.h"

#include "Control/DevelopmentHTTP.h"

#include <QtCore/QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

using namespace std::chrono_literals;

namespace {

// EINTR is included although a retry may succeed at once; continueSending() and readable() test
// for it separately where that matters.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

} // namespace

DevelopmentConnection::DevelopmentConnection(UniqueFd descriptor, Scheduler &scheduler)
    : m_descriptor(std::move(descriptor)),
      m_scheduler(scheduler),
      m_readNotifier(std::make_unique<QSocketNotifier>(m_descriptor.get(), QSocketNotifier::Read)),
      m_writeNotifier(std::make_unique<QSocketNotifier>(m_descriptor.get(), QSocketNotifier::Write))
{
    // A QSocketNotifier starts enabled, and an idle socket is nearly always writable, so the write
    // notifier would fire for nothing.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, m_readNotifier.get(), [this] { readable(); });
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, m_writeNotifier.get(), [this] { writable(); });
}

DevelopmentConnection::~DevelopmentConnection() { closeDescriptor(); }

bool DevelopmentConnection::hasUnreadInput(int descriptor)
{
    char byte = 0;
    return ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

qsizetype DevelopmentConnection::peekUnread(char *bytes, qsizetype capacity) const
{
    if (!isOpen())
        return 0;
    const ssize_t got = ::recv(m_descriptor.get(), bytes, static_cast<size_t>(capacity), MSG_PEEK | MSG_DONTWAIT);
    // The peer's end and a failure both give 0, so a caller cannot tell them from a quiet peer.
    return got > 0 ? got : 0;
}

DevelopmentConnection::Arrival DevelopmentConnection::arrivalOf(int descriptor)
{
    // One look at most a head's length (and its blank line) deep: a client that sends its request
    // at once has it all queued, however busy the server is.
    static constexpr qsizetype Depth = DevelopmentHTTP::MaxHeadBytes + 4;
    char bytes[Depth];
    const ssize_t got = ::recv(descriptor, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0)
        return Arrival::Silent;
    // The bytes beyond MaxHeadBytes let headProgress() tell a head that is already too long from
    // one still growing.
    switch (DevelopmentHTTP::headProgress(QByteArrayView(bytes, got))) {
    case DevelopmentHTTP::HeadProgress::Invalid:
        return Arrival::Invalid;
    case DevelopmentHTTP::HeadProgress::Begun:
        return Arrival::Partial;
    case DevelopmentHTTP::HeadProgress::Whole:
        break;
    }
    return Arrival::Whole;
}

void DevelopmentConnection::read(qsizetype maxBytes)
{
    // A second call while one is waiting is ignored, and the first limit stays in force.
    if (m_mode != Mode::Idle || !isOpen())
        return;
    m_mode = Mode::Reading;
    // A limit of 0 would make recv return 0, which readable() takes for the peer's end.
    m_readLimit = std::max<qsizetype>(1, maxBytes);
    m_readNotifier->setEnabled(true);
}

void DevelopmentConnection::readable()
{
    if (!isOpen())
        return;
    if (m_mode == Mode::Lingering) {
        // Discard whatever the peer still sends until it ends its side. A bounded amount per
        // wake-up, so a fast sender cannot hold the main thread here.
        char scratch[4096];
        ssize_t drained = 0;
        // At most 16 * 4096 = 65536 bytes per wake-up. The notifier stays enabled, so whatever is
        // left wakes it again.
        for (int round = 0; round < 16; ++round) {
            const ssize_t got = ::recv(m_descriptor.get(), scratch, sizeof scratch, 0);
            if (got > 0) {
                drained += got;
                continue;
            }
            if (got < 0 && wouldBlock(errno)) {
                // Three pieces of 100 bytes drain 300, under 4096, and bring a pause; a sender
                // that filled 8192 is read on without one.
                if (drained < static_cast<ssize_t>(sizeof scratch))
                    pauseDraining();
                return;
            }
            finish();
            return;
        }
        return;
    }
    if (m_mode != Mode::Reading) {
        m_readNotifier->setEnabled(false);
        return;
    }

    QByteArray chunk(m_readLimit, Qt::Uninitialized);
    ssize_t got;
    do {
        got = ::recv(m_descriptor.get(), chunk.data(), static_cast<size_t>(chunk.size()), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && wouldBlock(errno))
        return;

    // The state is reset before the handler runs, so the handler can call read() or sendFinal()
    // itself.
    m_readNotifier->setEnabled(false);
    m_mode = Mode::Idle;
    if (got > 0) {
        chunk.truncate(got);
        if (m_onReceive)
            m_onReceive(chunk, false);
    } else if (m_onReceive) {
        // End of the peer's output, or a failed connection: either way nothing more arrives.
        m_onReceive(QByteArray(), true);
    }
}

void DevelopmentConnection::sendFinal(QByteArray bytes)
{
    // Accepted while Idle or Reading; a read still waiting is dropped and its handler is not
    // called for it.
    if (!isOpen() || m_mode == Mode::Sending || m_mode == Mode::Lingering || m_mode == Mode::Done)
        return;
    m_readNotifier->setEnabled(false);
    m_mode = Mode::Sending;
    m_output = std::move(bytes);
    m_sent = 0;
    continueSending();
}

void DevelopmentConnection::writable()
{
    if (m_mode == Mode::Sending)
        continueSending();
    else
        m_writeNotifier->setEnabled(false);
}

void DevelopmentConnection::continueSending()
{
    // The kernel may take only part: of 10000 bytes it takes 6000, m_sent becomes 6000 and the
    // next send offers the other 4000.
    while (m_sent < m_output.size()) {
        const ssize_t sent = ::send(m_descriptor.get(), m_output.constData() + m_sent,
                                    static_cast<size_t>(m_output.size() - m_sent), MSG_NOSIGNAL);
        if (sent >= 0) {
            m_sent += sent;
            continue;
        }
        if (wouldBlock(errno)) {
            if (errno != EINTR) {
                m_writeNotifier->setEnabled(true);
                return;
            }
            continue;
        }
        // The peer is gone. Report from a later turn so no handler runs inside sendFinal().
        m_writeNotifier->setEnabled(false);
        // finish() tests isOpen() and not the mode, so it still reports although the mode is Done
        // already.
        m_mode = Mode::Done;
        m_pendingFinish = m_scheduler.after(0ms, [this] { finish(); });
        return;
    }
    m_writeNotifier->setEnabled(false);
    m_output = QByteArray();
    ::shutdown(m_descriptor.get(), SHUT_WR);
    startLingering();
}

void DevelopmentConnection::startLingering()
{
    m_mode = Mode::Lingering;
    m_readNotifier->setEnabled(true);
    // Bounds the wait for a peer that never ends its side; if it does end, readable() calls
    // finish() earlier.
    m_linger = m_scheduler.after(LingerTime, [this] { finish(); });
}

void DevelopmentConnection::pauseDraining()
{
    m_readNotifier->setEnabled(false);
    m_drainPause = m_scheduler.after(DrainPause, [this] {
        if (m_mode == Mode::Lingering && isOpen())
            m_readNotifier->setEnabled(true);
    });
}

// Leaves the descriptor open for the owner to close. With the notifiers off and the timers
// cancelled, nothing calls it a second time.
void DevelopmentConnection::finish()
{
    if (!isOpen())
        return;
    m_mode = Mode::Done;
    m_linger.cancel();
    m_drainPause.cancel();
    m_pendingFinish.cancel();
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    if (m_onFinish)
        m_onFinish();
}

void DevelopmentConnection::cancel()
{
    m_mode = Mode::Done;
    m_linger.cancel();
    m_drainPause.cancel();
    m_pendingFinish.cancel();
    closeDescriptor();
}

void DevelopmentConnection::closeDescriptor()
{
    if (!m_descriptor.isValid())
        return;
    // Notifiers are only disabled here: this may run inside one of their own signals.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    // Comes last because the system may reuse the number for a new descriptor, which an enabled
    // notifier would then watch.
    m_descriptor.reset();
}
