#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QRandomGenerator>
#include <QtCore/QString>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

// Ports on 127.0.0.1 for a server a test starts with an explicit port. A port the kernel hands
// out for binding port 0 comes from the range it also gives outgoing connections, so any
// connection on the machine may take it between the check and the server's listen: the ports
// here lie outside that range. Another test run may still pick the same one; `onSomePort` then
// tries another. Header only: for test programs and benchmarks that link Qt Core.
namespace LoopbackPorts {

// Both ends included.
struct Range
{
    quint16 low = 0;
    quint16 high = 0;
    bool isEmpty() const { return low == 0 || high < low; }
    friend bool operator==(const Range &, const Range &) = default;
};

// The two numbers of /proc/sys/net/ipv4/ip_local_port_range; nothing when the text is not two
// ports in order.
inline std::optional<Range> parseRange(QByteArrayView text)
{
    const QList<QByteArray> fields = text.toByteArray().simplified().split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    bool lowRead = false;
    bool highRead = false;
    const uint low = fields[0].toUInt(&lowRead);
    const uint high = fields[1].toUInt(&highRead);
    if (!lowRead || !highRead || low == 0 || low > high || high > 65535)
        return std::nullopt;
    return Range{quint16(low), quint16(high)};
}

// The kernel's range for ports it chooses itself; Linux's default when unread.
inline Range ephemeral()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    std::optional<Range> range;
    if (file.open(QIODevice::ReadOnly))
        range = parseRange(file.read(64));
    return range.value_or(Range{32768, 60999});
}

// Where ports are picked: the upper half of the unprivileged ports below `taken` (fewer common
// services listen there), else those above it; empty when it leaves none.
inline Range outside(Range taken)
{
    constexpr uint FirstUnprivileged = 1024;
    constexpr uint Enough = 256;
    const uint below = qMax(FirstUnprivileged, uint(taken.low) / 2);
    if (taken.low >= below + Enough)
        return Range{quint16(below), quint16(taken.low - 1)};
    if (uint(taken.high) + Enough <= 65535)
        return Range{quint16(taken.high + 1), 65535};
    return {};
}

// A listener could bind `port` on 127.0.0.1 now.
inline bool isFree(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A random port of `from` that was free when checked; 0 when none of a few tries was.
inline quint16 pickFrom(Range from)
{
    if (from.isEmpty())
        return 0;
    for (int tries = 0; tries < 64; ++tries) {
        const auto port = quint16(QRandomGenerator::global()->bounded(uint(from.low), uint(from.high) + 1));
        if (isFree(port))
            return port;
    }
    return 0;
}

// A port outside the kernel's own range that was free a moment ago; 0 when none was found.
inline quint16 pick() { return pickFrom(outside(ephemeral())); }

// How one start on a port ended.
enum class Attempt { listening, portInUse, failed };
// One start on `port`; `seen` says what it saw when the server does not listen.
using Start = std::function<Attempt(quint16 port, QString *seen)>;

// Starts on a port `choose` gives and, while the port turns out to be in use, again on another,
// at most `attempts` times. The port the server listens on, or 0 with `why` telling what each
// start saw.
inline quint16 onSomePort(const Start &start, QString *why, const std::function<quint16()> &choose = pick,
                          int attempts = 5)
{
    QString seen;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const quint16 port = choose();
        if (port == 0) {
            seen += QStringLiteral("no free port to try\n");
            break;
        }
        QString said;
        const Attempt outcome = start(port, &said);
        if (outcome == Attempt::listening)
            return port;
        seen += QStringLiteral("port %1: %2\n").arg(port).arg(said.trimmed());
        if (outcome == Attempt::failed)
            break;
    }
    if (why)
        *why = seen;
    return 0;
}

} // namespace LoopbackPorts
