/*
 * Carries a signal from handler context into Qt's event loop through a non-blocking pipe. The
 * constructor opens the pipe, publishes its write end in a file-level variable and only then
 * installs the handlers, so the first signal already finds somewhere to write. The notifier then
 * wakes `drain`, which emits once per byte read. A non-null notifier marks complete setup, and the
 * destructor undoes the handlers only in that case.
 */
#include "Base/TerminationSignals.h"

#include <QtCore/QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> writeDescriptor{-1};
struct sigaction previousTerm = {};
struct sigaction previousInt = {};

extern "C" void onTerminationSignal(int number)
{
    const int saved = errno;
    // A handler receives nothing but the signal number, so it finds the pipe through this global;
    // -1 means there is none.
    const int fd = writeDescriptor.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // Non-blocking: when the pipe is full a request is already waiting.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd.reset(fds[0]);
    m_writeEnd.reset(fds[1]);
    writeDescriptor.store(m_writeEnd.get());

    // Handlers, unlike a blocked signal mask, do not pass to child processes.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &previousTerm) != 0 || ::sigaction(SIGINT, &action, &previousInt) != 0) {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        writeDescriptor.store(-1);
        return;
    }
    m_notifier = new QSocketNotifier(m_readEnd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals()
{
    if (m_notifier) {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ::sigaction(SIGINT, &previousInt, nullptr);
        // Cleared before the members close the pipe, since its number could then belong to another
        // file.
        writeDescriptor.store(-1);
        delete m_notifier; // before the pipe it watches closes
        m_notifier = nullptr;
    }
}

void TerminationSignals::drain()
{
    unsigned char bytes[16];
    ssize_t count;
    while ((count = ::read(m_readEnd.get(), bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT terminationRequested(int(bytes[i]));
    }
}
